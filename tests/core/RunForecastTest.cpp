#include <array>
#include <cfloat>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/Errors.h"
#include "forecast/RunForecast.h"
#include "support/MonthFixture.h"
#include "support/ScriptedRandomSource.h"

namespace {

using TLines = std::array<std::string, kReportLineCount>;

// Yesterday "nord": days 12 and 30 match and are followed by "nord-est" on
// days 13 and 31, so today is "nord-est" from two matches. Day 13 is the only
// "nord-est" day among 1..30, so the sky is its own, "nuageux, couvert", and
// it alone has both that direction and that sky. Day 20 ("est") can only be
// drawn around "nord-est", not around yesterday's "nord".
TProgramState ExampleMonth() {
    TProgramState state;
    TMonthTable& table = state.MonthTable;
    SetRecord(table, 12, {4, 2, 1, 6.5, 16.0, 0.0});
    SetRecord(table, 13, {5, 2, 3, 7.5, 18.0, 1.0});
    SetRecord(table, 20, {6, 4, 2, 8.0, 19.0, 0.25});
    SetRecord(table, 30, {4, 2, 1, 8.5, 20.0, 0.0});
    SetRecord(table, 31, {5, 2, 1, 9.5, 22.0, 0.0});
    state.YesterdayDirection = 4;
    state.DirectionConfidence = 0.5; // left by an earlier forecast
    state.SkyConfidence = 0.5;
    return state;
}

TEST(RunForecastTest, WritesTheSixLinesOfTheExample) {
    struct TCase {
        const char* Separator;
        TLines Lines;
    };
    const TCase cases[] = {
        {",",
         {"direction du vent : nord-est :=: confiance 0,85", "Vent modéré",
          "Etat du ciel : nuageux, couvert :=: confiance 0,87", "suivant", "T° min(c) 7,5: T° max(c) 18",
          "Moyennes mensuelles : t° min(c) 8: t° max(c) 19: pluie(mm hauteur) 0,25"}},
        {".",
         {"direction du vent : nord-est :=: confiance 0.85", "Vent modéré",
          "Etat du ciel : nuageux, couvert :=: confiance 0.87", "suivant", "T° min(c) 7.5: T° max(c) 18",
          "Moyennes mensuelles : t° min(c) 8: t° max(c) 19: pluie(mm hauteur) 0.25"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Separator);
        TProgramState state = ExampleMonth();
        TScriptedRandomSource random{13.0 / 31}; // day 13, "modéré"
        const TForecastReport report = RunForecast(state, random, c.Separator);
        EXPECT_EQ(report.Lines, c.Lines);

        const TForecastResult& result = report.Result;
        EXPECT_EQ(result.Direction, 5);
        EXPECT_EQ(result.WindSpeed, 2);
        EXPECT_EQ(result.Sky, 3);
        EXPECT_EQ(result.Temperatures.TempMin, 7.5);
        EXPECT_EQ(result.Temperatures.TempMax, 18.0);
        EXPECT_DOUBLE_EQ(result.Means.TempMin, 8.0);
        EXPECT_DOUBLE_EQ(result.Means.TempMax, 19.0);
        EXPECT_DOUBLE_EQ(result.Means.Rain, 0.25);
        EXPECT_EQ(state.DirectionConfidence, 0.85);
        EXPECT_EQ(state.SkyConfidence, 0.87);
    }
}

TEST(RunForecastTest, DrawsTheSpeedAroundThePredictedDirection) {
    TProgramState state = ExampleMonth();
    TScriptedRandomSource random{20.0 / 31}; // day 20, "est", "très fort, violent"
    EXPECT_EQ(RunForecast(state, random, ",").Lines[1], "Vent très fort, violent");
}

TEST(RunForecastTest, CodesOutsideTheirTablesLeaveTheirTextEmpty) {
    TProgramState beforeAnyLoad;
    beforeAnyLoad.YesterdayDirection = 4; // "nord"
    TProgramState fullMonth;
    FillRecords(fullMonth.MonthTable, 31, {1, 3, 4, 5.0, 10.0, 2.0});
    TProgramState twentyNine;
    FillRecords(twentyNine.MonthTable, 29, {1, 1, 4, 5.0, 10.0, 2.0});

    struct TCase {
        const char* Name;
        TProgramState State;
        std::vector<double> U;
        TLines Lines;
    };
    const TCase cases[] = {
        // No day to draw from: the draw ends without a speed.
        {"before any load, yesterday nord",
         beforeAnyLoad,
         {},
         {"direction du vent : nord :=: confiance 0,75", "Vent ", "Etat du ciel : peu nuageux :=: confiance 0,85",
          "suivant", "T° min(c) 0: T° max(c) 0",
          "Moyennes mensuelles : t° min(c) 0: t° max(c) 0: pluie(mm hauteur) 0"}},
        // Direction 0 draws among the days of direction 1; no day has sky 2,
        // so the temperatures fall back on the means.
        {"direction never chosen, 31 records",
         fullMonth,
         {0.5},
         {"direction du vent :  :=: confiance 0,75", "Vent assez fort", "Etat du ciel : peu nuageux :=: confiance 0,85",
          "suivant", "T° min(c) 5: T° max(c) 10",
          "Moyennes mensuelles : t° min(c) 5: t° max(c) 10: pluie(mm hauteur) 2"}},
        // Slot 30 alone matches; direction 0 and sky 0 then match the two
        // empty slots, whose temperatures are 0.
        {"direction never chosen, 29 records",
         twentyNine,
         {0.5},
         {"direction du vent :  :=: confiance 0,8", "Vent faible", "Etat du ciel :  :=: confiance 0,87", "suivant",
          "T° min(c) 0: T° max(c) 0", "Moyennes mensuelles : t° min(c) 5: t° max(c) 10: pluie(mm hauteur) 2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TProgramState state = c.State;
        TScriptedRandomSource random(c.U);
        EXPECT_EQ(RunForecast(state, random, ",").Lines, c.Lines);
    }
}

TEST(RunForecastTest, TwoRunsDifferAtMostInTheSpeed) {
    TProgramState state = ExampleMonth();
    // Speeds 1..4 around "nord-est", so the draw has something to vary.
    for (std::int32_t day = 1; day <= 8; ++day)
        SetRecord(state.MonthTable, day, {6, (day - 1) % 4 + 1, 4, 1.0, 2.0, 0.0});
    TClockRandomSource random;
    const TForecastReport first = RunForecast(state, random, ",");
    const TForecastReport second = RunForecast(state, random, ",");
    for (std::size_t line = 0; line < kReportLineCount; ++line) {
        SCOPED_TRACE(line + 1);
        if (line != 1) {
            EXPECT_EQ(second.Lines[line], first.Lines[line]);
        }
    }
    EXPECT_NE(first.Result.WindSpeed, 0);
    EXPECT_NE(second.Result.WindSpeed, 0);
}

TEST(RunForecastTest, OverflowRaisesTheFrenchMessageInsteadOfPrintingInf) {
    TProgramState state;
    for (std::int32_t day = 1; day <= 3; ++day)
        SetRecord(state.MonthTable, day, {1, 1, 1, 0.0, DBL_MAX, 0.0});
    state.YesterdayDirection = 1;
    TScriptedRandomSource random{1.0 / 31};
    try {
        RunForecast(state, random, ",");
        ADD_FAILURE() << "no error raised";
    } catch (const TFloatError& error) {
        EXPECT_EQ(error.Kind(), TFloatError::TKind::Overflow);
        EXPECT_STREQ(error.what(), "Débordement de virgule flottante");
    }
    // The steps before the means have run, and their confidences stay.
    EXPECT_EQ(state.DirectionConfidence, 0.90);
}

} // namespace
