#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "data/ProgramState.h"
#include "forecast/RandomSource.h"
#include "view/TemperatureChart.h"

// What the window's menus and three buttons do, once, for the window and for
// previsions-cli alike: each presents the results its own way (text boxes
// and a chart layer, or lines on a stream).

// Where a button's lines go: a text box of the window, or a stream.
class TTextLines {
public:
    virtual ~TTextLines() = default;
    // Appends one line of UTF-8 text.
    virtual void Add(std::string_view line) = 0;
    virtual void Clear() = 0;
};

// A canvas that keeps nothing, for callers that show no chart: the chart is
// still drawn on it, since that is where an absurd minimum temperature fails.
class TNullCanvas final : public TCanvas {
public:
    void SetPenColour(TRgb) override {}
    void SetBrushColour(TRgb) override {}
    void Rectangle(int, int, int, int) override {}
    void TextOut(int, int, std::string_view) override {}
};

// One menu of the menu bar: its items store the numbers 1..Count in one
// member of the program state.
struct TMenuChoice {
    std::string_view ActionName; // the command line's name of the choice
    std::string_view MenuTitle;  // UTF-8, as the menu bar shows it
    std::int32_t TProgramState::*Member;
    std::int32_t Count;
    // The item's caption, and the other name a number goes by: the code in
    // the month files, or the month's file name.
    std::string_view (*Caption)(std::int32_t number);
    std::string_view (*FileName)(std::int32_t number);
};

// The four menus in the order of the menu bar: sky, direction, speed, month.
std::span<const TMenuChoice> MenuChoices();

// A menu item: stores its number in its menu's member.
void ChooseMenuItem(TProgramState& state, const TMenuChoice& choice, std::int32_t number);

// "contact base de donnée": reads the current month's file from `directory`
// (empty: the working directory). Raises TInOutError as the load does.
void PressLoad(TProgramState& state, const std::string& directory = {});

// "visualisation données pour la prévision": the record at the cursor (when
// the cursor names a slot) and yesterday's choices, added to `lines`.
void PressNext(TProgramState& state, std::string_view decimalSeparator, TTextLines& lines);

// "Prévision du jour": the chart on `canvas` first, then `lines` cleared and
// given the six lines of the report. A chart that fails stops the press
// before anything of the report is written.
void PressForecast(TProgramState& state, TCanvas& canvas, TRandomSource& random, std::string_view decimalSeparator,
                   TTextLines& lines);
