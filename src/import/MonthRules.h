#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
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
// The mark of a cloud cover that the source does not give (Météo-France's
// daily files): -1 oktas, which both methods take as not measured.
inline constexpr std::int32_t kNoCloudCover = -1;

// The sky state of a day from its sunshine as a share of the day's length
// (Météo-France's SIGMA, %), where there is no cloud cover: soleil from the
// first threshold up, peu nuageux from the second, nuageux from the third,
// très couvert below. The thresholds were chosen on KNMI's own days where
// both that share (SP) and the cloud cover (NG) exist, with the rain and the
// wind the KNMI import's sky needs (etmgeg_269.txt, Lelystad, 8,636 days):
// each is the whole percentage whose share of days at or above it is
// nearest the share of days that the KNMI import makes that sunny, that or
// peu nuageux, that or nuageux (13.1 %, 39.7 %, 70.6 %; the lower threshold
// on a tie). ChooseSunshineThresholds makes the choice again.
inline constexpr std::array<std::int32_t, 3> kSunshineSkyThresholds{81, 48, 15};

// The TSkyState number of a share of sunshine, by the thresholds above.
std::int32_t SunshineSky(std::int32_t sigma);
// The TSkyState number the KNMI import gives a day of cloud cover `ng`
// (oktas), rain `rh` (0.1 mm) and mean wind `fg` (0.1 m/s).
std::int32_t CloudCoverSky(std::int32_t ng, std::int32_t rh, std::int32_t fg);
// The three thresholds, chosen as above on days given as their share of
// sunshine (%) and their sky state's TSkyState number.
std::array<std::int32_t, 3> ChooseSunshineThresholds(const std::vector<std::pair<std::int32_t, std::int32_t>>& days);

// A month that will be written.
struct TMonthPlan {
    std::int32_t Year = 0;
    std::int32_t Month = 0;
    std::vector<TMonthRecord> Records;
};

// A month of the range that is not written, and why, in French, the values
// named as the source names them: "pas de nébulosité (NG)" when every day
// lacks the same values, "jours 1 à 11 absents ; jour 15 sans nébulosité
// (NG)" otherwise. Months in a row with the same reason make one run.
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

// A run of months left out for the same reason: "janvier 1901 à décembre
// 1950 : pas de nébulosité (NG)".
struct TLeftOutRun {
    std::int32_t Year = 0;
    std::int32_t Month = 0;
    std::int32_t LastYear = 0;
    std::int32_t LastMonth = 0;
    std::string Reason;
};
std::vector<TLeftOutRun> LeftOutRuns(const std::vector<TMonthLeftOut>& months);

// The text of a month file: one line per record, fields separated by one
// blank, LF after each, ASCII.
std::string MonthFileText(const std::vector<TMonthRecord>& records);
