#pragma once

#include <string>
#include <vector>

#include "import/StationRecord.h"

// What the user hands the import, read into one station's record: the
// format found, the files read.
struct TStationInputs {
    TStationRecord Record;
    std::string Source;             // the format's name, as station.txt gives it: "KNMI"
    std::vector<std::string> Files; // as the user named them
};

// Reads the inputs whole and checks them. Raises TStationFileError at the
// first fault, naming the file.
TStationInputs ReadStationInputs(const std::vector<std::string>& inputs);
