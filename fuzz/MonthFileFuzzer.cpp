// Arbitrary bytes as a month file, read into a state that already holds a
// month, then everything a user can do with what was read: the record viewer
// over every slot, and the chart and the forecast for each of yesterday's
// directions. Whatever the bytes, the only errors are the loader's 106 and
// the two floating-point errors, the table stays a run of records followed by
// empty slots, and no line shows an infinity or a NaN.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "data/Errors.h"
#include "data/MonthFileLoader.h"
#include "data/ProgramState.h"
#include "forecast/RandomSource.h"
#include "forecast/RunForecast.h"
#include "ui/RecordViewer.h"
#include "ui/TemperatureChart.h"

namespace {

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "month file fuzzer: %s\n", what.c_str());
    std::abort();
}

// A month of 31 records as an earlier load would leave it, so that a load
// that forgets to empty a slot shows up.
TProgramState HeldMonth() {
    TProgramState state;
    TMonthTable& table = state.MonthTable;
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        table.Day[slot] = slot;
        table.Aux1[slot] = 1000 + slot;
        table.Aux2[slot] = -slot;
        table.Aux3[slot] = 7;
        table.Aux4[slot] = 0.25 * slot;
        table.TempMax[slot] = 20.5 - slot;
        table.TempMin[slot] = 10.5 - slot;
        table.Rain[slot] = 0.1 * slot;
        table.DirCode[slot] = 1 + slot % 8;
        table.SpeedCode[slot] = 1 + slot % 4;
        table.SkyCode[slot] = 1 + (slot / 3) % 4;
        table.DirText[slot].Assign("xx");
        table.SpeedText[slot].Assign("yy");
        table.SkyText[slot].Assign("zz");
    }
    state.CurrentMonth = 3;
    state.YesterdaySky = 3;
    state.YesterdaySpeed = 2;
    state.RecordCursor = 5;
    return state;
}

// Hands the bytes over one at a time, so that every byte falls on the edge
// of a read: the table must not depend on how the file arrives.
class TTrickleByteSource final : public TByteSource {
public:
    explicit TTrickleByteSource(std::string_view bytes) : Bytes(bytes) {}
    std::size_t Read(char* buffer, std::size_t capacity) override {
        if (Bytes.empty() || capacity == 0)
            return 0;
        buffer[0] = Bytes.front();
        Bytes.remove_prefix(1);
        return 1;
    }

private:
    std::string_view Bytes;
};

class TNullCanvas final : public TCanvas {
public:
    void SetPenColour(TRgb) override {}
    void SetBrushColour(TRgb) override {}
    void Rectangle(int, int, int, int) override {}
    void TextOut(int, int, std::string_view) override {}
};

// The error code of a load, 0 when it succeeded.
int Load(TProgramState& state, TByteSource& source) {
    try {
        ReadMonthRecords(state, source);
        return 0;
    } catch (const TInOutError& error) {
        if (error.Code() != kErrorInvalidNumber)
            Fail("a load from memory raised I/O error " + std::to_string(error.Code()));
        return error.Code();
    } catch (const std::exception& error) {
        Fail(std::string("a load raised ") + error.what());
    }
}

bool SameBits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

bool SameSlot(const TMonthTable& a, const TMonthTable& b, int s) {
    return a.Day[s] == b.Day[s] && a.Aux1[s] == b.Aux1[s] && a.Aux2[s] == b.Aux2[s] && a.Aux3[s] == b.Aux3[s] &&
           SameBits(a.Aux4[s], b.Aux4[s]) && SameBits(a.TempMax[s], b.TempMax[s]) &&
           SameBits(a.TempMin[s], b.TempMin[s]) && SameBits(a.Rain[s], b.Rain[s]) && a.DirText[s] == b.DirText[s] &&
           a.SpeedText[s] == b.SpeedText[s] && a.SkyText[s] == b.SkyText[s] && a.DirCode[s] == b.DirCode[s] &&
           a.SpeedCode[s] == b.SpeedCode[s] && a.SkyCode[s] == b.SkyCode[s];
}

bool Pristine(const TMonthTable& t, int s) {
    return t.Day[s] == s && t.Aux1[s] == 0 && t.Aux2[s] == 0 && t.Aux3[s] == 0 && SameBits(t.Aux4[s], 0.0) &&
           SameBits(t.TempMax[s], 0.0) && SameBits(t.TempMin[s], 0.0) && SameBits(t.Rain[s], 0.0) &&
           t.DirText[s].Length == 0 && t.SpeedText[s].Length == 0 && t.SkyText[s].Length == 0 && t.DirCode[s] == 0 &&
           t.SpeedCode[s] == 0 && t.SkyCode[s] == 0;
}

// Slots 1..n-1 hold records with codes in range; slot n onwards hold none,
// and are empty but for the one slot whose record a bad number cut short.
void CheckTable(const TMonthTable& table, int errorCode) {
    int slot = 1;
    for (; slot <= kSlotCount; ++slot) {
        const std::int32_t dir = table.DirCode[slot];
        const std::int32_t speed = table.SpeedCode[slot];
        const std::int32_t sky = table.SkyCode[slot];
        if (dir == 0 && speed == 0 && sky == 0)
            break;
        if (dir < 1 || dir > 8 || speed < 1 || speed > 4 || sky < 1 || sky > 4)
            Fail("slot " + std::to_string(slot) + " holds codes out of range");
    }
    for (int empty = slot; empty <= kSlotCount; ++empty) {
        const bool cutShort = empty == slot && errorCode != 0;
        if (!cutShort && !Pristine(table, empty))
            Fail("slot " + std::to_string(empty) + " after the last record is not empty");
        if (cutShort && (table.DirCode[empty] != 0 || table.SpeedCode[empty] != 0 || table.SkyCode[empty] != 0))
            Fail("the record a bad number cut short had its codes converted");
    }
}

// No number on a line may read as an infinity or a NaN. The fixed texts of
// the lines hold neither word, and a code text, two bytes between a digit and
// a ":", cannot spell one.
void CheckLine(std::string_view line, const char* where) {
    std::string lower(line);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    if (lower.find("inf") != std::string::npos || lower.find("nan") != std::string::npos)
        Fail(std::string(where) + " shows an infinity or a NaN: " + std::string(line));
}

void ViewEverySlot(TProgramState state) {
    state.RecordCursor = 1;
    for (int press = 1; press <= kSlotCount + 1; ++press) {
        TRecordLines lines;
        try {
            lines = FormatNextRecord(state, ",");
        } catch (const std::exception& error) {
            Fail(std::string("the record viewer raised ") + error.what());
        }
        if (lines.Record.has_value() != (press <= kSlotCount))
            Fail("the record viewer shows a record line exactly for slots 1..31");
        if (lines.Record)
            CheckLine(*lines.Record, "a record line");
        CheckLine(lines.Choices, "a choices line");
    }
}

void ChartAndForecast(TProgramState& state) {
    TNullCanvas canvas;
    try {
        DrawTemperatureChart(state, canvas);
    } catch (const TFloatError& error) {
        if (error.Kind() != TFloatError::TKind::InvalidOperation)
            Fail("the chart raised an overflow");
    } catch (const std::exception& error) {
        Fail(std::string("the chart raised ") + error.what());
    }

    // The chart's error would end the window's handler; the forecast still
    // runs here, so that it meets the same data.
    for (std::int32_t yesterday = 0; yesterday <= 8; ++yesterday) {
        state.YesterdayDirection = yesterday;
        TSeededRandomSource random(20250301);
        try {
            const TForecastReport report = RunForecast(state, random, ",");
            const TForecastResult& result = report.Result;
            if (result.Direction < 0 || result.Direction > 8 || result.WindSpeed < 0 || result.WindSpeed > 4 ||
                result.Sky < 0 || result.Sky > 4)
                Fail("a forecast code out of range");
            for (const std::string& line : report.Lines)
                CheckLine(line, "a report line");
        } catch (const TFloatError&) {
            // Absurd temperatures: overflow or invalid operation, both shown
            // to the user as they are.
        } catch (const std::exception& error) {
            Fail(std::string("the forecast raised ") + error.what());
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const TProgramState held = HeldMonth();
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    TProgramState state = held;
    TMemoryByteSource memory(bytes);
    const int errorCode = Load(state, memory);
    CheckTable(state.MonthTable, errorCode);

    TProgramState trickled = held;
    TTrickleByteSource trickle(bytes);
    if (Load(trickled, trickle) != errorCode)
        Fail("the same bytes, handed over one at a time, gave another outcome");
    for (int slot = 1; slot <= kSlotCount; ++slot)
        if (!SameSlot(state.MonthTable, trickled.MonthTable, slot))
            Fail("the same bytes, handed over one at a time, gave another slot " + std::to_string(slot));

    ViewEverySlot(state);
    ChartAndForecast(state);
    return 0;
}
