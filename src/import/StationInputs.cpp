#include "import/StationInputs.h"

#include "import/KnmiReader.h"

TStationInputs ReadStationInputs(const std::vector<std::string>& inputs) {
    if (inputs.size() != 1)
        throw TStationFileError(inputs.empty() ? std::string() : inputs[1 % inputs.size()], 0,
                                "un seul fichier de station est attendu");
    TStationInputs read;
    read.Record = ReadKnmiFile(inputs.front());
    read.Source = "KNMI";
    read.Files = inputs;
    return read;
}
