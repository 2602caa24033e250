#pragma once

#include <atomic>
#include <string>
#include <string_view>

#include "import/StationRecord.h"

// A daily station file as KNMI publishes it (etmgeg_NNN.txt): a legend, the
// column line "# STN,YYYYMMDD,DDVEC,...", then one comma-separated line a day,
// each field blank (not measured) or an integer.

// Whether `line` is KNMI's column line: "#", blanks, "STN,YYYYMMDD,".
bool IsKnmiColumnLine(std::string_view line);

// Reads and checks the bytes of a KNMI file; `fileName` is how messages name
// it. Raises TStationFileError at the first fault (a file longer than
// kStationFileCap is one); TImportError Cancelled when `cancel` is set.
TStationRecord ParseKnmiFile(std::string_view bytes, const std::string& fileName,
                             const std::atomic<bool>* cancel = nullptr);

// The same, for a file read as it comes: `next` gives its bytes chunk after
// chunk, an empty chunk at its end. The memory is the record's and a chunk's.
TStationRecord ParseKnmiStream(const TChunkReader& next, const std::string& fileName,
                               const std::atomic<bool>* cancel = nullptr);

// Reads the file at `path` whole (ReadInputFile), then parses it.
TStationRecord ReadKnmiFile(const std::string& path);
