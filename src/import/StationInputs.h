#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "import/StationRecord.h"

// A count for one element of ECA&D ("CC", 3).
struct TElementCount {
    std::string Element;
    std::size_t Days = 0;
};

// What the user hands the import, read into one station's record: the
// format found, the files read.
struct TStationInputs {
    TStationRecord Record;
    std::string Source;             // the format's name, as station.txt gives it: "KNMI" or "ECA&D"
    std::vector<std::string> Files; // the files read, as messages name them (a zip's as "zip/entry")
    // ECA&D: the elements read, in the order of kEcadElements, and per
    // element the days whose value was suspect (quality 1) or outside the
    // element's range, both counted as not measured (elements with none
    // are not listed).
    std::vector<std::string> Elements;
    std::vector<TElementCount> Suspect;
    std::vector<TElementCount> OutOfRange;
    // What the month files' fields are made of, where the source needs it
    // said (station.txt's "convention" lines).
    std::vector<std::string> Conventions;
    // Lines for the summary on the record's period (ECA&D: the element
    // that makes it shorter than its files).
    std::vector<std::string> Notes;
    // The files of the folders given that are no station file, passed over
    // having been read no further than their first bytes.
    std::vector<std::string> Skipped;
};

// Reads the inputs and checks them, each station file as it comes (its
// memory the station's days, never the file's size), before anything is
// written: files, folders (the files they
// hold, one level) and zips, in any mix, each file's format recognised from
// its content: one KNMI daily file (etmgeg_NNN.txt, or the zip holding it),
// or ECA&D element files of one station (options.Station chooses among
// several). In a folder or a zip, files of neither format, ECA&D's side
// files and elements no month file holds are passed over; a file named
// alone must be of one format. Raises TStationFileError at the first fault,
// naming the file; TImportError Cancelled when options.Cancel is set.
TStationInputs ReadStationInputs(const std::vector<std::string>& inputs, const TImportOptions& options = {});
