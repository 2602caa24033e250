#include "bilan/AnaloguesMethod.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bilan/Verification.h"
#include "support/AnalogueSettings.h"
#include "support/MonthFixture.h"

namespace {

constexpr std::size_t kAnalogues = 0;
constexpr std::size_t kPersistence = 1;

// Two Marches of three days; each day's direction, sky and speed share one
// code. 2020: codes 1, 2, 1, rain on day 2; 2021: codes 1, 2, 2, rain on day 2.
struct TTwoMarches {
    TMonthTable March2020;
    TMonthTable March2021;
    std::shared_ptr<const TDayArchive> Archive;

    TTwoMarches() {
        const auto day = [](std::int32_t code, double rain) {
            TDayRecord record;
            record.Direction = code;
            record.Sky = code;
            record.Speed = code;
            record.Rain = rain;
            return record;
        };
        SetRecord(March2020, 1, day(1, 0.0));
        SetRecord(March2020, 2, day(2, 2.0));
        SetRecord(March2020, 3, day(1, 0.0));
        SetRecord(March2021, 1, day(1, 0.0));
        SetRecord(March2021, 2, day(2, 5.0));
        SetRecord(March2021, 3, day(2, 0.0));
        std::vector<TArchiveDay> days;
        for (const auto& [year, table] : {std::pair{2020, &March2020}, std::pair{2021, &March2021}})
            for (std::int32_t slot = 1; slot <= 3; ++slot) {
                TArchiveDay archived;
                archived.Date = {year, 3, slot};
                archived.DirCode = table->DirCode[slot];
                archived.SkyCode = table->SkyCode[slot];
                archived.SpeedCode = table->SpeedCode[slot];
                archived.Rain = table->Rain[slot];
                days.push_back(archived);
            }
        Archive = std::make_shared<const TDayArchive>(std::move(days));
    }

    TVerificationMonth Month(std::int32_t year) const {
        TVerificationMonth month;
        month.Table = year == 2020 ? &March2020 : &March2021;
        month.RecordCount = 3;
        month.Month = 3;
        month.Year = year;
        return month;
    }
};

TMethodList Methods(const TTwoMarches& marches) {
    TMethodList methods;
    methods.push_back(AnaloguesMethod(marches.Archive, CodesOnlySettings(1)));
    methods.push_back(PersistenceMethod());
    return methods;
}

double ValueOf(const TScoreTable& table, TVariable variable, std::size_t method, const std::string& score) {
    const TScoreRow* row = table.Find(0, variable, method, score);
    if (row == nullptr || !row->Value) {
        ADD_FAILURE() << "no value for " << VariableName(variable) << " " << score;
        return std::nan("");
    }
    return *row->Value;
}

} // namespace

// 2021 scored with 2020 as history. Evening 1 (codes 1): the nearest is
// 2020-03-01, followed by codes 2 and rain: all right, Brier 0. Evening 2
// (codes 2): the nearest is 2020-03-02, followed by codes 1 and no rain;
// codes 2 and no rain came: Brier 2 for each code, 0 for the rain. The
// reference, March 2020: codes 1 and 2 at 2/3 and 1/3, rain at 1/3, gives
// 4/9 + 4/9 on both days, and 4/9 then 1/9 for the rain.
TEST(AnaloguesMethodTest, BrierScoresWorkedByHandAgainstTheEarlierMarches) {
    const TTwoMarches marches;
    const TMethodList methods = Methods(marches);
    const TScoreTable scores = Verify({marches.Month(2021)}, methods, {});
    EXPECT_EQ(scores.MethodNames[kAnalogues], "analogs");
    for (const TVariable variable : kCodeVariables) {
        SCOPED_TRACE(std::string(VariableName(variable)));
        EXPECT_DOUBLE_EQ(ValueOf(scores, variable, kAnalogues, "pc"), 0.5);
        EXPECT_DOUBLE_EQ(ValueOf(scores, variable, kAnalogues, "brier"), 1.0);
        EXPECT_DOUBLE_EQ(ValueOf(scores, variable, kAnalogues, "brier_reference"), 8.0 / 9.0);
        EXPECT_DOUBLE_EQ(ValueOf(scores, variable, kAnalogues, "brier_skill"), 1.0 - 1.0 / (8.0 / 9.0));
        EXPECT_EQ(scores.Find(0, variable, kPersistence, "brier"), nullptr);
    }
    EXPECT_DOUBLE_EQ(ValueOf(scores, TVariable::Rain, kAnalogues, "n"), 2.0);
    EXPECT_DOUBLE_EQ(ValueOf(scores, TVariable::Rain, kAnalogues, "brier"), 0.0);
    EXPECT_DOUBLE_EQ(ValueOf(scores, TVariable::Rain, kAnalogues, "brier_reference"), (4.0 / 9.0 + 1.0 / 9.0) / 2.0);
    EXPECT_DOUBLE_EQ(ValueOf(scores, TVariable::Rain, kAnalogues, "brier_skill"), 1.0);
    EXPECT_DOUBLE_EQ(ValueOf(scores, TVariable::Direction, kAnalogues, "skill_persistence"), 0.0);
}

// The archive's first March has no earlier year: the reference is the days
// of the month up to the evening. Evening 1: day 1 alone, code 1, against
// code 2 observed: 2. Evening 2: codes 1 and 2 at 1/2 against code 1: 1/2.
TEST(AnaloguesMethodTest, WithoutAnEarlierYearTheReferenceIsTheMonthSoFar) {
    const TTwoMarches marches;
    const TScoreTable scores = Verify({marches.Month(2020)}, Methods(marches), {});
    EXPECT_DOUBLE_EQ(ValueOf(scores, TVariable::Direction, kAnalogues, "brier_reference"), (2.0 + 0.5) / 2.0);
    // Evening 1 has nothing before it and forecasts its own codes, 1; evening
    // 2 follows 2020-03-01 into 2020-03-02, code 2; 2 then 1 came.
    EXPECT_DOUBLE_EQ(ValueOf(scores, TVariable::Direction, kAnalogues, "pc"), 0.0);
}

TEST(AnaloguesMethodTest, AMonthWithoutADateInTheArchiveIsLeftOutForEveryMethod) {
    const TTwoMarches marches;
    TVerificationMonth undated = marches.Month(2021);
    undated.Year.reset();
    undated.Source = 7;
    const TScoreTable scores = Verify({marches.Month(2021), undated}, Methods(marches), {});
    ASSERT_EQ(scores.LeftOut.size(), 1u);
    EXPECT_EQ(scores.LeftOut[0].Source, 7u);
    EXPECT_EQ(ValueOf(scores, TVariable::Direction, kPersistence, "n"), 2.0);
}
