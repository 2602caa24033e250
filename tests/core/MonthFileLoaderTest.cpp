/*
 * Checks loading a month from disk by its number: which file is opened, which error code comes
 * back and what becomes of the month already in the state. Most tests load one month first and
 * then a second one over it. If the second file cannot be opened, the old records must stay; once
 * it is opened, they must be gone, even when a bad number stops the reading. Load turns the
 * outcome into a code, and the count of open descriptors before and after a failing load shows
 * whether the file was closed.
 */
#include <filesystem>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "data/Errors.h"
#include "data/MonthFileLoader.h"
#include "data/ProgramState.h"
#include "support/MonthFiles.h"
#include "support/TempDir.h"
#include "support/Unprivileged.h"

namespace {

namespace fs = std::filesystem;

int OpenFileCount() {
    // Listing /proc/self/fd opens a descriptor too, and that one is counted. It is there in both
    // counts, so compare two results and do not rely on the number itself. This needs Linux.
    return static_cast<int>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{}));
}

// The error code of a load, or 0; the message must go with the code.
int Load(TProgramState& state, const std::string& directory) {
    const auto error = InOutErrorOf([&] { LoadMonthFile(state, directory); });
    if (!error)
        return 0;
    EXPECT_EQ(error->what(), InOutErrorMessage(error->Code()));
    return error->Code();
}

// An empty slot still carries its own number in Day, so Day cannot tell whether a slot holds a
// record; the codes of 0 can. With firstSlot above kSlotCount nothing is checked, as after a full
// month.
void ExpectEmptyFrom(const TMonthTable& table, int firstSlot) {
    for (int slot = firstSlot; slot <= kSlotCount; ++slot) {
        SCOPED_TRACE("slot " + std::to_string(slot));
        EXPECT_EQ(table.Day[slot], slot);
        EXPECT_EQ(table.Aux1[slot], 0);
        EXPECT_EQ(table.TempMax[slot], 0.0);
        EXPECT_EQ(table.TempMin[slot], 0.0);
        EXPECT_EQ(table.Rain[slot], 0.0);
        EXPECT_EQ(table.SkyText[slot].View(), "");
        EXPECT_EQ(table.DirCode[slot], 0);
        EXPECT_EQ(table.SpeedCode[slot], 0);
        EXPECT_EQ(table.SkyCode[slot], 0);
    }
}

TEST(LoadMonthFileTest, ReadsTheChosenMonthFromTheGivenFolderOrTheWorkingDirectory) {
    TTempDir dir;
    dir.Write("aout.dbf", MonthLines(31, 1));
    TProgramState state;
    state.CurrentMonth = 8;
    // Any value but 1 would do: it makes the reset of the cursor visible.
    state.RecordCursor = 9;
    EXPECT_EQ(Load(state, dir.Path().string()), 0);
    EXPECT_EQ(state.RecordCursor, 1);
    EXPECT_EQ(RecordCount(state.MonthTable), 31);
    EXPECT_EQ(state.MonthTable.Day[31], 31);
    EXPECT_EQ(state.MonthTable.SkyCode[31], 2);

    // The file now has 30 lines instead of 31, so the second load cannot pass on records left over
    // from the first.
    dir.Write("aout.dbf", MonthLines(30, 1));
    dir.Enter();
    EXPECT_EQ(Load(state, ""), 0);
    EXPECT_EQ(RecordCount(state.MonthTable), 30);
}

TEST(LoadMonthFileTest, FollowsASymbolicLink) {
    TTempDir dir;
    // The target has a name no month uses, so the records can be reached through the link alone.
    const auto target = dir.Write("observations.txt", MonthLines(3, 1));
    fs::create_symlink(target, dir.Path() / "mai.dbf");
    TProgramState state;
    state.CurrentMonth = 5;
    EXPECT_EQ(Load(state, dir.Path().string()), 0);
    EXPECT_EQ(RecordCount(state.MonthTable), 3);
}

// A load that cannot open its file: the cursor goes to 1 and Day to 1..31,
// and the month loaded before stays otherwise.
struct TOpenCase {
    const char* Name;
    int Month;
    int Code;
    // Prepares the folder; returns the folder to load from.
    std::function<fs::path(const TTempDir&)> Prepare;
    bool NeedsPermissions = false; // root reads any file
};

// Shown by name in test listings, not as raw bytes.
void PrintTo(const TOpenCase& c, std::ostream* out) {
    *out << c.Name;
}

// The test writes mars.dbf before it calls Prepare. So janvier.dbf, the file of month 1, is
// missing unless Prepare makes it, and one case can use mars.dbf as if it were a folder.
const TOpenCase kOpenCases[] = {
    {"no_month_chosen", 0, kErrorFileNotAssigned, [](const TTempDir& d) { return d.Path(); }},
    {"month_beyond_12", 13, kErrorFileNotAssigned, [](const TTempDir& d) { return d.Path(); }},
    {"missing_file", 1, kErrorFileNotFound, [](const TTempDir& d) { return d.Path(); }},
    {"missing_folder", 1, kErrorFileNotFound, [](const TTempDir& d) { return d.Path() / "nowhere"; }},
    {"directory_in_place_of_the_file", 1, kErrorAccessDenied,
     [](const TTempDir& d) {
         fs::create_directory(d.Path() / "janvier.dbf");
         return d.Path();
     }},
    {"fifo_in_place_of_the_file", 1, kErrorAccessDenied,
     [](const TTempDir& d) {
         // Opening a FIFO for reading normally waits for a writer, and none comes here, so a
         // loader that did so would hang instead of reporting denied access.
         EXPECT_EQ(::mkfifo((d.Path() / "janvier.dbf").c_str(), 0600), 0);
         return d.Path();
     }},
    {"folder_on_the_way_is_a_file", 1, kErrorPathNotFound, [](const TTempDir& d) { return d.Path() / "mars.dbf"; }},
    {"symbolic_link_loop", 1, kErrorPathNotFound,
     [](const TTempDir& d) {
         // The relative target is looked up in the link's own folder, so the link points to itself
         // and can never be resolved.
         fs::create_symlink("janvier.dbf", d.Path() / "janvier.dbf");
         return d.Path();
     }},
    {"unreadable_file", 1, kErrorAccessDenied,
     [](const TTempDir& d) {
         fs::permissions(d.Write("janvier.dbf", MonthLines(31, 1)), fs::perms::none);
         return d.Path();
     },
     true},
};

class LoadMonthFileOpenTest : public testing::TestWithParam<TOpenCase> {};

TEST_P(LoadMonthFileOpenTest, KeepsTheMonthLoadedBefore) {
    const TOpenCase& c = GetParam();
    TTempDir dir;
    // The days are numbered from 101, so finding Day equal to the slot number afterwards proves
    // that the failed load reset it. Aux1 of 7 and DirCode 4, from "nn", prove that the rest
    // stayed.
    dir.Write("mars.dbf", MonthLines(31, 101, "7 80 5 12.5 18.0 7.5 nn mo co 0.0 2.5"));
    TProgramState state;
    state.CurrentMonth = 3;
    ASSERT_EQ(Load(state, dir.Path().string()), 0);
    state.RecordCursor = 5;

    state.CurrentMonth = c.Month;
    // Prepare runs with the test's normal rights, after March has loaded. Only the check itself
    // may run unprivileged.
    const fs::path folder = c.Prepare(dir);
    const auto check = [&] {
        const int openFiles = OpenFileCount();
        EXPECT_EQ(Load(state, folder.string()), c.Code);
        EXPECT_EQ(OpenFileCount(), openFiles);

        EXPECT_EQ(state.RecordCursor, 1);
        for (int slot = 1; slot <= kSlotCount; ++slot) {
            SCOPED_TRACE("slot " + std::to_string(slot));
            EXPECT_EQ(state.MonthTable.Day[slot], slot);
            EXPECT_EQ(state.MonthTable.Aux1[slot], 7);
            EXPECT_EQ(state.MonthTable.DirCode[slot], 4);
        }
    };
    if (c.NeedsPermissions)
        RunUnprivileged(dir.Path(), check);
    else
        check();
}

INSTANTIATE_TEST_SUITE_P(Cases, LoadMonthFileOpenTest, testing::ValuesIn(kOpenCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.Name); });

TEST(LoadMonthFileTest, NoMonthChosenSaysErreurES102) {
    TProgramState state;
    try {
        // Called directly, because the wording is the point here; Load would merely compare it
        // with InOutErrorMessage.
        LoadMonthFile(state, "");
        ADD_FAILURE() << "no error";
    } catch (const TInOutError& error) {
        EXPECT_STREQ(error.what(), "Erreur E/S 102");
    }
}

// A load after a 31-day month replaces it: no slot keeps a day of the
// month before.
struct TReplaceCase {
    const char* Name;
    std::string Bytes;
    int Records;
};

// Reading ends after the 31st record, so the line "not a record" raises no error. An empty file is
// a successful load of no records.
const TReplaceCase kReplaceCases[] = {
    {"28_days", MonthLines(28, 1), 28},
    {"trailing_blank_lines", MonthLines(28, 1) + "\r\n\n   \t\n  ", 28},
    {"more_than_31_records", MonthLines(40, 1) + "not a record\n", 31},
    {"empty_file", "", 0},
};

TEST(LoadMonthFileTest, ALoadReplacesTheMonth) {
    for (const TReplaceCase& c : kReplaceCases) {
        SCOPED_TRACE(c.Name);
        TTempDir dir;
        dir.Write("janvier.dbf", MonthLines(31, 101, "7 80 5 12.5 18.0 7.5 nn mo co 0.0 2.5"));
        dir.Write("fevrier.dbf", c.Bytes);
        TProgramState state;
        state.CurrentMonth = 1;
        ASSERT_EQ(Load(state, dir.Path().string()), 0);
        state.CurrentMonth = 2;
        EXPECT_EQ(Load(state, dir.Path().string()), 0);
        EXPECT_EQ(RecordCount(state.MonthTable), c.Records);
        if (c.Records > 0) {
            EXPECT_EQ(state.MonthTable.Day[c.Records], c.Records);
            // January's records have direction code 4, so a 1 here comes from February.
            EXPECT_EQ(state.MonthTable.DirCode[c.Records], 1);
        }
        // After 28 records this covers slots 29 to 31, where January's last days would show if
        // they had not been cleared.
        ExpectEmptyFrom(state.MonthTable, c.Records + 1);
    }
}

TEST(LoadMonthFileTest, AReadingFailureKeepsWhatWasRead) {
    TTempDir dir;
    dir.Write("janvier.dbf", MonthLines(31, 101));
    // The third record has a decimal comma in TempMin. Two good records come before it, and the 25
    // after it must not be read.
    dir.Write("fevrier.dbf", MonthLines(2, 1) + "3 12 80 5 12.5 18.0 7,5 so fa pn 0.0 2.5\n" + MonthLines(25, 4));
    TProgramState state;
    state.CurrentMonth = 1;
    ASSERT_EQ(Load(state, dir.Path().string()), 0);
    state.CurrentMonth = 2;
    const int openFiles = OpenFileCount();
    EXPECT_EQ(Load(state, dir.Path().string()), kErrorInvalidNumber);
    EXPECT_EQ(OpenFileCount(), openFiles);

    const TMonthTable& table = state.MonthTable;
    EXPECT_EQ(state.RecordCursor, 1);
    // Slot 3 has its day and its first numbers, but no direction code, so it does not count as a
    // record.
    EXPECT_EQ(RecordCount(table), 2);
    EXPECT_EQ(table.Day[3], 3);
    EXPECT_EQ(table.TempMax[3], 18.0); // read before the bad TempMin, in its statement
    EXPECT_EQ(table.SkyText[3].View(), "");
    EXPECT_EQ(table.SkyCode[3], 0);
    ExpectEmptyFrom(table, 4);
}

} // namespace
