/*
 * Checks how a month's records predict a direction and a sky. Days 1 to 30 whose direction equals
 * the one asked for are the matches, and the days following them vote through a tally whose most
 * frequent code wins. With one match the day's own code is taken, and with none a fallback is
 * used. Each prediction also writes its confidence into the state, so a test must call it before
 * reading that value. The months are built by a helper, then altered slot by slot.
 */
#include <cstdint>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "forecast/DirectionSky.h"
#include "support/MonthFixture.h"

namespace {

using TDays = std::vector<std::pair<std::int32_t, std::int32_t>>; // day, code

// Slots 1..records hold a record of direction 1 and sky 1; then each listed day
// gets its direction (0 empties the slot) or its sky.
TProgramState MonthWith(std::int32_t records, const TDays& directions, const TDays& skies = {}) {
    TProgramState state;
    FillRecords(state.MonthTable, records, {});
    for (const auto& [day, direction] : directions) {
        TDayRecord record;
        record.Direction = direction;
        // An emptied slot loses its speed and sky as well, so that it looks like a day without a
        // record and not like a half-filled one.
        if (direction == 0)
            record.Speed = record.Sky = 0;
        SetRecord(state.MonthTable, day, record);
    }
    // Skies come after the directions because SetRecord writes a whole record, sky included, and
    // would overwrite a sky set earlier.
    for (const auto& [day, sky] : skies)
        state.MonthTable.SkyCode[day] = sky;
    return state;
}

TEST(MostFrequentCodeTest, HighestCountWinsAndTiesGoToTheLowestCode) {
    struct TCase {
        const char* Name;
        std::vector<std::int32_t> Codes;
        std::int32_t Expected;
    };
    // In the tie {6, 5, 6, 5} both codes count two and 5 wins although 6 was added first: the
    // order of adding has no influence, only the counts and then the lower code.
    const TCase cases[] = {
        {"nothing counted", {}, 0},
        {"one code", {7}, 7},
        {"clear winner", {3, 6, 6, 2}, 6},
        {"tie of two", {6, 5, 6, 5}, 5},
        {"later code must be strictly greater", {8, 8, 1, 1}, 1},
        {"code 8 has a counter", {8}, 8},
        {"codes outside 1..8 are not counted", {0, 9, -1, 0}, 0},
        {"uncounted codes do not outvote", {0, 0, 0, 4}, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new tally for each case, otherwise the counts of the previous one would still vote.
        TCodeTally tally;
        for (const auto code : c.Codes)
            tally.Add(code);
        EXPECT_EQ(MostFrequentCode(tally), c.Expected);
    }
}

TEST(PredictDirectionTest, VotesWithTheFollowingDays) {
    struct TCase {
        const char* Name;
        std::int32_t Records;
        TDays Directions;
        std::int32_t Yesterday;
        std::int32_t Expected;
        double Confidence;
    };
    // In the first case days 1 and 3 have yesterday's direction 4; days 2 and 4 both say 5, so 5
    // wins. With three matches, days 2, 4 and 6 vote 5, 5, 2. Confidence goes from 0.75 without a
    // match to 0.80, 0.85, then 0.90 from three matches on.
    const TCase cases[] = {
        {"two matches, both followed by 5", 31, {{1, 4}, {2, 5}, {3, 4}, {4, 5}, {5, 6}, {6, 6}}, 4, 5, 0.85},
        {"tie between 5 and 6 goes to 5", 31, {{1, 4}, {2, 5}, {3, 4}, {4, 6}}, 4, 5, 0.85},
        // Day 13 says 7 and day 31 says 6: only a tally that reads slot 31 ties
        // them and picks 6.
        {"days 12 and 30 tally days 13 and 31", 31, {{12, 4}, {13, 7}, {30, 4}, {31, 6}}, 4, 6, 0.85},
        {"a single match reads the day itself", 31, {{5, 4}, {6, 7}}, 4, 4, 0.80},
        {"no match keeps yesterday's direction", 31, {}, 3, 3, 0.75},
        {"slot 31 is never a matching day", 31, {{31, 4}}, 4, 4, 0.75},
        {"three matches", 31, {{1, 4}, {2, 5}, {3, 4}, {4, 5}, {5, 4}, {6, 2}}, 4, 5, 0.90},
        {"following days without a record vote for nothing", 0, {{1, 4}, {30, 4}}, 4, 0, 0.85},
        {"direction never chosen, 31 records", 31, {}, 0, 0, 0.75},
        {"direction never chosen, 30 records", 30, {}, 0, 0, 0.75},
        // Slot 30 is the one empty slot among 1..30; its code 0 is the answer.
        {"direction never chosen, 29 records", 29, {}, 0, 0, 0.80},
        // Before any load all of 1..30 match and every following day is empty.
        {"direction never chosen, before any load", 0, {}, 0, 0, 0.90},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TProgramState state = MonthWith(c.Records, c.Directions);
        // PredictDirection takes the direction to look for from the state, so it must be set
        // before the call; PredictSky gets its own as an argument.
        state.YesterdayDirection = c.Yesterday;
        EXPECT_EQ(PredictDirection(state), c.Expected);
        // Compared without tolerance: the confidence must be the very double of the literal.
        // Adding up steps of 0.05 could miss it by a rounding error.
        EXPECT_EQ(state.DirectionConfidence, c.Confidence);
    }
}

TEST(PredictSkyTest, VotesWithTheSkiesOfTheFollowingDays) {
    struct TCase {
        const char* Name;
        std::int32_t Records;
        TDays Directions;
        TDays Skies;
        std::int32_t Direction;
        std::int32_t Expected;
        double Confidence;
    };
    // The matching days carry misleading skies: in "both followed by 4", days 2 and 9 hold 1 and 2
    // while days 3 and 10 hold 4, so reading the wrong day shows. The single match is the reverse,
    // taking 3 from day 5 and not 4 from day 6. Without a match the answer is the fixed code 2,
    // where a direction would keep yesterday's.
    const TCase cases[] = {
        {"no match gives peu nuageux", 31, {}, {}, 6, 2, 0.85},
        {"a single match reads its own sky", 31, {{5, 6}}, {{5, 3}, {6, 4}}, 6, 3, 0.87},
        {"two matches, both followed by 4", 31, {{2, 6}, {9, 6}}, {{2, 1}, {3, 4}, {9, 2}, {10, 4}}, 6, 4, 0.89},
        {"tie between 4 and 3 goes to 3", 31, {{2, 6}, {9, 6}}, {{3, 4}, {10, 3}}, 6, 3, 0.89},
        {"day 30 tallies the sky of day 31", 31, {{12, 6}, {30, 6}}, {{13, 4}, {31, 3}}, 6, 3, 0.89},
        {"slot 31 is never a matching day", 31, {{31, 6}}, {{31, 4}}, 6, 2, 0.85},
        // Direction 0 matches the empty slots among 1..30.
        {"direction 0, 31 records", 31, {}, {}, 0, 2, 0.85},
        {"direction 0, 29 records", 29, {}, {}, 0, 0, 0.87},
        {"direction 0, before any load", 0, {}, {}, 0, 0, 0.95},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TProgramState state = MonthWith(c.Records, c.Directions, c.Skies);
        EXPECT_EQ(PredictSky(state, c.Direction), c.Expected);
        EXPECT_EQ(state.SkyConfidence, c.Confidence);
    }
}

TEST(ConfidenceTest, DependsOnlyOnTheNumberOfMatchingDays) {
    struct TCase {
        std::int32_t Matches;
        double Direction;
        double Sky;
    };
    // The two scales stop at different points: the direction's at three matches, the sky's at
    // five. 15 is the most that odd days up to 29 can give.
    const TCase cases[] = {
        {0, 0.75, 0.85}, {1, 0.80, 0.87}, {2, 0.85, 0.89}, {3, 0.90, 0.91},
        {4, 0.90, 0.93}, {5, 0.90, 0.95}, {6, 0.90, 0.95}, {15, 0.90, 0.95},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Matches);
        // Matches on the odd days 1, 3, 5 ..., each followed by a day of direction 1.
        TDays directions;
        // Odd days keep a gap after each match, so no following day is a match itself: i = 0, 1, 2
        // gives days 1, 3, 5, and i = 14 gives 29.
        for (std::int32_t i = 0; i < c.Matches; ++i)
            directions.emplace_back(2 * i + 1, 4);
        TProgramState state = MonthWith(31, directions);
        state.YesterdayDirection = 4;
        PredictDirection(state);
        // Asks for direction 4 and not for the direction just predicted, so both confidences rest
        // on the same matching days.
        PredictSky(state, 4);
        EXPECT_EQ(state.DirectionConfidence, c.Direction);
        EXPECT_EQ(state.SkyConfidence, c.Sky);
    }
}

TEST(DayListTest, HoldsTheMatchingDaysInIncreasingOrder) {
    // The days are listed out of order to show that the result follows the slots. Day 31 also has
    // direction 4 but is left out: no slot follows it to vote.
    const TProgramState state = MonthWith(31, {{30, 4}, {3, 4}, {17, 4}, {31, 4}});
    const TDayList days = MatchingDirectionDays(state.MonthTable, 4);
    // Must hold before the entries are read: the three indexes below rely on this count.
    ASSERT_EQ(days.Count, 3);
    EXPECT_EQ(days[0], 3);
    EXPECT_EQ(days[1], 17);
    EXPECT_EQ(days[2], 30);
}

} // namespace
