/*
 * Drives the actions behind the buttons and the menu without a window. The text box is replaced by
 * a recorder, the canvas by one that draws nothing and the random numbers by a script, so the
 * tests can check which lines are written, in what order, and what remains when the chart throws.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/Errors.h"
#include "support/ScriptedRandomSource.h"
#include "view/FormActions.h"

namespace {

// What a text box would hold: "clear" is recorded as a line of its own.
class TRecordedLines final : public TTextLines {
public:
    void Add(std::string_view line) override { Lines.emplace_back(line); }
    void Clear() override { Lines.emplace_back("<clear>"); }

    std::vector<std::string> Lines;
};

TEST(FormActionsTest, ForecastClearsThenWritesTheSixLines) {
    TProgramState state;
    TRecordedLines lines;
    lines.Add("earlier");
    TNullCanvas canvas;
    TScriptedRandomSource random({0.5});
    PressForecast(state, canvas, random, ",", lines);
    // The recorder keeps what stood before a clear, so the count is "earlier", the clear and six
    // report lines: 8. The report fills indices 2 to 7.
    ASSERT_EQ(lines.Lines.size(), 8u);
    EXPECT_EQ(lines.Lines[1], "<clear>");
    EXPECT_EQ(lines.Lines[5], "suivant");
}

TEST(FormActionsTest, AChartThatFailsStopsTheForecastBeforeTheReport) {
    TProgramState state;
    // A slot with sky code 0 counts as empty and its temperature is not rounded, so without this
    // code nothing would throw.
    state.MonthTable.SkyCode[1] = 1;
    state.MonthTable.TempMin[1] = 1e300; // beyond the 64-bit range of the chart's rounding
    TRecordedLines lines;
    lines.Add("earlier");
    TNullCanvas canvas;
    TScriptedRandomSource random({0.5});
    EXPECT_THROW(PressForecast(state, canvas, random, ",", lines), TFloatError);
    EXPECT_EQ(lines.Lines, std::vector<std::string>{"earlier"});
}

TEST(FormActionsTest, NextAddsTheRecordOnlyWhenTheCursorNamesASlot) {
    TProgramState state;
    TRecordedLines lines;
    PressNext(state, ",", lines); // cursor 0: before any load
    EXPECT_EQ(lines.Lines, std::vector<std::string>{"0;0;0"});
    state.RecordCursor = 1;
    ChooseMenuItem(state, MenuChoices()[0], 4);
    PressNext(state, ",", lines);
    EXPECT_EQ(lines.Lines, (std::vector<std::string>{"0;0;0", "0:0:0:0:0:0:0:0:0:0:0", "4;0;0"}));
}

} // namespace
