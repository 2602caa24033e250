/*
 * Draws a wind speed by rejection: the month's slots are filtered by direction, then random slots
 * are tried until one holds a speed. A speed held by more slots is therefore likelier.
 */
#include "forecast/WindSpeedDraw.h"

#include <algorithm>

#include "data/CodeTables.h"
#include "data/Rounding.h"

bool TSpeedCandidates::Any() const {
    for (std::int32_t slot = 1; slot <= kSlotCount; ++slot)
        if (Speed[slot] != 0)
            return true;
    return false;
}

TSpeedCandidates SpeedCandidates(const TMonthTable& table, std::int32_t direction) {
    // At either end the clamped neighbour is the direction itself: for 1, lower is 1 and upper is
    // 2.
    const std::int32_t lower = std::max(direction - 1, 1);
    const std::int32_t upper = std::min(direction + 1, kCompassSize);
    TSpeedCandidates candidates;
    // Slot 31 takes part here, unlike in the direction and sky votes.
    for (std::int32_t day = 1; day <= kSlotCount; ++day) {
        const std::int32_t code = table.DirCode[day];
        if (code == direction || code == lower || code == upper)
            candidates.Speed[day] = table.SpeedCode[day];
    }
    return candidates;
}

std::int32_t DrawWindSpeed(const TProgramState& state, std::int32_t direction, TRandomSource& random) {
    const TSpeedCandidates candidates = SpeedCandidates(state.MonthTable, direction);
    // Done before the test below, so the source is reseeded even when 0 is returned.
    random.Reseed();
    if (!candidates.Any())
        return 0;
    for (;;) {
        // u < 1, so u * 31 < 31 and k lies in 0..31; k = 0 names no slot.
        const auto k = static_cast<std::int32_t>(RoundHalfEven(random.NextUniform() * 31.0));
        if (k >= 1 && k <= kSlotCount && candidates.Speed[k] != 0)
            return candidates.Speed[k];
    }
}
