/*
 * Checks how the monthly means and the temperature forecast are computed from a month table, and
 * how arithmetic faults are reported. The tests fill a TProgramState slot by slot, run
 * MonthlyMeans or PredictTemperatures on it and compare the result with values worked out
 * beforehand. Cases sit in local tables and run under SCOPED_TRACE, so a failure names its case.
 * EXPECT_EQ on a double demands the same value to the last bit.
 */
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "data/Errors.h"
#include "forecast/Temperatures.h"
#include "support/MonthFixture.h"

namespace {

struct TDay {
    std::int32_t Slot;
    TDayRecord Record;
};

// Slots that are not listed stay as a fresh TProgramState has them, so a case leaves a day empty
// by omitting it. Gaps are fine, as in slots 1, 2 and 31.
TProgramState MonthOf(const std::vector<TDay>& days) {
    TProgramState state;
    for (const auto& day : days)
        SetRecord(state.MonthTable, day.Slot, day.Record);
    return state;
}

// The three codes are fixed at 1, so direction 1 and sky 1 passed to PredictTemperatures match
// every day built here. One table can then serve both the means and the forecast.
TDayRecord Temps(double tempMin, double tempMax, double rain = 0.0) {
    return {1, 1, 1, tempMin, tempMax, rain};
}

TEST(MonthlyMeansTest, AverageOverTheSlotsThatHoldARecord) {
    struct TCase {
        const char* Name;
        TProgramState State;
        TMonthlyMeans Expected;
    };
    TProgramState thirty;
    FillRecords(thirty.MonthTable, 30, Temps(4.0, 12.0, 1.5));
    TProgramState february;
    FillRecords(february.MonthTable, 28, Temps(10.0, 10.0, 10.0));
    // A load that failed inside day 3 left its numbers but converted no code.
    TProgramState brokenLoad = MonthOf({{1, Temps(2.0, 6.0)}, {2, Temps(4.0, 8.0, 3.0)}});
    // Counting slot 3 would move the mean minimum from (2 + 4) / 2 = 3 to (2 + 4 + 100) / 3, about
    // 35.3. A record is therefore recognised by its codes, not by its numbers.
    brokenLoad.MonthTable.TempMin[3] = 100.0;
    brokenLoad.MonthTable.TempMax[3] = 100.0;
    brokenLoad.MonthTable.Rain[3] = 100.0;

    // In the negative case slots 1, 2 and 31 give (-4 - 1 + 2) / 3 = -1, (1 + 3 - 1) / 3 = 1 and 6
    // / 3 = 2. Before any load there is no record to divide by, and the means must still be zeros.
    const TCase cases[] = {
        {"before any load", TProgramState{}, {0.0, 0.0, 0.0}},
        {"30 records, slot 31 empty", thirty, {4.0, 12.0, 1.5}},
        {"a 28-day month of days at 10 degrees", february, {10.0, 10.0, 10.0}},
        {"negative temperatures",
         MonthOf({{1, Temps(-4.0, 1.0)}, {2, Temps(-1.0, 3.0)}, {31, Temps(2.0, -1.0, 6.0)}}),
         {-1.0, 1.0, 2.0}},
        {"a slot without converted codes is no record", brokenLoad, {3.0, 7.0, 1.5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TMonthlyMeans means = MonthlyMeans(c.State);
        // EXPECT_DOUBLE_EQ allows four units in the last place, which the 28 days at 10 need:
        // their mean comes out one unit below 10.
        EXPECT_DOUBLE_EQ(means.TempMin, c.Expected.TempMin);
        EXPECT_DOUBLE_EQ(means.TempMax, c.Expected.TempMax);
        EXPECT_DOUBLE_EQ(means.Rain, c.Expected.Rain);
    }
}

// Each value is divided before it is added, in increasing day order; the
// results below are exact to the bit, and summing first (or in another
// order) gives a different double.
TEST(MonthlyMeansTest, DivideEachTermThenAddInDayOrder) {
    struct TCase {
        const char* Name;
        std::vector<double> Values; // days 1, 2, ...
        double Expected;
    };
    // In the second case the terms are 1/3, 1e16 and -1e16. Doubles near 1e16 are 2 apart, so
    // adding 1e16 to 1/3 gives 1e16 again and the last term brings the total to 0.
    const TCase cases[] = {
        // Summed first: 0x1.5555555555555p-56.
        {"0.1, 0.2 and -0.3", {0.1, 0.2, -0.3}, 0x1p-56},
        // Added from the last day: 1/3.
        {"a small term swallowed by a large one", {1.0, 3e16, -3e16}, 0.0},
        // 28 times 10/28 falls one unit short of 10.
        {"28 days at 10", std::vector<double>(28, 10.0), 0x1.3ffffffffffffp+3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TProgramState state;
        for (std::size_t i = 0; i < c.Values.size(); ++i)
            SetRecord(state.MonthTable, static_cast<std::int32_t>(i + 1), Temps(c.Values[i], c.Values[i], c.Values[i]));
        const TMonthlyMeans means = MonthlyMeans(state);
        EXPECT_EQ(means.TempMin, c.Expected);
        EXPECT_EQ(means.TempMax, c.Expected);
        EXPECT_EQ(means.Rain, c.Expected);

        // The forecast over the same days as matching days follows the same order.
        const TTemperatureForecast forecast = PredictTemperatures(state, 1, 1, 0.0, 0.0);
        EXPECT_EQ(forecast.TempMin, c.Expected);
        EXPECT_EQ(forecast.TempMax, c.Expected);
    }
}

TEST(PredictTemperaturesTest, AveragesTheDaysWithBothDirectionAndSky) {
    struct TCase {
        const char* Name;
        TProgramState State;
        std::int32_t Direction;
        std::int32_t Sky;
        TTemperatureForecast Expected;
    };
    // The codes are direction, speed and sky, in that order. Speed takes no part in the match: the
    // slot 31 case mixes speeds 2 and 1 and averages both days, (7.5 + 2.5) / 2 = 5 and (18 + 12)
    // / 2 = 15.
    const TDayRecord eastCloudy{6, 2, 3, 7.5, 18.0, 0.0};
    const TDayRecord eastSunny{6, 2, 1, -20.0, -10.0, 0.0};
    const TDayRecord northCloudy{4, 2, 3, 30.0, 40.0, 0.0};
    const TCase cases[] = {
        {"a single matching day gives its own values",
         MonthOf({{5, eastCloudy}, {6, eastSunny}, {7, northCloudy}}),
         6,
         3,
         {7.5, 18.0}},
        {"no matching day gives the monthly means", MonthOf({{6, eastSunny}, {7, northCloudy}}), 6, 3, {-2.25, 3.5}},
        {"slot 31 matches like any day",
         MonthOf({{2, eastCloudy}, {31, {6, 1, 3, 2.5, 12.0, 0.0}}}),
         6,
         3,
         {5.0, 15.0}},
        {"negative temperatures", MonthOf({{1, eastSunny}, {2, {6, 1, 1, -3.0, 0.0, 0.0}}}), 6, 1, {-11.5, -5.0}},
        // Direction 0 and sky 0 match the empty slots, whose values are 0.
        {"nothing predicted matches the empty slots", MonthOf({{1, eastCloudy}}), 0, 0, {0.0, 0.0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The last two arguments are the monthly means, which come back unchanged when no day
        // matches. They differ from 0, so the zeros of the empty-slot case can only come from
        // matched slots, not from this fallback.
        const TTemperatureForecast forecast = PredictTemperatures(c.State, c.Direction, c.Sky, -2.25, 3.5);
        EXPECT_EQ(forecast.TempMin, c.Expected.TempMin);
        EXPECT_EQ(forecast.TempMax, c.Expected.TempMax);
    }
}

TEST(TemperaturesTest, AFaultRaisesTheFloatErrorInsteadOfAnInfinity) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    // Three days at the largest double: DBL_MAX / 3 rounds up, and the third
    // addition leaves the range although every value is finite.
    const auto huge = MonthOf({{1, Temps(0.0, DBL_MAX)}, {2, Temps(0.0, DBL_MAX)}, {3, Temps(0.0, DBL_MAX)}});
    const auto hugeNegative =
        MonthOf({{1, Temps(-DBL_MAX, 0.0)}, {2, Temps(-DBL_MAX, 0.0)}, {3, Temps(-DBL_MAX, 0.0)}});
    const auto hugeRain =
        MonthOf({{1, Temps(0.0, 0.0, DBL_MAX)}, {2, Temps(0.0, 0.0, DBL_MAX)}, {3, Temps(0.0, 0.0, DBL_MAX)}});
    const auto infinite = MonthOf({{1, Temps(kInf, 0.0)}});
    const auto notANumber = MonthOf({{1, Temps(0.0, 0.0, kNaN)}});
    const auto coldNaN = MonthOf({{1, Temps(kNaN, 0.0)}});

    struct TCase {
        const char* Name;
        std::function<void()> Step;
        TFloatError::TKind Kind;
        const char* Message;
    };
    constexpr auto kOverflow = TFloatError::TKind::Overflow;
    constexpr auto kInvalid = TFloatError::TKind::InvalidOperation;
    const TCase cases[] = {
        {"means of huge maxima", [&] { MonthlyMeans(huge); }, kOverflow, "Débordement de virgule flottante"},
        {"means of huge negative minima", [&] { MonthlyMeans(hugeNegative); }, kOverflow,
         "Débordement de virgule flottante"},
        {"means of huge rain", [&] { MonthlyMeans(hugeRain); }, kOverflow, "Débordement de virgule flottante"},
        {"forecast of huge maxima", [&] { PredictTemperatures(huge, 1, 1, 0.0, 0.0); }, kOverflow,
         "Débordement de virgule flottante"},
        {"an infinity in the table", [&] { MonthlyMeans(infinite); }, kOverflow, "Débordement de virgule flottante"},
        {"a NaN in the table", [&] { MonthlyMeans(notANumber); }, kInvalid,
         "Opération en virgule flottante incorrecte"},
        {"a NaN in a forecast", [&] { PredictTemperatures(coldNaN, 1, 1, 0.0, 0.0); }, kInvalid,
         "Opération en virgule flottante incorrecte"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        try {
            // A step that returns normally has raised nothing and fails the case. An exception of
            // another type is not caught here and reaches GoogleTest, which fails the test.
            c.Step();
            ADD_FAILURE() << "no error raised";
        } catch (const TFloatError& error) {
            EXPECT_EQ(error.Kind(), c.Kind);
            EXPECT_STREQ(error.what(), c.Message);
        }
    }
}

} // namespace
