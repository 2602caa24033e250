#pragma once

#include <string>
#include <string_view>

#include "import/EcadReader.h"

// Which station format a file is, told from its first bytes alone, so that
// a file of a folder or a zip that is no station file is passed over having
// cost those bytes, whatever its size. One place for every format read: a
// new reader adds its format here.

enum class TStationFormat {
    None,     // no station file of a format read
    NeedMore, // the bytes end before they can tell: ask for more
    Knmi,     // KNMI's daily file: its column line "# STN,YYYYMMDD,…"
    Ecad,     // an ECA&D element file: its header and column line
};

struct TStationSniff {
    TStationFormat Format = TStationFormat::None;
    TEcadHeader Ecad; // for TStationFormat::Ecad
};

// The bytes asked for first, and the most ever asked: ECA&D's header is
// found within its first 64 kB or never.
inline constexpr std::size_t kSniffFirstBytes = 4096;
inline constexpr std::size_t kSniffMostBytes = 4 * kEcadHeaderLimit;

// What `firstBytes` (the whole file when `whole`) tell of the file `shown`.
// Raises TStationFileError for an ECA&D column line without a station.
TStationSniff SniffStationFile(std::string_view firstBytes, bool whole, const std::string& shown);

// Whether the bytes start as a gzip stream (1f 8b, deflate).
bool IsGzipStart(std::string_view firstBytes);
