#include "view/TemperatureChart.h"

#include <array>
#include <cstdint>
#include <limits>
#include <utility>

#include "data/Rounding.h"

namespace {

constexpr int kLegendLeft = 400;

constexpr std::array<std::pair<int, std::string_view>, 5> kLegend{{
    {300, "jaune = soleil"},
    {320, "bleu clair = peu nuageux"},
    {340, "bleu fonce = couvert"},
    {360, "noir = tres couvert"},
    {380, "delta temp. = 1°c => 1 pixel"},
}};

// Slot 31 is never drawn: the chart covers days 1 to 30.
constexpr int kChartDays = 30;
constexpr int kSkyStates = static_cast<int>(TSkyState::ChartColours.size());

// A square is 5 pixels wide and high, its top-left corner at (500 + 2d, 300 + t).
constexpr std::int64_t kSquareLeft = 500;
constexpr std::int64_t kSquareTop = 300;
constexpr std::int64_t kSquareSize = 5;

// The rounded temperatures whose square has both corners within int.
constexpr std::int64_t kLowestRounded = std::int64_t{std::numeric_limits<int>::min()} - kSquareTop;
constexpr std::int64_t kHighestRounded = std::int64_t{std::numeric_limits<int>::max()} - kSquareTop - kSquareSize;

} // namespace

void DrawTemperatureChart(const TProgramState& state, TCanvas& canvas) {
    for (const auto& [top, text] : kLegend)
        canvas.TextOut(kLegendLeft, top, text);

    const TMonthTable& table = state.MonthTable;
    for (int day = 1; day <= kChartDays; ++day) {
        for (int sky = 1; sky <= kSkyStates; ++sky) {
            const TRgb colour = TSkyState::ChartColours[static_cast<std::size_t>(sky - 1)];
            canvas.SetPenColour(colour);
            canvas.SetBrushColour(colour);
            if (table.SkyCode[day] != sky)
                continue;
            // Only a drawn day is rounded, so a slot without a record never
            // fails, whatever it holds. Rounding raises the invalid-operation
            // error beyond the 64-bit range; the caller sees it before the report.
            const std::int64_t t = RoundHalfEven(table.TempMin[day]);
            // A square whose corners do not fit the drawing coordinates lies
            // far outside any window; it is left out rather than wrapped round.
            if (t < kLowestRounded || t > kHighestRounded)
                continue;
            const std::int64_t left = kSquareLeft + 2 * day;
            const std::int64_t top = kSquareTop + t;
            canvas.Rectangle(static_cast<int>(left), static_cast<int>(top), static_cast<int>(left + kSquareSize),
                             static_cast<int>(top + kSquareSize));
        }
    }
    // The pen and brush stay black, the colour of the last sky state.
}
