#include "forecast/Temperatures.h"

#include <cmath>

#include "data/Errors.h"

namespace {

// Every quotient and every partial sum goes through here, so an infinity or a
// NaN becomes the program's floating-point error at the step that made it and
// never reaches the report.
double Checked(double value) {
    if (std::isnan(value))
        throw TFloatError(TFloatError::TKind::InvalidOperation);
    if (std::isinf(value))
        throw TFloatError(TFloatError::TKind::Overflow);
    return value;
}

// One term of a mean: divided first, then added, the sum held as a double
// after the addition. The two steps are kept apart on purpose: summing first
// and dividing once gives different last bits.
void AddTerm(double& sum, double value, double divisor) {
    const double term = Checked(value / divisor);
    sum = Checked(sum + term);
}

// A slot holds a record when a load converted its codes; a load converts all
// three together, and an empty slot has 0 in each.
bool HoldsRecord(const TMonthTable& table, std::int32_t slot) {
    return table.DirCode[slot] != 0 || table.SpeedCode[slot] != 0 || table.SkyCode[slot] != 0;
}

} // namespace

TMonthlyMeans MonthlyMeans(const TProgramState& state) {
    const TMonthTable& table = state.MonthTable;
    std::int32_t records = 0;
    for (std::int32_t day = 1; day <= kSlotCount; ++day)
        if (HoldsRecord(table, day))
            ++records;

    TMonthlyMeans means;
    if (records == 0)
        return means;
    const auto divisor = static_cast<double>(records);
    for (std::int32_t day = 1; day <= kSlotCount; ++day) {
        if (!HoldsRecord(table, day))
            continue;
        AddTerm(means.TempMin, table.TempMin[day], divisor);
        AddTerm(means.TempMax, table.TempMax[day], divisor);
        AddTerm(means.Rain, table.Rain[day], divisor);
    }
    return means;
}

TTemperatureForecast PredictTemperatures(const TProgramState& state, std::int32_t direction, std::int32_t sky,
                                         double meanTempMin, double meanTempMax) {
    const TMonthTable& table = state.MonthTable;
    const auto matches = [&](std::int32_t day) { return table.DirCode[day] == direction && table.SkyCode[day] == sky; };

    std::int32_t count = 0;
    for (std::int32_t day = 1; day <= kSlotCount; ++day)
        if (matches(day))
            ++count;

    TTemperatureForecast forecast;
    if (count == 0) {
        forecast.TempMin = meanTempMin;
        forecast.TempMax = meanTempMax;
        return forecast;
    }
    const auto divisor = static_cast<double>(count);
    for (std::int32_t day = 1; day <= kSlotCount; ++day) {
        if (!matches(day))
            continue;
        AddTerm(forecast.TempMin, table.TempMin[day], divisor);
        AddTerm(forecast.TempMax, table.TempMax[day], divisor);
    }
    return forecast;
}
