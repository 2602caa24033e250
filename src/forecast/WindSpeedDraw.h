#pragma once

#include <cstdint>

#include "data/ProgramState.h"
#include "forecast/RandomSource.h"

// One candidate per day slot 1..31: the day's SpeedCode when its wind came
// from the predicted direction or a neighbour, 0 otherwise (no candidate).
struct TSpeedCandidates {
    TSlotColumn<std::int32_t> Speed;

    bool Any() const;
};

// The candidates for direction p. The neighbours are p - 1 and p + 1 kept
// within 1..8; the compass does not wrap, so 1 and 8 are not neighbours.
TSpeedCandidates SpeedCandidates(const TMonthTable& table, std::int32_t direction);

// Today's wind speed 1..4, drawn at random among the candidates: the source
// is reseeded, then u in [0, 1) is drawn until u * 31, rounded halves to
// even, names a candidate slot. Slots 31 and 0 (no slot) are each half as
// likely as the others. Returns 0, without drawing, when there is no
// candidate at all, since the draw could never end.
std::int32_t DrawWindSpeed(const TProgramState& state, std::int32_t direction, TRandomSource& random);
