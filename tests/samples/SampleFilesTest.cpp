#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/CodeTables.h"
#include "data/MonthFileLoader.h"
#include "forecast/RandomSource.h"
#include "forecast/RunForecast.h"
#include "samples/ReportCheck.h"
#include "support/MonthFiles.h"
#include "support/TempDir.h"

namespace {

const std::filesystem::path kSamples = std::filesystem::path(PREVISIONS_SOURCE_DIR) / "samples";

std::string ReadBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string MonthName(int month) {
    return std::string(MonthFileName(month));
}

TProgramState LoadSample(int month) {
    TProgramState state;
    state.CurrentMonth = month;
    LoadMonthFile(state, kSamples.string());
    return state;
}

// Every sample month loads, with one record a calendar day and nothing after
// it, and every code as written is one the program knows: an unknown code
// would also load, silently read as code 1. The exact bytes (one blank
// before each code, a single line end after the last record) are the
// generator's, checked below.
TEST(SampleFilesTest, EachMonthLoadsOneRecordPerCalendarDay) {
    for (int month = 1; month <= 12; ++month) {
        SCOPED_TRACE(MonthName(month));
        TProgramState state;
        state.CurrentMonth = month;
        ASSERT_NO_THROW(LoadMonthFile(state, kSamples.string()));
        const TMonthTable& table = state.MonthTable;
        const int days = CalendarDays(month);
        for (int slot = 1; slot <= days; ++slot) {
            SCOPED_TRACE("day " + std::to_string(slot));
            EXPECT_EQ(table.Day[slot], slot);
            EXPECT_EQ(NumberFromFileCode<TWindDirection>(table.DirText[slot].View()), table.DirCode[slot]);
            EXPECT_EQ(NumberFromFileCode<TWindSpeed>(table.SpeedText[slot].View()), table.SpeedCode[slot]);
            EXPECT_EQ(NumberFromFileCode<TSkyState>(table.SkyText[slot].View()), table.SkyCode[slot]);
            EXPECT_LT(table.TempMin[slot], table.TempMax[slot]);
            EXPECT_LE(table.TempMin[slot], table.Aux4[slot]);
            EXPECT_LE(table.Aux4[slot], table.TempMax[slot]);
            EXPECT_GE(table.Rain[slot], 0.0);
        }
        for (int slot = days + 1; slot <= kSlotCount; ++slot)
            EXPECT_EQ(table.DirCode[slot], 0) << "a record in slot " << slot;
    }
}

// The files are byte for byte what make-samples writes, so that the
// generator in the repository is the one that made them.
TEST(SampleFilesTest, AreWhatTheGeneratorWrites) {
    TTempDir made;
    const std::string command = std::string("\"") + PREVISIONS_MAKE_SAMPLES + "\" \"" + made.Path().string() + "\"";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    std::set<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(made.Path()))
        written.insert(entry.path().filename().string());
    std::set<std::string> expected;
    for (int month = 1; month <= 12; ++month)
        expected.insert(MonthName(month));
    EXPECT_EQ(written, expected);

    std::set<std::string> shipped;
    for (const auto& entry : std::filesystem::directory_iterator(kSamples))
        if (entry.path().extension() == ".dbf")
            shipped.insert(entry.path().filename().string());
    EXPECT_EQ(shipped, expected);

    for (const auto& name : expected) {
        SCOPED_TRACE(name);
        const std::string bytes = ReadBytes(made.Path() / name);
        EXPECT_FALSE(bytes.empty());
        EXPECT_TRUE(bytes == ReadBytes(kSamples / name)) << "samples/" << name << " differs from make-samples' output";
    }
}

// A forecast from every direction that blows in a month, on that month.
TEST(SampleFilesTest, ForecastFromEachDirectionOfEachMonthNamesEveryCode) {
    TSeededRandomSource random(1);
    for (int month = 1; month <= 12; ++month) {
        SCOPED_TRACE(MonthName(month));
        TProgramState state = LoadSample(month);
        std::set<int> directions;
        for (int slot = 1; slot <= kSlotCount; ++slot)
            if (state.MonthTable.DirCode[slot] != 0)
                directions.insert(state.MonthTable.DirCode[slot]);
        ASSERT_GE(directions.size(), 3u) << "a month of too few winds to test anything";
        for (int direction : directions) {
            SCOPED_TRACE("yesterday " + std::string(ReportText<TWindDirection>(direction)));
            state.YesterdayDirection = direction;
            const TForecastReport report = RunForecast(state, random, ".");
            report_check::ExpectForecastOnPresentDirection({report.Lines.begin(), report.Lines.end()});
        }
    }
}

} // namespace
