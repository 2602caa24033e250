#pragma once

#include <string_view>

#include "data/CodeTables.h"
#include "data/ProgramState.h"

// The drawing surface the chart paints on, in client-area pixels (x to the
// right, y downwards). The window implements it on its chart layer; tests
// record the calls.
class TCanvas {
public:
    virtual ~TCanvas() = default;
    virtual void SetPenColour(TRgb colour) = 0;
    virtual void SetBrushColour(TRgb colour) = 0;
    // Outlined with the pen, filled with the brush, from (x1, y1) to (x2, y2)
    // with the far edges excluded.
    virtual void Rectangle(int x1, int y1, int x2, int y2) = 0;
    // A line of UTF-8 text with its top-left corner at (x, y), in the
    // window's text colour on the window's background.
    virtual void TextOut(int x, int y, std::string_view text) = 0;
};

// The legend and, for days 1 to 30, a 5 x 5 square in the day's sky colour
// at (500 + 2d, 300 + t), t being TempMin rounded halves to even. A TempMin
// beyond the 64-bit range raises the invalid-operation TFloatError at that day.
void DrawTemperatureChart(const TProgramState& state, TCanvas& canvas);
