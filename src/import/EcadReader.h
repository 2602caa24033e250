#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "import/StationRecord.h"

// ECA&D's daily element files (European Climate Assessment & Dataset): one
// element of one station per file, XX_STAID000001.txt (blended series) or
// XX_SOUID132727.txt (one source). A free-text header, then the column line
// "STAID, SOUID, DATE, XX, Q_XX" (older files: "SOUID, DATE, XX, Q_XX"),
// then one line a day: the value in the element's unit and its quality code,
// 0 valid, 1 suspect, 9 missing; -9999 is a missing value.

// An element that a month file holds: the station column it becomes, and
// the range outside which a valid value makes no sense (it then counts as
// not measured).
struct TEcadElement {
    std::string_view Name;
    TStationColumn Column;
    bool Needed; // without it no month can be written
    std::int32_t Lowest;
    std::int32_t Highest;
    std::string_view French; // what it is, for messages
};

inline constexpr std::int32_t kEcadUnbounded = 2147483647;
inline constexpr std::array<TEcadElement, 10> kEcadElements{{
    {"DD", TStationColumn::Ddvec, true, 0, 360, "direction du vent"},
    {"FG", TStationColumn::Fg, true, 0, 1000, "vitesse moyenne du vent"},
    {"CC", TStationColumn::Ng, true, 0, 8, "nébulosité"},
    {"TG", TStationColumn::Tg, true, -900, 600, "température moyenne"},
    {"TN", TStationColumn::Tn, true, -900, 600, "température minimale"},
    {"TX", TStationColumn::Tx, true, -900, 600, "température maximale"},
    {"RR", TStationColumn::Rh, true, 0, 20000, "précipitations"},
    {"SS", TStationColumn::Sq, false, 0, 240, "ensoleillement"},
    {"HU", TStationColumn::Ug, false, 0, 100, "humidité relative"},
    {"PP", TStationColumn::Pg, false, 8000, 11000, "pression au niveau de la mer"},
}};

// The element of that name, or nullptr for one that no month file holds
// (FX, PP, SD, QQ, ...).
const TEcadElement* FindEcadElement(std::string_view name);

// What the first bytes of an element file tell.
struct TEcadHeader {
    std::string Element; // as the column line names it: "TG"
    std::int32_t Station = 0;
    std::string StationName; // the header's "series of station ..." text; "" when none
};

enum class TEcadHeaderState {
    NotEcad,  // no ECA&D column line in the bytes, which hold the whole header
    NeedMore, // the bytes end before the first data line
    Found,
};

// Reads the header from the first bytes of a file (all of it when `whole`).
// Without a column line in the first 64 kB the file is no element file.
// Raises TStationFileError when a column line is found but no station.
TEcadHeaderState ReadEcadHeader(std::string_view bytes, bool whole, const std::string& fileName, TEcadHeader& header);
inline constexpr std::size_t kEcadHeaderLimit = 64 * 1024;

struct TEcadDay {
    std::int32_t Date = 0; // YYYYMMDD
    std::int32_t Value = 0;
    std::int32_t Line = 0;
    bool Used = false; // quality 0, not -9999, within the element's range
};

// One element file read whole.
struct TEcadSeries {
    std::string File; // as messages name it
    TEcadHeader Header;
    const TEcadElement* Element = nullptr; // nullptr: an element that no month file holds
    std::vector<TEcadDay> Days;            // in increasing date order
    std::size_t Suspect = 0;               // days of quality 1
    std::size_t OutOfRange = 0;            // valid values outside the element's range
};

// Reads and checks an element file; raises TStationFileError at the first
// fault, naming the file and the line.
// TImportError Cancelled when `cancel` is set.
TEcadSeries ParseEcadFile(std::string_view bytes, const std::string& fileName,
                          const std::atomic<bool>* cancel = nullptr);

// The same, for a file read as it comes (TChunkReader): the memory is the
// series' days and a chunk's.
TEcadSeries ParseEcadStream(const TChunkReader& next, const std::string& fileName,
                            const std::atomic<bool>* cancel = nullptr);

// The record of one station from its element files, at most one per
// element: the days that every needed element's file lists, each needed or
// optional value measured where its file has it used. Raises
// TStationFileError (naming `shownInputs`) when a needed element is missing.
TStationRecord AssembleEcadStation(const std::vector<const TEcadSeries*>& series, const std::string& shownInputs);
