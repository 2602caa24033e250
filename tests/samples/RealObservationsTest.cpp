#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <vector>

#include <gtest/gtest.h>

#include "data/CodeTables.h"
#include "data/ProgramState.h"
#include "samples/ReportCheck.h"
#include "support/MonthFiles.h"
#include "support/TextLines.h"

// A year of real daily observations (KNMI station 269 Lelystad, 2025), loaded
// in process, and run through the built previsions-cli as a user would: every
// month loads, every record is read, and a forecast names every code. The
// observations are not part of the project; where they are missing these
// tests skip.

namespace {

const std::filesystem::path kObservations = std::filesystem::path(PREVISIONS_SHARED_DATA) / "knmi-lelystad-2025";

#ifdef PREVISIONS_CLI
constexpr std::string_view kCli = PREVISIONS_CLI;
#else
constexpr std::string_view kCli;
#endif

struct TRun {
    int Status = -1;
    std::vector<std::string> Lines; // standard output and standard error, in order
};

std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

TRun RunCli(const std::vector<std::string>& arguments) {
    std::string command = Quoted(std::string(kCli));
    for (const auto& argument : arguments)
        command += ' ' + Quoted(argument);
    command += " 2>&1";
    TRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return run;
    std::string output;
    std::array<char, 4096> buffer{};
    std::size_t count = 0;
    while ((count = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        output.append(buffer.data(), count);
    const int status = pclose(pipe);
    run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.Lines = SplitLines(output);
    return run;
}

std::vector<std::string> Fields(const std::string& line, char separator) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const auto end = line.find(separator, start);
        fields.push_back(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return fields;
        start = end + 1;
    }
}

int LineCount(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    int lines = 0;
    for (std::string line; std::getline(in, line);)
        ++lines;
    return lines;
}

// The month files loaded in process, as a press of "contact base de donnée"
// loads them.
TEST(LoadMonthFileTest, LoadsRealMonthFiles) {
    const std::filesystem::path& folder = kObservations;
    if (!std::filesystem::is_directory(folder))
        GTEST_SKIP() << "no real month files in " << folder;
    for (int month = 1; month <= 12; ++month) {
        const std::filesystem::path file = folder / MonthFileName(month);
        if (!std::filesystem::exists(file))
            continue;
        SCOPED_TRACE(file.string());
        std::ifstream in(file, std::ios::binary);
        int lines = 0;
        for (std::string line; std::getline(in, line);)
            lines += line.find_first_not_of(" \t\r") != std::string::npos ? 1 : 0;

        TProgramState state;
        state.CurrentMonth = month;
        EXPECT_EQ(LoadErrorCode(state, folder.string()), 0);
        EXPECT_EQ(RecordCount(state.MonthTable), std::min(lines, kSlotCount));
        for (int slot = 1; slot <= RecordCount(state.MonthTable); ++slot) {
            EXPECT_EQ(state.MonthTable.Day[slot], slot);
            EXPECT_TRUE(RowOf<TWindSpeed>(state.MonthTable.SpeedCode[slot]) != nullptr);
        }
    }
}

// The runs of the built previsions-cli, which exists only with the window's
// option.
class RealObservationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::is_directory(kObservations))
            GTEST_SKIP() << "no real observations at " << kObservations.string()
                         << " (the shared data folder is not present on this machine)";
        if (kCli.empty())
            GTEST_SKIP() << "previsions-cli is not built here (a build without the window)";
    }
};

// Each month through the record viewer: one record a calendar day, the day
// numbers in order, every code read as one the program knows (a record line
// shows the code number next to its text, "0" alone for a slot without a
// record).
TEST_F(RealObservationsTest, EveryMonthLoadsEveryDayThroughTheCli) {
    for (int month = 1; month <= 12; ++month) {
        const std::string name(MonthFileName(month));
        SCOPED_TRACE(name);
        std::vector<std::string> arguments{"--dir", kObservations.string(),           "--decimal-separator",
                                           ".",     "month=" + std::to_string(month), "load"};
        for (int press = 1; press <= kSlotCount; ++press)
            arguments.push_back("next");
        const TRun run = RunCli(arguments);
        ASSERT_EQ(run.Status, 0);
        ASSERT_EQ(run.Lines.size(), 2u * kSlotCount);

        int records = 0;
        for (int slot = 1; slot <= kSlotCount; ++slot) {
            const std::string& line = run.Lines[static_cast<std::size_t>(2 * (slot - 1))];
            SCOPED_TRACE(line);
            const auto fields = Fields(line, ':');
            ASSERT_EQ(fields.size(), 11u);
            EXPECT_EQ(fields[0], std::to_string(slot));
            if (fields[7] == "0")
                continue;
            ++records;
            EXPECT_EQ(slot, records) << "a slot without a record before this one";
            const auto direction = NumberFromFileCode<TWindDirection>(fields[7].substr(1));
            const auto speed = NumberFromFileCode<TWindSpeed>(fields[8].substr(1));
            const auto sky = NumberFromFileCode<TSkyState>(fields[9].substr(1));
            ASSERT_TRUE(direction && speed && sky);
            EXPECT_EQ(fields[7].substr(0, 1), std::to_string(*direction));
            EXPECT_EQ(fields[8].substr(0, 1), std::to_string(*speed));
            EXPECT_EQ(fields[9].substr(0, 1), std::to_string(*sky));
        }
        EXPECT_EQ(records, CalendarDays(month));
        EXPECT_EQ(records, LineCount(kObservations / name));
    }
}

// A forecast on each month from the wind of its first day.
TEST_F(RealObservationsTest, ForecastOnEveryMonthThroughTheCli) {
    for (int month = 1; month <= 12; ++month) {
        SCOPED_TRACE(std::string(MonthFileName(month)));
        const std::string monthChoice = "month=" + std::to_string(month);
        const TRun first = RunCli({"--dir", kObservations.string(), monthChoice, "load", "next"});
        ASSERT_EQ(first.Status, 0);
        ASSERT_EQ(first.Lines.size(), 2u);
        const auto fields = Fields(first.Lines[0], ':');
        ASSERT_EQ(fields.size(), 11u) << first.Lines[0];
        const std::string direction = fields[7].substr(0, 1);

        const TRun run = RunCli({"--dir", kObservations.string(), "--seed", "1", "--decimal-separator", ".",
                                 monthChoice, "direction=" + direction, "load", "forecast"});
        ASSERT_EQ(run.Status, 0);
        report_check::ExpectForecastOnPresentDirection(run.Lines);
    }
}

} // namespace
