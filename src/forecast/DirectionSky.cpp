#include "forecast/DirectionSky.h"

#include <stdexcept>

namespace {

// Confidence by the number of matching days m: rows 0, 1, 2, 3, 4 and "5 or
// more".
constexpr std::array<double, 6> kDirectionConfidence{0.75, 0.80, 0.85, 0.90, 0.90, 0.90};
constexpr std::array<double, 6> kSkyConfidence{0.85, 0.87, 0.89, 0.91, 0.93, 0.95};

double ConfidenceFor(const std::array<double, 6>& table, std::int32_t matches) {
    const auto row = static_cast<std::size_t>(matches < 5 ? matches : 5);
    return table[row];
}

// Two or more matches vote with the day after each match; a single match
// speaks for itself. The same rule serves the direction and the sky column.
template <typename TColumn> std::int32_t VoteOfFollowingDays(const TDayList& matches, const TColumn& codes) {
    TCodeTally tally;
    for (std::int32_t i = 0; i < matches.Count; ++i)
        tally.Add(codes[matches[i] + 1]);
    return MostFrequentCode(tally);
}

} // namespace

void TDayList::Add(std::int32_t day) {
    if (Count >= kSlotCount)
        throw std::out_of_range("a day list holds at most 31 days");
    Days[static_cast<std::size_t>(Count)] = day;
    ++Count;
}

std::int32_t TDayList::operator[](std::int32_t index) const {
    if (index < 0 || index >= Count)
        throw std::out_of_range("day list index outside the list");
    return Days[static_cast<std::size_t>(index)];
}

void TCodeTally::Add(std::int32_t code) {
    if (code >= 1 && code <= kCompassSize)
        ++Counts[static_cast<std::size_t>(code)];
}

std::int32_t TCodeTally::Count(std::int32_t code) const {
    return code >= 1 && code <= kCompassSize ? Counts[static_cast<std::size_t>(code)] : 0;
}

std::int32_t MostFrequentCode(const TCodeTally& tally) {
    std::int32_t best = 0;
    std::int32_t result = 0;
    for (std::int32_t code = 1; code <= kCompassSize; ++code) {
        // Strictly greater, so that the lowest code wins a tie.
        if (tally.Count(code) > best) {
            best = tally.Count(code);
            result = code;
        }
    }
    return result;
}

TDayList MatchingDirectionDays(const TMonthTable& table, std::int32_t direction) {
    TDayList days;
    for (std::int32_t day = 1; day < kSlotCount; ++day)
        if (table.DirCode[day] == direction)
            days.Add(day);
    return days;
}

std::int32_t PredictDirection(TProgramState& state) {
    const TMonthTable& table = state.MonthTable;
    const TDayList matches = MatchingDirectionDays(table, state.YesterdayDirection);
    state.DirectionConfidence = ConfidenceFor(kDirectionConfidence, matches.Count);
    if (matches.Count == 0)
        return state.YesterdayDirection;
    if (matches.Count == 1)
        return table.DirCode[matches[0]];
    return VoteOfFollowingDays(matches, table.DirCode);
}

std::int32_t PredictSky(TProgramState& state, std::int32_t direction) {
    const TMonthTable& table = state.MonthTable;
    const TDayList matches = MatchingDirectionDays(table, direction);
    state.SkyConfidence = ConfidenceFor(kSkyConfidence, matches.Count);
    if (matches.Count == 0)
        return 2; // "peu nuageux" when the month has no day like today
    if (matches.Count == 1)
        return table.SkyCode[matches[0]];
    return VoteOfFollowingDays(matches, table.SkyCode);
}
