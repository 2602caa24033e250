#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "import/StationRecord.h"

// Which months of a station's record become month files, and their text:
// one folder per year, FOLDER/YYYY/janvier.dbf ... decembre.dbf, each the
// same text a user would type, so that the window and the command line read
// them as they are.

// One record of a month file, as numbers. The reals are kept in tenths, as
// the station gives them, and written with one decimal.
struct TMonthRecord {
    std::int32_t Day = 0;
    std::int32_t Aux1 = 0; // mean wind speed, km/h
    std::int32_t Aux2 = 0; // mean relative humidity, %; kNoHumidity when not measured
    std::int32_t Aux3 = 0; // mean cloud cover, oktas
    std::int32_t Aux4 = 0; // mean temperature, tenths of °C
    std::int32_t TempMax = 0;
    std::int32_t TempMin = 0;
    std::int32_t Direction = 0; // TWindDirection number
    std::int32_t Speed = 0;     // TWindSpeed number
    std::int32_t Sky = 0;       // TSkyState number
    std::int32_t Sun = 0;       // sunshine, tenths of an hour; kNoSunshine when not measured
    std::int32_t Rain = 0;      // tenths of mm
    bool Calm = false;          // the direction was taken from another day
};

// The marks of a humidity and a sunshine that were not measured (blank, or
// outside their range): values no measurement can take, -1 % and -1.0 h.
// No forecast reads the sunshine, and the analogues leave a humidity of -1
// out of their distance, so a day without them is still a day of its month.
inline constexpr std::int32_t kNoHumidity = -1;
inline constexpr std::int32_t kNoSunshine = -10; // tenths

// A month that will be written.
struct TMonthPlan {
    std::int32_t Year = 0;
    std::int32_t Month = 0;
    std::vector<TMonthRecord> Records;
};

// A month of the range that is not written, and why, in French ("jours 1 à
// 11 absents ; jour 15 sans NG").
struct TMonthLeftOut {
    std::int32_t Year = 0;
    std::int32_t Month = 0;
    std::string Reason;
};

struct TImportPlan {
    std::vector<TMonthPlan> Months;
    std::vector<TMonthLeftOut> LeftOut;
};

// Which months of the record are written, and their records. The months
// considered run from the record's first month to its last, cut to the
// years asked for (both ends included; none given: every year). A month is
// written when its days 1 to L are all there with every needed value (every
// value but the humidity UG and the sunshine SQ, which take their marks), L
// being its length, or for the record's last month its last day present (a
// month in progress is a month file too).
TImportPlan PlanImport(const TStationRecord& record, const TImportOptions& options);

// The text of a month file: one line per record, fields separated by one
// blank, LF after each, ASCII.
std::string MonthFileText(const std::vector<TMonthRecord>& records);
