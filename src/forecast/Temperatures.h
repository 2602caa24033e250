#pragma once

#include <cstdint>

#include "data/ProgramState.h"

struct TMonthlyMeans {
    double TempMin = 0.0;
    double TempMax = 0.0;
    double Rain = 0.0;
};

struct TTemperatureForecast {
    double TempMin = 0.0;
    double TempMax = 0.0;
};

// The month's means over the n slots that hold a record (codes not 0), so a
// 28-day month is not diluted by three empty slots: each value divided by n,
// then added in increasing day order. All 0 when no slot holds a record.
// Raises TFloatError when a sum leaves the double range.
TMonthlyMeans MonthlyMeans(const TProgramState& state);

// Today's minimum and maximum: the means over the k days 1..31 with both the
// predicted direction and the predicted sky, each value divided by k before it
// is added; the monthly means when no day matches. Raises TFloatError like
// MonthlyMeans.
TTemperatureForecast PredictTemperatures(const TProgramState& state, std::int32_t direction, std::int32_t sky,
                                         double meanTempMin, double meanTempMax);
