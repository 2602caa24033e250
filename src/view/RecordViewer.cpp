#include "view/RecordViewer.h"

#include <cstdint>
#include <limits>

#include "data/FormatReal.h"
#include "data/TextEncoding.h"

namespace {

void AppendCode(std::string& line, std::int32_t code, const TShortText& text) {
    line += std::to_string(code);
    // The code as it was read, next to the number it was given: an unknown
    // code shows beside its 1. Bytes of 128 and above are Western 8-bit text.
    line += Windows1252ToUtf8(text.View());
}

std::string FormatRecord(const TMonthTable& table, int slot, std::string_view separator) {
    std::string line;
    line.reserve(96);
    line += std::to_string(table.Day[slot]);
    line += ':';
    line += std::to_string(table.Aux1[slot]);
    line += ':';
    line += std::to_string(table.Aux2[slot]);
    line += ':';
    line += std::to_string(table.Aux3[slot]);
    line += ':';
    line += FormatReal(table.Aux4[slot], separator);
    line += ':';
    line += FormatReal(table.TempMax[slot], separator);
    line += ':';
    line += FormatReal(table.TempMin[slot], separator);
    line += ':';
    AppendCode(line, table.DirCode[slot], table.DirText[slot]);
    line += ':';
    AppendCode(line, table.SpeedCode[slot], table.SpeedText[slot]);
    line += ':';
    AppendCode(line, table.SkyCode[slot], table.SkyText[slot]);
    line += ':';
    line += FormatReal(table.Rain[slot], separator);
    return line;
}

} // namespace

TRecordLines FormatNextRecord(TProgramState& state, std::string_view decimalSeparator) {
    TRecordLines lines;
    const std::int32_t cursor = state.RecordCursor;
    // Before the first load the cursor is 0, after the 31st press it is 32:
    // neither names a slot, so only the choices are shown.
    if (cursor >= 1 && cursor <= kSlotCount)
        lines.Record = FormatRecord(state.MonthTable, cursor, decimalSeparator);
    // The cursor only grows; stopping at the largest value keeps an absurd
    // number of presses from overflowing it.
    if (cursor < std::numeric_limits<std::int32_t>::max())
        state.RecordCursor = cursor + 1;

    lines.Choices = std::to_string(state.YesterdaySky);
    lines.Choices += ';';
    lines.Choices += std::to_string(state.YesterdayDirection);
    lines.Choices += ';';
    lines.Choices += std::to_string(state.YesterdaySpeed);
    return lines;
}
