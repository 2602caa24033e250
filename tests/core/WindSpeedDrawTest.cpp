#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "forecast/WindSpeedDraw.h"
#include "support/MonthFixture.h"
#include "support/ScriptedRandomSource.h"

namespace {

using TSlots = std::vector<std::pair<std::int32_t, std::int32_t>>; // day, speed

// A month whose only records are the listed days, all of direction 5.
TProgramState MonthOfSpeeds(const TSlots& speeds) {
    TProgramState state;
    for (const auto& [day, speed] : speeds)
        SetRecord(state.MonthTable, day, {5, speed, 1});
    return state;
}

TEST(SpeedCandidatesTest, AreTheDaysOfTheDirectionAndItsNeighboursWithoutWrapAround) {
    // Days 1..8 blow from directions 1..8, day 31 from 8; days 9..30 hold no
    // record (direction 0, speed 0).
    TProgramState state;
    for (std::int32_t day = 1; day <= 8; ++day)
        SetRecord(state.MonthTable, day, {day, (day - 1) % 4 + 1, 1});
    SetRecord(state.MonthTable, 31, {8, 4, 1});

    struct TCase {
        const char* Name;
        std::int32_t Direction;
        std::set<std::int32_t> Slots;
    };
    const TCase cases[] = {
        {"4 takes 3, 4 and 5", 4, {3, 4, 5}},
        {"1 takes 1 and 2, not 8", 1, {1, 2}},
        {"8 takes 7 and 8, not 1, slot 31 included", 8, {7, 8, 31}},
        {"7 takes 6, 7 and 8", 7, {6, 7, 8, 31}},
        {"0 takes direction 1; empty slots have no speed", 0, {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TSpeedCandidates candidates = SpeedCandidates(state.MonthTable, c.Direction);
        for (std::int32_t slot = 1; slot <= kSlotCount; ++slot) {
            SCOPED_TRACE(slot);
            const std::int32_t expected = c.Slots.count(slot) != 0 ? state.MonthTable.SpeedCode[slot] : 0;
            EXPECT_EQ(candidates.Speed[slot], expected);
        }
    }
}

TEST(DrawWindSpeedTest, RoundsHalvesToEvenAndDrawsAgainUntilACandidate) {
    struct TCase {
        const char* Name;
        TSlots Speeds;
        std::vector<double> U;
        std::int32_t Expected;
    };
    const TCase cases[] = {
        {"14.5 rounds to 14", {{14, 1}, {15, 2}}, {14.5 / 31}, 1},
        {"30.5 rounds to 30", {{30, 1}, {31, 2}}, {30.5 / 31}, 1},
        {"15.5 rounds to 16", {{15, 1}, {16, 2}}, {15.5 / 31}, 2},
        {"0.5 rounds to 0, which names no slot", {{1, 3}}, {0.5 / 31, 1.0 / 31}, 3},
        {"misses draw again", {{31, 4}}, {0.0, 0.5, 0.99}, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TScriptedRandomSource random(c.U);
        EXPECT_EQ(DrawWindSpeed(MonthOfSpeeds(c.Speeds), 5, random), c.Expected);
        EXPECT_TRUE(random.Exhausted()); // the draw stopped at the last value, not before
    }
}

TEST(DrawWindSpeedTest, ReseedsBeforeEveryDraw) {
    const TProgramState state = MonthOfSpeeds({{10, 2}});
    TScriptedRandomSource random{10.0 / 31, 10.0 / 31};
    EXPECT_EQ(DrawWindSpeed(state, 5, random), 2);
    EXPECT_EQ(DrawWindSpeed(state, 5, random), 2);
    EXPECT_EQ(random.ReseedCount, 2);
    EXPECT_EQ(random.DrawsBeforeReseed, 0);
}

TEST(DrawWindSpeedTest, EndsAtOnceWithoutACandidate) {
    TProgramState beforeAnyLoad;
    TProgramState onlySouth;
    FillRecords(onlySouth.MonthTable, 31, {8, 3, 1});
    struct TCase {
        const char* Name;
        const TProgramState& State;
        std::int32_t Direction;
    };
    const TCase cases[] = {
        {"before any load", beforeAnyLoad, 4},
        {"no day within one step", onlySouth, 6},
        {"the compass does not wrap", onlySouth, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TScriptedRandomSource random; // no values: any draw would throw
        EXPECT_EQ(DrawWindSpeed(c.State, c.Direction, random), 0);
        EXPECT_EQ(random.DrawCount(), 0u);
    }
}

TEST(DrawWindSpeedTest, SingleCandidateIsAlwaysDrawn) {
    // Slot 31, the least likely slot, with the window's own source.
    const TProgramState state = MonthOfSpeeds({{31, 3}});
    TClockRandomSource random;
    for (int run = 0; run < 200; ++run)
        ASSERT_EQ(DrawWindSpeed(state, 5, random), 3);
}

TEST(DrawWindSpeedTest, SlotThirtyOneIsDrawnHalfAsOften) {
    // An even grid of u over [0, 1): each of slots 1..30 owns 20 of its 620
    // points, slot 31 only the 10 at the top (u * 31 from 30.5) and no slot
    // the 10 at the bottom. Every point that names a candidate ends a draw.
    std::vector<double> grid;
    for (int i = 0; i < 620; ++i)
        grid.push_back((i + 0.5) / 620);
    TScriptedRandomSource random(grid);
    const TProgramState state = MonthOfSpeeds({{1, 3}, {30, 1}, {31, 2}});

    std::map<std::int32_t, int> drawn;
    while (!random.Exhausted())
        ++drawn[DrawWindSpeed(state, 5, random)];
    EXPECT_EQ(drawn, (std::map<std::int32_t, int>{{1, 20}, {2, 10}, {3, 20}}));
}

} // namespace
