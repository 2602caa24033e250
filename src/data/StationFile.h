#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/Errors.h"

// A daily station file as KNMI publishes it (etmgeg_NNN.txt): a legend, the
// column line "# STN,YYYYMMDD,DDVEC,...", then one comma-separated line a day,
// each field blank (not measured) or an integer.

// The columns an import needs besides STN and YYYYMMDD, in the order of the
// values of a TStationDay.
enum class TStationColumn : std::uint8_t { Ddvec, Fg, Tg, Tn, Tx, Sq, Rh, Ng, Ug };
inline constexpr std::size_t kStationColumnCount = 9;
inline constexpr std::array<std::string_view, kStationColumnCount> kStationColumnNames{"DDVEC", "FG", "TG", "TN", "TX",
                                                                                       "SQ",    "RH", "NG", "UG"};

constexpr std::string_view StationColumnName(TStationColumn column) {
    return kStationColumnNames[static_cast<std::size_t>(column)];
}

// One line of data: its date, where it was, and the needed values. A value
// not measured (a blank field) is absent: its bit in Measured is clear.
struct TStationDay {
    std::int32_t Year = 0;
    std::int32_t Month = 0;
    std::int32_t Day = 0;
    std::int32_t Line = 0; // 1-based line number in the file
    std::uint32_t Measured = 0;
    std::array<std::int32_t, kStationColumnCount> Values{};

    bool Has(TStationColumn column) const { return (Measured >> static_cast<unsigned>(column) & 1u) != 0; }
    std::int32_t Value(TStationColumn column) const { return Values[static_cast<std::size_t>(column)]; }
};

// Every day of the file, in order of date (each strictly after the one
// before), all of one station.
struct TStationRecord {
    std::int32_t Station = 0;
    std::vector<TStationDay> Days;
};

// A station file refused as a whole: what() is one French line naming the
// file, the line (when the fault is on one) and the fault.
class TStationFileError : public TProgramError {
public:
    // `line` 0: the fault is the file's as a whole (it cannot be read, it
    // has no column line).
    TStationFileError(const std::string& file, int line, const std::string& fault);
    int Line() const { return Line_; }

private:
    int Line_;
};

// Reads and checks the bytes of a station file; `fileName` is how messages
// name it. Raises TStationFileError at the first fault.
TStationRecord ParseStationFile(std::string_view bytes, const std::string& fileName);

// Reads the file at `path` whole, then parses it. A file that cannot be read
// (missing, a folder, no permission) raises TStationFileError with the
// system's reason.
TStationRecord ReadStationFile(const std::string& path);

// The number of days of a month in the Gregorian calendar.
int DaysInMonth(int year, int month);

// Text in « » quotes, as every message names a file or a value.
std::string QuotedName(std::string_view text);
