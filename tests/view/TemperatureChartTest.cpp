/*
 * Checks the temperature chart by its drawing calls rather than by pixels. A recording canvas
 * keeps each text and each square together with the pen and brush in force when it was drawn, and
 * the tests compare those lists with expected ones. The chart writes its legend first, then goes
 * through slots 1 to 30, drawing a square for each slot that holds a record. The tests also pin
 * down the rounding, and which temperatures skip one square and which end the drawing.
 */
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/Errors.h"
#include "data/ProgramState.h"
#include "support/MonthFixture.h"
#include "view/TemperatureChart.h"

namespace {

// The colours for sky codes 1 to 4, in this order.
constexpr TRgb kYellow{255, 255, 0};
constexpr TRgb kLightBlue{128, 128, 255};
constexpr TRgb kBlue{0, 0, 255};
constexpr TRgb kBlack{0, 0, 0};

struct TText {
    int X;
    int Y;
    std::string Text;
    friend bool operator==(const TText&, const TText&) = default;
};

struct TSquare {
    int X1;
    int Y1;
    int X2;
    int Y2;
    TRgb Pen;
    TRgb Brush;
    friend bool operator==(const TSquare&, const TSquare&) = default;
};

// Lets a failed comparison print readable squares. The int{} makes the colour components print as
// numbers, since a byte-sized one would come out as a character. The brush is not printed, so two
// squares that differ only there look alike in the message.
std::ostream& operator<<(std::ostream& out, const TSquare& s) {
    return out << "(" << s.X1 << "," << s.Y1 << ")-(" << s.X2 << "," << s.Y2 << ") pen " << int{s.Pen.Red} << ","
               << int{s.Pen.Green} << "," << int{s.Pen.Blue};
}

// Records what the chart draws, with the pen and brush each square is drawn with.
class TRecordingCanvas final : public TCanvas {
public:
    // Counts each call, even one that sets the colour already in use, so the totals show how often
    // the chart switches colours.
    void SetPenColour(TRgb colour) override {
        Pen = colour;
        ++PenChanges;
    }
    void SetBrushColour(TRgb colour) override {
        Brush = colour;
        ++BrushChanges;
    }
    void Rectangle(int x1, int y1, int x2, int y2) override { Squares.push_back({x1, y1, x2, y2, Pen, Brush}); }
    void TextOut(int x, int y, std::string_view text) override {
        // A failure here is reported but does not stop the drawing, so the lists are still filled
        // for the later checks.
        EXPECT_TRUE(Squares.empty()) << "the legend comes before the squares";
        Texts.push_back({x, y, std::string(text)});
    }

    // The starting colour is none of the chart's four, so a square drawn before any colour was set
    // would not match an expected one.
    TRgb Pen{1, 2, 3};
    TRgb Brush{1, 2, 3};
    int PenChanges = 0;
    int BrushChanges = 0;
    std::vector<TText> Texts;
    std::vector<TSquare> Squares;
};

// The square of a day whose minimum temperature rounds to t.
TSquare SquareAt(int day, std::int64_t t, TRgb colour) {
    // Day 1 at t = 8 gives (502,308)-(507,313). Squares are 5 wide but only 2 apart, so
    // neighbouring days can overlap. The sum is made in 64 bits and then narrowed, so t must keep
    // both corners within an int.
    return {500 + 2 * day, static_cast<int>(300 + t), 505 + 2 * day, static_cast<int>(305 + t), colour, colour};
}

TEST(TemperatureChartTest, BeforeAnyLoadTheChartIsTheLegendAlone) {
    const TProgramState state;
    TRecordingCanvas canvas;
    DrawTemperatureChart(state, canvas);

    // The last text is split after \xB0 because "c" is a hexadecimal digit and would otherwise be
    // read as part of the escape.
    const std::vector<TText> legend{
        {400, 300, "jaune = soleil"},
        {400, 320, "bleu clair = peu nuageux"},
        {400, 340, "bleu fonce = couvert"},
        {400, 360, "noir = tres couvert"},
        {400, 380,
         "delta temp. = 1\xC2\xB0"
         "c => 1 pixel"},
    };
    EXPECT_EQ(canvas.Texts, legend);
    EXPECT_TRUE(canvas.Squares.empty());
    // Each of the 30 days goes through the four sky colours; black is left.
    EXPECT_EQ(canvas.PenChanges, 120);
    EXPECT_EQ(canvas.BrushChanges, 120);
    EXPECT_EQ(canvas.Pen, kBlack);
    EXPECT_EQ(canvas.Brush, kBlack);
}

TEST(TemperatureChartTest, ASunnyMonthGivesThirtyYellowSquaresFollowingTheMinimumTemperatures) {
    TProgramState state;
    for (int day = 1; day <= 31; ++day)
        SetRecord(state.MonthTable, day, {.Sky = 1, .TempMin = day - 10.0});
    TRecordingCanvas canvas;
    DrawTemperatureChart(state, canvas);

    // Temperatures run from -9 on day 1 to 20 on day 30, so the squares start above y = 300 and
    // move down as it gets warmer.
    std::vector<TSquare> expected;
    for (int day = 1; day <= 30; ++day) // slot 31 is never drawn
        expected.push_back(SquareAt(day, day - 10, kYellow));
    EXPECT_EQ(canvas.Squares, expected);
    EXPECT_EQ(canvas.Pen, kBlack);
}

TEST(TemperatureChartTest, EachDayInItsSkyColourAndASlotWithoutRecordLeftOut) {
    TProgramState state;
    // The codes go down while the days go up, so a colour taken from the day's position instead of
    // its record would show.
    SetRecord(state.MonthTable, 1, {.Sky = 4, .TempMin = 1.0});
    SetRecord(state.MonthTable, 2, {.Sky = 3, .TempMin = 2.0});
    SetRecord(state.MonthTable, 3, {.Sky = 2, .TempMin = 3.0});
    SetRecord(state.MonthTable, 5, {.Sky = 1, .TempMin = 5.0});
    // Slot 4 holds no record: its absurd temperature is never rounded.
    state.MonthTable.TempMin[4] = 1E300;
    TRecordingCanvas canvas;
    DrawTemperatureChart(state, canvas);

    EXPECT_EQ(canvas.Squares, (std::vector<TSquare>{SquareAt(1, 1, kBlack), SquareAt(2, 2, kBlue),
                                                    SquareAt(3, 3, kLightBlue), SquareAt(5, 5, kYellow)}));
}

TEST(TemperatureChartTest, TemperaturesRoundHalvesToEven) {
    struct TCase {
        double TempMin;
        int Expected;
    };
    // Halves in both directions and on both sides of zero. Adding a half and rounding down would
    // give 7 for 6.5 and -1 for -1.5, so those two cases tell the rules apart.
    const TCase cases[] = {{7.5, 8}, {6.5, 6}, {-0.5, 0}, {-1.5, -2}, {2.4999, 2}, {-7.6, -8}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.TempMin);
        TProgramState state;
        SetRecord(state.MonthTable, 12, {.Sky = 3, .TempMin = c.TempMin});
        TRecordingCanvas canvas;
        DrawTemperatureChart(state, canvas);
        EXPECT_EQ(canvas.Squares, std::vector<TSquare>{SquareAt(12, c.Expected, kBlue)});
    }
}

TEST(TemperatureChartTest, ATemperatureBeyondSixtyFourBitsStopsTheChartAtItsDay) {
    TProgramState state;
    FillRecords(state.MonthTable, 30, {.Sky = 1, .TempMin = 4.0});
    // The lower limit of a 64-bit integer is about -9.22E18, so this value cannot be rounded into
    // one.
    state.MonthTable.TempMin[5] = -1E19;
    TRecordingCanvas canvas;
    try {
        DrawTemperatureChart(state, canvas);
        FAIL() << "no error";
    } catch (const TFloatError& error) {
        EXPECT_EQ(error.Kind(), TFloatError::TKind::InvalidOperation);
    }
    // What was drawn before the error stays on the canvas: the whole legend and the days ahead of
    // the failing one. Nothing is drawn after it.
    EXPECT_EQ(canvas.Texts.size(), 5u);
    EXPECT_EQ(canvas.Squares.size(), 4u); // days 1 to 4
}

TEST(TemperatureChartTest, ASquareOutsideTheDrawingCoordinatesIsLeftOut) {
    // Held in 64 bits so that the limits can be passed by a few units without overflow; a double
    // holds these values exactly.
    constexpr std::int64_t kIntMax = std::numeric_limits<int>::max();
    constexpr std::int64_t kIntMin = std::numeric_limits<int>::min();
    struct TCase {
        const char* Name;
        double TempMin;
        bool Drawn;
    };
    // The near corner is 300 + t and the far one 305 + t. With t = kIntMin - 300 the near corner
    // is exactly kIntMin and is drawn; one lower does not fit. With t = kIntMax - 305 the far
    // corner is exactly kIntMax; one higher does not fit. The last two cases still round within 64
    // bits, so they skip the square without an error.
    const TCase cases[] = {
        {"lowest corner still an int", static_cast<double>(kIntMin - 300), true},
        {"top beyond int", static_cast<double>(kIntMin - 301), false},
        {"far corner still an int", static_cast<double>(kIntMax - 305), true},
        {"far corner beyond int", static_cast<double>(kIntMax - 304), false},
        {"far beyond, within 64 bits", 4E18, false},
        {"far below, within 64 bits", -9.2E18, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TProgramState state;
        SetRecord(state.MonthTable, 1, {.Sky = 1, .TempMin = c.TempMin});
        SetRecord(state.MonthTable, 2, {.Sky = 2, .TempMin = 0.0});
        TRecordingCanvas canvas;
        DrawTemperatureChart(state, canvas);
        // An ASSERT, because front() and back() below need a square to look at.
        ASSERT_EQ(canvas.Squares.size(), c.Drawn ? 2u : 1u);
        if (c.Drawn) {
            EXPECT_EQ(canvas.Squares.front(), SquareAt(1, static_cast<std::int64_t>(c.TempMin), kYellow));
        }
        EXPECT_EQ(canvas.Squares.back(), SquareAt(2, 0, kLightBlue)); // the next day still drawn
    }
}

} // namespace
