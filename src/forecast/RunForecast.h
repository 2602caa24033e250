#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "data/ProgramState.h"
#include "forecast/RandomSource.h"
#include "forecast/Temperatures.h"

// The values of one forecast run, in the order the run finds them: the three
// codes, the month's means, today's temperatures. A code of 0 is in no table
// (nothing predicted); WindSpeed is 0 when no day could be drawn.
struct TForecastResult {
    std::int32_t Direction = 0;
    std::int32_t WindSpeed = 0;
    std::int32_t Sky = 0;
    TMonthlyMeans Means;
    TTemperatureForecast Temperatures;
};

inline constexpr std::size_t kReportLineCount = 6;

struct TForecastReport {
    TForecastResult Result;
    std::array<std::string, kReportLineCount> Lines; // UTF-8
};

// The day's forecast: runs every step in its fixed order on the loaded month
// and yesterday's direction, overwrites DirectionConfidence and SkyConfidence,
// and returns the six report lines. Raises TFloatError on absurd data.
TForecastReport RunForecast(TProgramState& state, TRandomSource& random, std::string_view decimalSeparator);
