#pragma once

#include <array>
#include <cstdint>

#include "data/CodeTables.h"
#include "data/ProgramState.h"

// The matching days of one step: slot numbers in increasing order.
struct TDayList {
    std::array<std::int32_t, kSlotCount> Days{};
    std::int32_t Count = 0; // m, the number of matching days

    // Days are added in increasing order; a list never holds more than the
    // 31 slots of the table.
    void Add(std::int32_t day);
    std::int32_t operator[](std::int32_t index) const;
};

// One counter for each code of the compass, 1..8, all 0 to begin with; the
// sky's codes are among them. A code outside 1..8 (the 0 of a slot without a
// record) has no counter and is not counted.
struct TCodeTally {
    std::array<std::int32_t, kCompassSize + 1> Counts{}; // index 0 unused

    void Add(std::int32_t code);
    std::int32_t Count(std::int32_t code) const;
};
static_assert(static_cast<std::int32_t>(TSkyState::Rows.size()) <= kCompassSize);

// The code with the highest count, the lowest code on a tie, 0 when nothing
// was counted.
std::int32_t MostFrequentCode(const TCodeTally& tally);

// The days 1..30 whose wind came from the given direction. Slot 31 never
// matches, so every matching day has a following day.
TDayList MatchingDirectionDays(const TMonthTable& table, std::int32_t direction);

// Today's wind direction from yesterday's; sets DirectionConfidence. The
// result is 0, in no table, when yesterday's direction was never chosen and
// at most one of the days 1..30 holds no record.
std::int32_t PredictDirection(TProgramState& state);

// Today's sky from the predicted direction; sets SkyConfidence.
std::int32_t PredictSky(TProgramState& state, std::int32_t direction);
