#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>

#include "bilan/VerificationMethods.h"
#include "forecast/Analogues.h"

// The forecast by analogues as a method of the bilan ("analogs"): the
// evening's month is found by its year and month in the archive, and the
// forecast reads the archive's days up to the evening, whatever the bilan
// scores. Its codes are the most probable ones; it states every code's
// probability and that of rain, measured by Brier against the frequencies
// of the same calendar month in the archive's earlier years (the days of the
// month up to the evening when no earlier year has that month). An evening
// that is not in the archive (a month whose year is unknown, a record beyond
// the month's last day) raises TProgramError, which leaves its month out for
// every method.
std::unique_ptr<const TVerificationMethod>
AnaloguesMethod(std::shared_ptr<const TDayArchive> archive,
                const TAnalogueSettings& settings = DefaultAnalogueSettings());

// The reference of the Brier scores of the methods that read an archive: the
// frequencies of each code and of rain in the same calendar month of the
// archive's earlier years; the month's days up to the evening when no
// earlier year has that month.
class TMonthFrequencies {
public:
    explicit TMonthFrequencies(const TDayArchive& archive);
    TStatedProbabilities Reference(const TEvening& evening) const;

private:
    std::map<std::pair<std::int32_t, std::int32_t>, TStatedProbabilities> EarlierYears; // by year, month
};

// The archive index of the evening; a TProgramError, which leaves the month
// out for every method, when it has none.
std::int32_t EveningIndex(const TDayArchive& archive, const TEvening& evening);

// A day's forecast as the bilan scores it: the most probable codes, the
// temperatures, and every probability stated, against `reference`.
TMethodForecast MethodForecastOf(const TAnalogueForecast& day, const TStatedProbabilities& reference);
