// Month files that no one should write but someone will: huge, blank,
// binary, cut short or swapped between two loads, or holding numbers at the
// edge of the double range. Whatever the file, a load either succeeds or
// raises its input/output error, the table holds a run of records followed
// by empty slots, and a forecast gives a result or a floating-point error,
// never an infinity or a NaN on a line.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "data/Errors.h"
#include "data/MonthFileLoader.h"
#include "data/ProgramState.h"
#include "forecast/RandomSource.h"
#include "forecast/RunForecast.h"
#include "support/MonthFiles.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using namespace std::string_view_literals;

// The error code of a load of mars.dbf from `dir`, 0 when it succeeded.
int LoadMarch(TProgramState& state, const TTempDir& dir) {
    state.CurrentMonth = 3;
    return LoadErrorCode(state, dir.Path().string());
}

// Checks that slots 1..n hold records with codes in range and that the
// slots after them hold none, and returns n. Only the slot whose record a bad
// number cut short may keep what was read of it.
int CheckedRecordCount(const TMonthTable& table, int errorCode) {
    int count = 0;
    while (count < kSlotCount && table.DirCode[count + 1] != 0) {
        const int slot = ++count;
        EXPECT_TRUE(table.DirCode[slot] >= 1 && table.DirCode[slot] <= 8) << "slot " << slot;
        EXPECT_TRUE(table.SpeedCode[slot] >= 1 && table.SpeedCode[slot] <= 4) << "slot " << slot;
        EXPECT_TRUE(table.SkyCode[slot] >= 1 && table.SkyCode[slot] <= 4) << "slot " << slot;
    }
    for (int slot = count + 1; slot <= kSlotCount; ++slot) {
        SCOPED_TRACE("empty slot " + std::to_string(slot));
        EXPECT_EQ(table.DirCode[slot], 0);
        EXPECT_EQ(table.SpeedCode[slot], 0);
        EXPECT_EQ(table.SkyCode[slot], 0);
        if (slot == count + 1 && errorCode != 0)
            continue;
        EXPECT_EQ(table.Day[slot], slot);
        EXPECT_EQ(table.Aux1[slot], 0);
        EXPECT_EQ(table.TempMin[slot], 0.0);
        EXPECT_EQ(table.Rain[slot], 0.0);
        EXPECT_EQ(table.DirText[slot].Length, 0);
    }
    return count;
}

// A forecast on whatever was loaded, for every yesterday's direction: six
// lines made of finite numbers, or one of the floating-point errors.
void ExpectForecastsWithoutInfinity(TProgramState state) {
    ForecastFromEveryYesterday(state, 7, [](const TForecastReport& report) {
        const TForecastResult& r = report.Result;
        for (const double value :
             {r.Means.TempMin, r.Means.TempMax, r.Means.Rain, r.Temperatures.TempMin, r.Temperatures.TempMax})
            EXPECT_TRUE(std::isfinite(value)) << value;
        for (const std::string& line : report.Lines) {
            EXPECT_EQ(line.find("inf"), std::string::npos) << line;
            EXPECT_EQ(line.find("nan"), std::string::npos) << line;
        }
    });
}

TEST(HostileMonthFileTest, AFileOf200000RecordsStopsAfterTheThirtyFirst) {
    const std::string text = MonthLines(200000);
    TTempDir dir;
    dir.Write("mars.dbf", text);
    TProgramState state;
    EXPECT_EQ(LoadMarch(state, dir), 0);
    EXPECT_EQ(CheckedRecordCount(state.MonthTable, 0), 31);
    EXPECT_EQ(state.MonthTable.Day[31], 31);
}

// As a real, each cut of 64 fives is a valid number, the next field starts
// where the cut fell, the codes are fives too, and the rest of the 10 MB line
// is skipped: one record of huge but finite values.
TEST(HostileMonthFileTest, ATenMegabyteRealTokenIsCutIntoNumbersOf64Digits) {
    TTempDir dir;
    dir.Write("mars.dbf", "1 2 3 4 " + std::string(10u << 20, '5'));
    TProgramState state;
    ASSERT_EQ(LoadMarch(state, dir), 0);
    EXPECT_EQ(CheckedRecordCount(state.MonthTable, 0), 1);
    const double sixtyFourFives = std::stod(std::string(64, '5'));
    EXPECT_EQ(state.MonthTable.Aux4[1], sixtyFourFives);
    EXPECT_EQ(state.MonthTable.TempMax[1], sixtyFourFives);
    EXPECT_EQ(state.MonthTable.TempMin[1], sixtyFourFives);
    EXPECT_EQ(state.MonthTable.DirText[1].View(), "55");
    EXPECT_EQ(state.MonthTable.Rain[1], sixtyFourFives);
    ExpectForecastsWithoutInfinity(state);
}

// Every byte of code 32 or below counts as a blank, not only spaces and
// line ends.
TEST(HostileMonthFileTest, FiftyMegabytesOfBlanksAfterARecordEndTheFile) {
    std::string text = MonthLines(1);
    text.reserve(50u << 20);
    constexpr std::string_view kPattern = " \t\r\n\n\v\f\x01";
    while (text.size() < (50u << 20))
        text += kPattern;
    TTempDir dir;
    dir.Write("mars.dbf", text);
    TProgramState state;
    EXPECT_EQ(LoadMarch(state, dir), 0);
    EXPECT_EQ(CheckedRecordCount(state.MonthTable, 0), 1); // no record of zeros after it
}

TEST(HostileMonthFileTest, NulBytesAndNoise) {
    struct TCase {
        std::string Name;
        std::string Text;
    };
    std::vector<TCase> cases = {
        {"nul_bytes_only", std::string(1u << 20, '\0')},
        {"nul_bytes_between_numbers", "1\0\0002\0003\0004\0 5 6 7 so fa pn 0 1\n\0\0"s},
        {"nul_bytes_as_codes", "1 2 3 4 5 6 7 \0\0 \0\0 \0\0 0 1\n"s},
    };
    std::mt19937 engine(20250301);
    for (int file = 0; file < 4; ++file) {
        std::string noise(64u << 10, '\0');
        for (char& byte : noise)
            byte = static_cast<char>(engine() & 0xFF);
        cases.push_back({"noise_" + std::to_string(file), noise});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TTempDir dir;
        dir.Write("mars.dbf", c.Text);
        TProgramState state;
        const int code = LoadMarch(state, dir);
        EXPECT_TRUE(code == 0 || code == kErrorInvalidNumber) << code;
        CheckedRecordCount(state.MonthTable, code);
        ExpectForecastsWithoutInfinity(state);
    }

    // A NUL is a blank between numbers, and an ordinary byte in a code.
    TProgramState state;
    TMemoryByteSource between(cases[1].Text);
    ASSERT_EQ(ReadErrorCode(state, between), 0);
    EXPECT_EQ(CheckedRecordCount(state.MonthTable, 0), 1);
    EXPECT_EQ(state.MonthTable.Aux3[1], 4);
    TMemoryByteSource asCodes(cases[2].Text);
    ASSERT_EQ(ReadErrorCode(state, asCodes), 0);
    EXPECT_EQ(state.MonthTable.DirText[1].View(), "\0\0"sv);
    EXPECT_EQ(state.MonthTable.DirCode[1], 1);
}

TEST(HostileMonthFileTest, FileRemovedOrCutBetweenTwoLoads) {
    const std::string month = MonthLines(31);
    const auto lineEnd = [&](int lines) { return static_cast<std::uintmax_t>(MonthLines(lines).size()); };
    struct TCase {
        const char* Name;
        std::uintmax_t NewSize; // 0 with Remove: the file is removed
        bool Remove;
        int Code;
        int Records;
    };
    const TCase cases[] = {
        {"removed", 0, true, kErrorFileNotFound, 31}, // the month loaded before stays
        {"emptied", 0, false, 0, 0},
        {"cut_after_ten_lines", lineEnd(10), false, 0, 10},
        // "11 12 80 5 12.5 18": the record ends with the file, the rest as 0.
        {"cut_inside_a_record", lineEnd(10) + 18, false, 0, 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TTempDir dir;
        const fs::path file = dir.Write("mars.dbf", month);
        TProgramState state;
        ASSERT_EQ(LoadMarch(state, dir), 0);
        state.RecordCursor = 9;
        if (c.Remove)
            fs::remove(file);
        else
            fs::resize_file(file, c.NewSize);
        const int code = LoadMarch(state, dir);
        EXPECT_EQ(code, c.Code);
        EXPECT_EQ(state.RecordCursor, 1);
        EXPECT_EQ(CheckedRecordCount(state.MonthTable, code), c.Records);
    }

    TTempDir dir;
    const fs::path file = dir.Write("mars.dbf", month);
    TProgramState state;
    ASSERT_EQ(LoadMarch(state, dir), 0);
    fs::resize_file(file, lineEnd(10) + 18);
    ASSERT_EQ(LoadMarch(state, dir), 0);
    EXPECT_EQ(state.MonthTable.Day[11], 11);
    EXPECT_EQ(state.MonthTable.TempMax[11], 18.0);
    EXPECT_EQ(state.MonthTable.TempMin[11], 0.0);
    EXPECT_EQ(state.MonthTable.DirText[11].View(), "");
}

// Values at the edge of the double range read as they are and give a
// forecast whose lines show them as numbers.
TEST(HostileMonthFileTest, AbsurdValuesGiveAForecast) {
    struct TCase {
        const char* Name;
        const char* Record;
        const char* TemperatureLine;
        const char* MeansLine;
    };
    const TCase cases[] = {
        {"temperatures_1E19", "1 0 0 0 0 1E19 1E19 so fa so 0 0\n", "T° min(c) 1E19: T° max(c) 1E19",
         "Moyennes mensuelles : t° min(c) 1E19: t° max(c) 1E19: pluie(mm hauteur) 0"},
        {"temperatures_1E308", "1 0 0 0 0 1E308 -1E308 so fa so 0 0\n", "T° min(c) -1E308: T° max(c) 1E308",
         "Moyennes mensuelles : t° min(c) -1E308: t° max(c) 1E308: pluie(mm hauteur) 0"},
        // The nearest double is the smallest subnormal, shown to 15 digits.
        {"rain_4E-324", "1 0 0 0 0 0 0 so fa so 0 4E-324\n", "T° min(c) 0: T° max(c) 0",
         "Moyennes mensuelles : t° min(c) 0: t° max(c) 0: pluie(mm hauteur) 4,94065645841247E-324"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TTempDir dir;
        dir.Write("mars.dbf", c.Record);
        TProgramState state;
        ASSERT_EQ(LoadMarch(state, dir), 0);
        state.YesterdayDirection = 1;
        TSeededRandomSource random(7);
        const TForecastReport report = RunForecast(state, random, ",");
        EXPECT_EQ(report.Lines[4], c.TemperatureLine);
        EXPECT_EQ(report.Lines[5], c.MeansLine);
    }
}

} // namespace
