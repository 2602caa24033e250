#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include <gtest/gtest.h>

#include "data/CodeTables.h"
#include "data/ProgramState.h"
#include "samples/ReportCheck.h"

// A year of real daily observations (KNMI station 269 Lelystad, 2025), run
// through the built previsions-cli as a user would: every month loads, every
// record is read, and a forecast names every code. The observations are not
// part of the project; where they are missing these tests skip.

namespace {

const std::filesystem::path kObservations = std::filesystem::path(PREVISIONS_SHARED_DATA) / "knmi-lelystad-2025";

// 2025 is not a leap year.
constexpr std::array<int, 12> kCalendarDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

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
    std::string command = Quoted(PREVISIONS_CLI);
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
    std::size_t start = 0;
    while (start < output.size()) {
        const auto end = output.find('\n', start);
        run.Lines.push_back(output.substr(start, end == std::string::npos ? std::string::npos : end - start));
        start = end == std::string::npos ? output.size() : end + 1;
    }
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

class RealObservations : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::is_directory(kObservations))
            GTEST_SKIP() << "no real observations at " << kObservations.string()
                         << " (the shared data folder is not present on this machine)";
    }
};

// Each month through the record viewer: one record a calendar day, the day
// numbers in order, every code read as one the program knows (a record line
// shows the code number next to its text, "0" alone for a slot without a
// record).
TEST_F(RealObservations, EveryMonthLoadsEveryDayThroughTheCli) {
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
        EXPECT_EQ(records, kCalendarDays[static_cast<std::size_t>(month - 1)]);
        EXPECT_EQ(records, LineCount(kObservations / name));
    }
}

// A forecast on each month from the wind of its first day.
TEST_F(RealObservations, ForecastOnEveryMonthThroughTheCli) {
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
