#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "data/Calendar.h"
#include "data/CodeTables.h"
#include "data/MonthFileLoader.h"
#include "data/ProgramState.h"
#include "import/Import.h"
#include "import/KnmiReader.h"
#include "support/FileTree.h"
#include "support/TempDir.h"

// Imports of KNMI's real daily files: Lelystad's 2025 must give the twelve
// month files of knmi-lelystad-2025 byte for byte, from the 2025 slice and
// from the whole record. The files are not part of the project; where they
// are missing these tests skip.

namespace {

namespace fs = std::filesystem;

const fs::path kShared = PREVISIONS_SHARED_DATA;
const fs::path kLelystad2025 = kShared / "knmi-lelystad-2025";
const fs::path kDaily = kShared / "knmi-daily";

// GTEST_SKIP returns from the enclosing function, so this belongs directly in a test body: inside
// a helper it would leave the helper alone and the test would run on.
#define SKIP_WITHOUT(path)                                                                                             \
    if (!fs::exists(path))                                                                                             \
    GTEST_SKIP() << "the shared observations are absent (" << (path) << "): nothing to import"

// Looks only for the expected names, so an extra file goes unnoticed here. A missing file ends
// this helper at its ASSERT, leaving later months uncompared, while the calling test continues.
void ExpectLelystad2025(const fs::path& yearFolder) {
    for (const TMonthRow& row : TMonthNames::Rows) {
        const std::string name(row.FileName);
        SCOPED_TRACE(name);
        ASSERT_TRUE(fs::exists(yearFolder / name));
        EXPECT_EQ(Contents(yearFolder / name), Contents(kLelystad2025 / name));
    }
}

// Slots count from 1, and a direction code of 0 marks a slot without a record.
int RecordCount(const TMonthTable& table) {
    int count = 0;
    for (int slot = 1; slot <= kSlotCount; ++slot)
        count += table.DirCode[slot] != 0 ? 1 : 0;
    return count;
}

TEST(KnmiImportTest, SliceOf2025GivesTheTwelveFilesByteForByte) {
    SKIP_WITHOUT(kLelystad2025 / "etmgeg_269_2025.txt");
    TTempDir out;
    const TImportSummary summary =
        ImportStationRecords({(kLelystad2025 / "etmgeg_269_2025.txt").string()}, out.Path().string(), {});
    EXPECT_TRUE(summary.Complete());
    EXPECT_EQ(summary.Station, 269);
    EXPECT_EQ(summary.Written.size(), 12u);
    ExpectLelystad2025(out.Path() / "2025");
    EXPECT_EQ(std::distance(fs::directory_iterator(out.Path()), fs::directory_iterator{}), 3)
        << "only the year folder, station.txt and complements.csv (PG), no staging folder left behind";
    // The header is 13 characters and its line end makes 14, so this also proves that the line
    // ends in a bare LF.
    EXPECT_EQ(Contents(out.Path() / "complements.csv").substr(0, 14), "date,pression\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(out.Path() / "2025"), fs::directory_iterator{}), 12);
}

TEST(KnmiImportTest, WholeRecordGives2025ByteForByteAndOnlyWholeMonths) {
    SKIP_WITHOUT(kDaily / "etmgeg_269.txt");
    SKIP_WITHOUT(kLelystad2025);
    TTempDir out;
    TImportOptions only2025;
    only2025.FirstYear = 2025;
    only2025.LastYear = 2025;
    const TImportSummary one =
        ImportStationRecords({(kDaily / "etmgeg_269.txt").string()}, out.Path().string(), only2025);
    EXPECT_TRUE(one.Complete());
    ExpectLelystad2025(out.Path() / "2025");

    TImportOptions force;
    force.Force = true;
    // The folder already holds 2025 from the first import, hence the Force option; the year is
    // compared again afterwards.
    const TImportSummary all = ImportStationRecords({(kDaily / "etmgeg_269.txt").string()}, out.Path().string(), force);
    EXPECT_FALSE(all.Complete()) << "early years lack cloud cover";
    EXPECT_FALSE(all.LeftOut.empty());
    ExpectLelystad2025(out.Path() / "2025");
    for (const TMonthLeftOut& month : all.LeftOut) {
        EXPECT_FALSE(month.Reason.empty());
        EXPECT_FALSE(fs::exists(out.Path() / std::to_string(month.Year) / std::string(MonthFileName(month.Month))));
    }
    // Every file written loads with one record per day: a whole month, or
    // for the month in progress at the file's end, its days so far.
    for (const TWrittenMonth& month : all.Written) {
        SCOPED_TRACE(month.Path);
        TProgramState state;
        state.CurrentMonth = month.Month;
        LoadMonthFile(state, fs::path(month.Path).parent_path().string());
        // When the record stops on a month's last day both branches below agree; when it stops on
        // the 12th, say, 12 records are expected.
        const bool inProgress = month.Year == all.LastDay->Year && month.Month == all.LastDay->Month;
        EXPECT_EQ(RecordCount(state.MonthTable), inProgress ? all.LastDay->Day : DaysInMonth(month.Year, month.Month));
        EXPECT_EQ(month.Days, RecordCount(state.MonthTable));
    }
}

TEST(KnmiImportTest, StationWithoutCloudCoverWritesNothingAndSaysWhy) {
    SKIP_WITHOUT(kDaily / "etmgeg_278.txt");
    TTempDir out;
    const TImportSummary summary =
        ImportStationRecords({(kDaily / "etmgeg_278.txt").string()}, (out.Path() / "heino").string(), {});
    EXPECT_TRUE(summary.Written.empty());
    EXPECT_FALSE(summary.Complete());
    ASSERT_FALSE(summary.LeftOut.empty());
    // It starts on the 12th, without rain: its first month is said by what
    // no day of it has.
    EXPECT_EQ(summary.LeftOut.front().Reason, "pas de précipitations (RH) ni de nébulosité (NG)");
    EXPECT_EQ(summary.LeftOut.back().Reason, "pas de nébulosité (NG)");
    // Months in a row lacking the same values are said as one run, not
    // one line a month.
    const std::vector<std::string> lines = ImportSummaryLines(summary);
    EXPECT_LT(lines.size(), summary.LeftOut.size() / 10);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "  novembre 1998 à juin 2026 : pas de nébulosité (NG)"),
              lines.end())
        << lines.back();
    EXPECT_FALSE(fs::exists(out.Path() / "heino")) << "no folder is made for no file";
}

} // namespace
