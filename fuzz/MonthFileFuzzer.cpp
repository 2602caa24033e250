// Arbitrary bytes as a month file, read into a state that already holds a
// month, then everything a user can do with what was read: the record viewer
// over every slot, and the chart and the forecast for each of yesterday's
// directions. Whatever the bytes, the only errors are the loader's 106 and
// the two floating-point errors, the table stays a run of records followed by
// empty slots, blanks after the end start no record, and every number on a
// line is written as a number (never an infinity or a NaN). A month that
// loads also goes through the bilan, which gives finite scores or leaves the
// month out with a floating-point error.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bilan/Verification.h"
#include "data/Errors.h"
#include "data/MonthFileLoader.h"
#include "data/ProgramState.h"
#include "forecast/AnalogueArchive.h"
#include "forecast/RandomSource.h"
#include "forecast/RunForecast.h"
#include "support/MonthFiles.h"
#include "view/FormActions.h"
#include "view/RecordViewer.h"
#include "view/TemperatureChart.h"

namespace {

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "month file fuzzer: %s\n", what.c_str());
    std::abort();
}

// A month as an earlier load would leave it: 31 records, or (`shorter`) 20
// records with other values. Loading the same bytes over either must give
// the same table, so that a load that keeps anything of the month before
// shows up.
TProgramState HeldMonth(bool shorter) {
    TProgramState state;
    TMonthTable& table = state.MonthTable;
    const int records = shorter ? 20 : kSlotCount;
    const int shift = shorter ? 3 : 0;
    for (int slot = 1; slot <= records; ++slot) {
        table.Day[slot] = slot + shift;
        table.Aux1[slot] = 1000 + slot;
        table.Aux2[slot] = -slot;
        table.Aux3[slot] = 7 + shift;
        table.Aux4[slot] = 0.25 * slot;
        table.TempMax[slot] = 20.5 - slot + shift;
        table.TempMin[slot] = 10.5 - slot - shift;
        table.Rain[slot] = 0.1 * slot;
        table.DirCode[slot] = 1 + (slot + shift) % 8;
        table.SpeedCode[slot] = 1 + (slot + shift) % 4;
        table.SkyCode[slot] = 1 + (slot / 3 + shift) % 4;
        table.DirText[slot].Assign(shorter ? "ab" : "xx");
        table.SpeedText[slot].Assign(shorter ? "cd" : "yy");
        table.SkyText[slot].Assign(shorter ? "ef" : "zz");
    }
    state.CurrentMonth = 3;
    state.YesterdaySky = 3;
    state.YesterdaySpeed = 2;
    state.RecordCursor = 5;
    return state;
}

// The error code of a load, 0 when it succeeded.
int Load(TProgramState& state, TByteSource& source) {
    int code = 0;
    try {
        code = ReadErrorCode(state, source);
    } catch (const std::exception& error) {
        Fail(std::string("a load raised ") + error.what());
    }
    if (code != 0 && code != kErrorInvalidNumber)
        Fail("a load from memory raised I/O error " + std::to_string(code));
    return code;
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

bool IsDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

bool IsIntegerText(std::string_view text) {
    if (!text.empty() && text.front() == '-')
        text.remove_prefix(1);
    return IsDigits(text);
}

// A real as the lines show it under a "," separator: -?d+(,d+)?(E-?d+)?.
// An infinity or a NaN, in whatever spelling, is not one.
bool IsRealText(std::string_view text) {
    if (!text.empty() && text.front() == '-')
        text.remove_prefix(1);
    const std::size_t e = text.find('E');
    if (e != std::string_view::npos && !IsIntegerText(text.substr(e + 1)))
        return false;
    const std::string_view mantissa = text.substr(0, e);
    const std::size_t comma = mantissa.find(',');
    return IsDigits(mantissa.substr(0, comma)) &&
           (comma == std::string_view::npos || IsDigits(mantissa.substr(comma + 1)));
}

void ExpectReal(std::string_view text, std::string_view line) {
    if (!IsRealText(text))
        Fail("\"" + std::string(text) + "\" is not a number, in the line: " + std::string(line));
}

// The pieces of `line` between its fixed labels, the first label at its
// start. None of the numbers holds a ":", so each label is found as it is.
std::vector<std::string_view> Pieces(std::string_view line, std::initializer_list<std::string_view> labels) {
    std::vector<std::string_view> pieces;
    std::size_t at = 0;
    bool first = true;
    for (const std::string_view label : labels) {
        const std::size_t found = line.find(label, at);
        if (found == std::string_view::npos || (first && found != 0))
            Fail("a line without its label \"" + std::string(label) + "\": " + std::string(line));
        if (!first)
            pieces.push_back(line.substr(at, found - at));
        at = found + label.size();
        first = false;
    }
    pieces.push_back(line.substr(at));
    return pieces;
}

// Day:Aux1:Aux2:Aux3:Aux4:TempMax:TempMin:codes...:Rain. The four integers
// and three reals come first and hold no ":"; the rain comes after the last
// one, whatever the code texts hold.
void CheckRecordLine(std::string_view line) {
    std::string_view rest = line;
    for (int field = 0; field < 7; ++field) {
        const std::size_t colon = rest.find(':');
        if (colon == std::string_view::npos)
            Fail("a record line with too few fields: " + std::string(line));
        const std::string_view text = rest.substr(0, colon);
        if (field < 4 ? !IsIntegerText(text) : !IsRealText(text))
            Fail("\"" + std::string(text) + "\" is not a number, in the record line: " + std::string(line));
        rest.remove_prefix(colon + 1);
    }
    ExpectReal(line.substr(line.rfind(':') + 1), line);
}

void CheckChoicesLine(std::string_view line) {
    const auto pieces = Pieces(line, {"", ";", ";"});
    for (const std::string_view piece : pieces)
        if (!IsIntegerText(piece))
            Fail("a choices line that is not three integers: " + std::string(line));
}

void CheckReport(const std::array<std::string, kReportLineCount>& lines) {
    ExpectReal(Pieces(lines[0], {"direction du vent : ", " :=: confiance "}).back(), lines[0]);
    ExpectReal(Pieces(lines[2], {"Etat du ciel : ", " :=: confiance "}).back(), lines[2]);
    for (const std::string_view piece : Pieces(lines[4], {"T° min(c) ", ": T° max(c) "}))
        ExpectReal(piece, lines[4]);
    for (const std::string_view piece :
         Pieces(lines[5], {"Moyennes mensuelles : t° min(c) ", ": t° max(c) ", ": pluie(mm hauteur) "}))
        ExpectReal(piece, lines[5]);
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
            CheckRecordLine(*lines.Record);
        CheckChoicesLine(lines.Choices);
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
    // runs here, so that it meets the same data. Absurd temperatures give an
    // overflow or an invalid operation, both shown to the user as they are.
    try {
        ForecastFromEveryYesterday(state, 20250301, [](const TForecastReport& report) {
            const TForecastResult& result = report.Result;
            if (result.Direction < 0 || result.Direction > 8 || result.WindSpeed < 0 || result.WindSpeed > 4 ||
                result.Sky < 0 || result.Sky > 4)
                Fail("a forecast code out of range");
            CheckReport(report.Lines);
        });
    } catch (const std::exception& error) {
        Fail(std::string("the forecast raised ") + error.what());
    }
}

bool IsFloatErrorText(const std::string& text) {
    return text == ErrorBoxText(FloatErrorMessage(TFloatError::TKind::Overflow)) ||
           text == ErrorBoxText(FloatErrorMessage(TFloatError::TKind::InvalidOperation));
}

void CheckFinite(const std::optional<double>& value, const TScoreRow& row, const char* what) {
    if (value && !std::isfinite(*value))
        Fail(std::string("the bilan's ") + what + " of " + row.Score + " is not finite");
}

// The bilan's steps on the month as it loaded: its n - 1 forecasts replayed
// with every method and scored, bootstrap included. The month either counts,
// every score a finite number or empty, or is left out with a
// floating-point error; the scores themselves may only overflow.
void Bilan(const TProgramState& loaded) {
    static const TMethodList methods = StandardMethods();
    const int records = RecordCount(loaded.MonthTable);
    TVerificationMonth month;
    month.Table = &loaded.MonthTable;
    month.RecordCount = records;
    month.Month = 3;
    month.Year = 2025;
    TScoreTable scores;
    try {
        scores = Verify({month}, methods, {});
    } catch (const TFloatError&) {
        return;
    } catch (const std::exception& error) {
        Fail(std::string("the bilan raised ") + error.what());
    }
    if (!scores.LeftOut.empty()) {
        if (!IsFloatErrorText(scores.LeftOut.front().Error))
            Fail("the bilan left the month out for " + scores.LeftOut.front().Error);
        return;
    }
    const std::int64_t forecasts = records > 1 ? records - 1 : 0;
    if (scores.Groups.front().Forecasts != forecasts)
        Fail("the bilan counted " + std::to_string(scores.Groups.front().Forecasts) + " forecasts for " +
             std::to_string(records) + " records");
    for (const TScoreRow& row : scores.Rows) {
        CheckFinite(row.Value, row, "value");
        CheckFinite(row.Low, row, "interval");
        CheckFinite(row.High, row, "interval");
        if (row.Low.has_value() != row.High.has_value() || (row.Low && *row.Low > *row.High))
            Fail("the bilan's interval of " + row.Score + " is not an interval");
    }
}

// The forecast by analogues on the month as it loaded, laid down as March
// 2024 and March 2025, so that every evening of the second has candidates
// in both years: each forecast finite, its probabilities summing to 1, its
// interval ordered, its analogues all followed by a day not after the
// evening. An archive may refuse the days only for a value that is not
// finite or beyond 1e6.
void Analogues(const TProgramState& loaded) {
    const TMonthTable& table = loaded.MonthTable;
    const int records = RecordCount(table);
    std::vector<TArchiveDay> days;
    for (const int year : {2024, 2025})
        for (int slot = 1; slot <= records; ++slot)
            days.push_back(ArchiveDayOf(table, slot, {year, 3, slot}));
    const bool plausible = std::all_of(days.begin(), days.end(), IsPlausibleDay);
    TDayArchive archive;
    try {
        archive = TDayArchive(std::move(days));
    } catch (const std::invalid_argument& error) {
        if (plausible)
            Fail(std::string("the analogues' archive refused plausible days: ") + error.what());
        return;
    }
    if (!plausible)
        Fail("the analogues' archive took a value beyond 1e6");
    const auto sum = [](const auto& probabilities) {
        double total = 0.0;
        for (const double p : probabilities)
            total += p;
        return total;
    };
    for (int evening = records; evening < archive.Size(); ++evening) {
        const TAnalogueForecast forecast = ForecastByAnalogues(archive, evening);
        for (const TValueInterval* value : {&forecast.TempMin, &forecast.TempMax})
            if (!std::isfinite(value->Value) || !std::isfinite(value->Low) || !std::isfinite(value->High) ||
                value->Low > value->High)
                Fail("the analogues forecast a temperature that is not finite or an interval upside down");
        for (const double total : {sum(forecast.Direction), sum(forecast.Speed), sum(forecast.Sky)})
            if (!(std::fabs(total - 1.0) <= 1e-9))
                Fail("the analogues' probabilities do not sum to 1");
        if (!(forecast.RainProbability >= 0.0 && forecast.RainProbability <= 1.0))
            Fail("the analogues' probability of rain is outside 0..1");
        for (const TAnalogue& analogue : forecast.Analogues)
            if (analogue.Index + 1 > evening)
                Fail("the analogues read a day after the evening");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const TProgramState held = HeldMonth(false);
    static const TProgramState heldShorter = HeldMonth(true);
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    TProgramState state = held;
    TMemoryByteSource memory(bytes);
    const int errorCode = Load(state, memory);
    CheckTable(state.MonthTable, errorCode);

    TProgramState trickled = heldShorter;
    TTrickleByteSource trickle(bytes);
    if (Load(trickled, trickle) != errorCode)
        Fail("the same bytes, handed over one at a time over another month, gave another outcome");
    for (int slot = 1; slot <= kSlotCount; ++slot)
        if (!SameSlot(state.MonthTable, trickled.MonthTable, slot))
            Fail("the same bytes, handed over one at a time over another month, gave another slot " +
                 std::to_string(slot));

    // Blanks after the end change no record count and no outcome: a record
    // starts only where a byte above 32 remains, and the reads before the
    // end meet the same bytes. (Code texts may take some of the blanks.)
    TProgramState extended = held;
    const std::string withBlanks = std::string(bytes) + " \r\n\t\n  ";
    TMemoryByteSource extendedSource(withBlanks);
    if (Load(extended, extendedSource) != errorCode ||
        RecordCount(extended.MonthTable) != RecordCount(state.MonthTable))
        Fail("blanks after the end of the file changed what was read");

    ViewEverySlot(state);
    if (errorCode == 0) {
        Bilan(state); // a month that fails to load takes no part in the bilan
        Analogues(state);
    }
    ChartAndForecast(state);
    return 0;
}
