// An import into an archive: the files it writes, what it leaves alone,
// replaces or refuses among the months already there, the station.txt and
// complements.csv it keeps, and what it leaves behind when it stops (a
// failed write or rename, cancelled, interrupted, a killed import before it)
// or runs beside another.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include "data/ArchiveStation.h"
#include "data/MonthArchive.h"
#include "import/Import.h"
#include "import/Interruption.h"
#include "support/Environment.h"
#include "support/FileTree.h"
#include "support/StationFixture.h"
#include "support/TempDir.h"
#include "support/Unprivileged.h"

namespace {

namespace fs = std::filesystem;

// `count` days of the fixture's good record, as the import writes them.
std::string GoodMonth(int count) {
    // GoodMonth(2) gives "1 <record>\n2 <record>\n", and a shorter month is a prefix of a longer
    // one, which the tests of a month in progress rely on.
    std::string text;
    for (int day = 1; day <= count; ++day)
        text += std::to_string(day) + " " + std::string(kGoodRecord) + "\n";
    return text;
}

// A held lock on a folder, as a running import holds it.
class THeldFolder {
public:
    // A flock lock belongs to the open file description, not to the process. An import in this
    // same process opens the folder anew and is therefore shut out just as another process would
    // be.
    explicit THeldFolder(const fs::path& folder) : Fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        EXPECT_GE(Fd, 0);
        // LOCK_NB makes a lock that is already taken fail the test at once instead of hanging it.
        EXPECT_EQ(::flock(Fd, LOCK_EX | LOCK_NB), 0);
    }
    // Closing the only descriptor releases the lock, so the object's scope is exactly the time the
    // folder is held.
    ~THeldFolder() { ::close(Fd); }
    // A copy would close the same descriptor twice and release the lock early.
    THeldFolder(const THeldFolder&) = delete;
    THeldFolder& operator=(const THeldFolder&) = delete;

private:
    int Fd;
};

// Gives each test its own folder and a record of station 269 with all of December 2024, all of
// January 2025 and the first three days of February. A plain import therefore yields three month
// files and a station.txt. Tests that need another record reassign Station before calling Import.
class ArchiveImportTest : public ::testing::Test {
protected:
    void SetUp() override {
        Station = Dir.Write("etmgeg_269.txt", StationFileText(StationDays(2024, 12, 1, 31) +
                                                              StationDays(2025, 1, 1, 31) + StationDays(2025, 2, 1, 3)))
                      .string();
        // Only named here, not created: a test that needs the archive to exist beforehand makes it
        // itself.
        Out = Dir.Path() / "out";
    }

    TImportSummary Import(const TImportOptions& options = {}) {
        return ImportStationRecords({Station}, Out.string(), options);
    }

    // The error an import stops with.
    TImportError Failure(const TImportOptions& options = {}) {
        // Only a TImportError is caught; any other exception leaves the helper and fails the test.
        try {
            Import(options);
        } catch (const TImportError& error) {
            return error;
        }
        ADD_FAILURE() << "the import succeeded";
        // Reached only after the failure is recorded, to have something to return. No test here
        // expects the ReadBack kind, so the value cannot pass for an expected error.
        return TImportError(TImportError::TKind::ReadBack, "");
    }

    // An earlier January 2025, to be kept or replaced.
    void EarlierJanuary() { WriteFile(Out / "2025/janvier.dbf", "1 1 1 1 1.0 1.0 1.0 so fa so 0.0 0.0\n"); }

    void WriteFile(const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        // The temporary stream closes at the end of the statement, so the text is on file before
        // the import looks at it. Binary mode keeps the bytes exact for later comparison.
        std::ofstream(path, std::ios::binary) << text;
    }

    TTempDir Dir;
    std::string Station;
    fs::path Out;
};

TEST_F(ArchiveImportTest, AnExistingMonthIsKeptUpdatedOrRefusedByWhatItHolds) {
    // Updated needs no force, because the new month only adds to the old one. Replaced is the
    // outcome where existing lines are lost, and it takes Force.
    enum class TOutcome { UpToDate, Updated, Replaced, Refused };
    struct TCase {
        const char* Name;
        std::string Before; // January 2025 before the import
        bool Force;
        TOutcome Outcome;
    };
    // What decides is whether the old text is a beginning of the new. Ten good days or an empty
    // file are, so they grow. A last day that differs, or a 32nd line, is not, so the import
    // refuses rather than lose it.
    const TCase cases[] = {
        {"identical", GoodMonth(31), false, TOutcome::UpToDate},
        {"identical_forced", GoodMonth(31), true, TOutcome::UpToDate},
        {"month_in_progress_grown", GoodMonth(10), false, TOutcome::Updated},
        {"empty_file", "", false, TOutcome::Updated},
        {"corrected_by_hand", GoodMonth(30) + "31 1 1 1 1.0 1.0 1.0 so fa so 0.0 0.0\n", false, TOutcome::Refused},
        {"longer", GoodMonth(31) + "32 " + std::string(kGoodRecord) + "\n", false, TOutcome::Refused},
        {"corrected_by_hand_forced", "1 1 1 1 1.0 1.0 1.0 so fa so 0.0 0.0\n", true, TOutcome::Replaced},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case starts from an archive holding nothing but its own January.
        fs::remove_all(Out);
        const fs::path january = Out / "2025/janvier.dbf";
        WriteFile(january, c.Before);
        TImportOptions options;
        options.Force = c.Force;
        if (c.Outcome == TOutcome::Refused) {
            const TImportError error = Failure(options);
            EXPECT_EQ(error.Kind(), TImportError::TKind::Existing);
            EXPECT_EQ(error.what(), "« " + january.string() + " » existe déjà et diffère : rien n'a été écrit");
            EXPECT_EQ(error.Paths(), std::vector<std::string>{january.string()});
            // December and February had no conflict, yet they are not written either, nor is
            // station.txt: existing months are compared before the first write.
            EXPECT_EQ(Tree(Out), (std::vector<std::string>{"2025", "2025/janvier.dbf"}));
            EXPECT_EQ(Contents(january), c.Before);
            continue;
        }
        const TImportSummary summary = Import(options);
        EXPECT_TRUE(summary.Complete());
        // Whichever way it was accepted, January ends up as the record has it.
        EXPECT_EQ(Contents(january), GoodMonth(31));
        EXPECT_EQ(summary.Written.size(), 2u) << "December and February are new";
        // Picks the one list of the summary that should hold January for this case.
        const std::vector<TWrittenMonth>& january2025 = c.Outcome == TOutcome::UpToDate  ? summary.UpToDate
                                                        : c.Outcome == TOutcome::Updated ? summary.Updated
                                                                                         : summary.Replaced;
        ASSERT_EQ(january2025.size(), 1u);
        EXPECT_EQ(january2025.front().Path, january.string());
        // Together with the size checked above, this shows that January is in no other list.
        EXPECT_EQ(summary.UpToDate.size() + summary.Updated.size() + summary.Replaced.size(), 1u);
    }
}

TEST_F(ArchiveImportTest, TheSummaryCountsEveryKindOfMonth) {
    // One month of each kind: December is identical, January stops at day 20 and will grow, and
    // February is absent and will be written.
    WriteFile(Out / "2024/decembre.dbf", GoodMonth(31));
    WriteFile(Out / "2025/janvier.dbf", GoodMonth(20));
    const std::vector<std::string> lines = ImportSummaryLines(Import());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1],
              "1 fichier de mois écrit dans « " + Out.string() + " » (de 2024 à 2025) ; 1 mis à jour, 1 déjà à jour.");
    // The second run has nothing left to write, so all three months count as up to date and the
    // sentence takes its form for none.
    const std::vector<std::string> again = ImportSummaryLines(Import());
    EXPECT_EQ(again[1], "Aucun fichier de mois écrit dans « " + Out.string() + " » (de 2024 à 2025) ; 3 déjà à jour.");
}

TEST_F(ArchiveImportTest, StationFileNamesTheStationItsPeriodAndTheMonthsLeftOut) {
    // February 2025 in progress; January lacks its 15th: left out.
    Station = Dir.Write("etmgeg_269.txt", StationFileText(StationDays(2024, 12, 1, 31) + StationDays(2025, 1, 1, 14) +
                                                          StationDays(2025, 1, 16, 31) + StationDays(2025, 2, 1, 3)))
                  .string();
    Import();
    const auto station = ReadArchiveStation(Out);
    ASSERT_TRUE(station);
    EXPECT_EQ(station->Number, 269);
    EXPECT_EQ(station->Source, "KNMI");
    // The file's name alone, without the folder it was read from.
    EXPECT_EQ(station->File, "etmgeg_269.txt");
    EXPECT_EQ(station->FirstDay, "2024-12-01");
    // The period ends at the record's last day, although February is not complete.
    EXPECT_EQ(station->LastDay, "2025-02-03");
    // Only the length of a YYYY-MM-DD date is checked, since the day itself depends on when the
    // test runs.
    EXPECT_EQ(station->ImportedOn.size(), 10u);
    // A hole inside a month leaves the whole month out, although 30 of its days are there. Days
    // lacking at the end of the record, as in February, only mean a month in progress.
    EXPECT_EQ(station->LeftOut, (std::vector<TArchiveLeftOut>{{2025, 1, "jour 15 absent"}}));
    EXPECT_EQ(ParseArchiveStation(Contents(Out / "station.txt"), "station.txt"), *station) << "read back as written";

    // The record completed: January comes in and leaves the list, the
    // period grows.
    Station = Dir.Write("etmgeg_269.txt", StationFileText(StationDays(2025, 1, 1, 31) + StationDays(2025, 2, 1, 28)))
                  .string();
    Import();
    const auto later = ReadArchiveStation(Out);
    ASSERT_TRUE(later);
    // The new file starts in January 2025, but the archive still holds December from the first
    // import, so its period keeps the earlier start.
    EXPECT_EQ(later->FirstDay, "2024-12-01");
    EXPECT_EQ(later->LastDay, "2025-02-28");
    EXPECT_TRUE(later->LeftOut.empty());
}

// Reproducible builds fix the import's date (the example archive the build
// makes); anything but a plain count of seconds is no such date.
TEST_F(ArchiveImportTest, SourceDateEpochFixesTheImportDate) {
    // 1782432000 is 20630 days of 86400 seconds, which falls on 26 June 2026. Zero is a valid date
    // too, the epoch itself, and must not be taken for an unset variable.
    struct TCase {
        const char* Epoch;
        bool Fixed;
    } const cases[] = {{"1782432000", true}, {"0", true}, {"-1", false}, {"12ab", false}, {"", false}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Epoch);
        // Starts without a station.txt, so the date read below can only come from this import.
        fs::remove_all(Out);
        {
            // The variable is needed only while the import runs; the inner scope ends before the
            // file is read back.
            const TEnvironment epoch("SOURCE_DATE_EPOCH", std::string(c.Epoch));
            Import();
        }
        const auto station = ReadArchiveStation(Out);
        ASSERT_TRUE(station);
        // For the values not accepted, the date depends on the day of the run, so the check is
        // only that they were not read as zero.
        if (c.Fixed)
            EXPECT_EQ(station->ImportedOn, std::string(c.Epoch) == "0" ? "1970-01-01" : "2026-06-26");
        else
            EXPECT_NE(station->ImportedOn, "1970-01-01");
    }
}

TEST_F(ArchiveImportTest, AnotherStationsArchiveIsRefusedUnlessForced) {
    WriteFile(Out / "station.txt", "station = 260\nsource = KNMI\npremier jour = 2020-01-01\ndernier jour = "
                                   "2020-12-31\n");
    WriteFile(Out / "2020/janvier.dbf", GoodMonth(31));
    const TImportError error = Failure();
    EXPECT_EQ(error.Kind(), TImportError::TKind::OtherStation);
    EXPECT_EQ(error.what(), "« " + Out.string() + " » tient les mois de la station 260 (KNMI), et « " + Station +
                                " » est de la station 269 (KNMI) : rien n'a été écrit");
    // The refusal adds nothing, not even a month for which the archive has no file.
    EXPECT_EQ(Tree(Out), (std::vector<std::string>{"2020", "2020/janvier.dbf", "station.txt"}));

    // Forced, the archive becomes the new station's alone: the other
    // station's months that the record does not rewrite go with the renames.
    TImportOptions force;
    force.Force = true;
    const TImportSummary summary = Import(force);
    const auto station = ReadArchiveStation(Out);
    ASSERT_TRUE(station);
    EXPECT_EQ(station->Number, 269);
    EXPECT_EQ(station->FirstDay, "2024-12-01") << "the period is the new record's alone";
    EXPECT_EQ(station->LastDay, "2025-02-03");
    // The 2020 folder is gone along with its only month: a year left empty by the removal does not
    // stay.
    EXPECT_EQ(Tree(Out), (std::vector<std::string>{"2024", "2024/decembre.dbf", "2025", "2025/fevrier.dbf",
                                                   "2025/janvier.dbf", "station.txt"}));
    ASSERT_EQ(summary.Removed.size(), 1u);
    EXPECT_EQ(summary.Removed[0].Path, (Out / "2020/janvier.dbf").string());
    const std::vector<std::string> lines = ImportSummaryLines(summary);
    // Searches for the whole sentence, so the test does not depend on where it stands in the
    // summary.
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "1 fichier de mois supprimé (--force), qui était de la station 260 (KNMI) : l'archive ne "
                        "tient que la station 269 (KNMI)."),
              lines.end());
}

TEST_F(ArchiveImportTest, TheAirPressureIsKeptInComplementsBesideTheDaysOfEarlierImports) {
    // Writes a record whose header ends with the PG column, under the same file name each time,
    // and returns its path. Each line passed in must therefore end with a pressure field, even a
    // blank one.
    const auto station = [&](const std::string& lines) {
        return Dir
            .Write("etmgeg_269.txt",
                   "# STN,YYYYMMDD,DDVEC,FHVEC,   FG,   TG,   TN,   TX,   SQ,   RH,   NG,   UG,   PG\n" + lines)
            .string();
    };
    const auto day = [](int date, const char* pressure) {
        return "  269," + std::to_string(date) + "," + std::string(kGoodValues) + "," + pressure + "\n";
    };
    // 1 February 2025 only, then the whole of January: the file keeps both,
    // in the order of the dates; a pressure out of reason is no pressure.
    Station = station(day(20250201, "10132"));
    // The record counts in tenths: 10132 is written as 1013.2.
    EXPECT_EQ(Import().PressureDays, 1u);
    EXPECT_EQ(Contents(Out / "complements.csv"), "date,pression\n2025-02-01,1013.2\n");
    std::string january;
    // Plain counting over the date written as a number works because the range stays inside one
    // month.
    for (int date = 20250101; date <= 20250131; ++date)
        january += day(date, date == 20250102 ? "     " : date == 20250103 ? "  100" : " 9987");
    Station = station(january);
    // 31 days less the blank of the 2nd and the rejected 100 of the 3rd, which would be 10.0. It
    // counts this record's days, not the 1 February kept from before.
    EXPECT_EQ(Import().PressureDays, 29u);
    const std::string text = Contents(Out / "complements.csv");
    // A day without a usable pressure keeps its line with an empty field, so the dates stay
    // continuous.
    const std::string head = "date,pression\n2025-01-01,998.7\n2025-01-02,\n2025-01-03,\n2025-01-04,998.7\n";
    const std::string tail = "2025-01-31,998.7\n2025-02-01,1013.2\n";
    EXPECT_EQ(text.substr(0, head.size()), head);
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);

    // A record without pressure leaves the file as it was.
    const std::string before = Contents(Out / "complements.csv");
    Station = Dir.Write("etmgeg_269.txt", StationFileText(StationDays(2025, 1, 1, 31))).string();
    // Zero days of pressure must not be taken as a reason to empty the file or to blank the
    // January values.
    EXPECT_EQ(Import().PressureDays, 0u);
    EXPECT_EQ(Contents(Out / "complements.csv"), before);
}

TEST_F(ArchiveImportTest, AFolderWhereAMonthFileBelongsIsRefusedBeforeAnythingIsWritten) {
    fs::create_directories(Out / "2025/janvier.dbf");
    // Force allows a file to be replaced, not a folder, so both runs fail alike. Neither changes
    // anything, which lets the second start from the same state.
    for (const bool force : {false, true}) {
        SCOPED_TRACE(force ? "forced" : "not forced");
        TImportOptions options;
        options.Force = force;
        const TImportError error = Failure(options);
        EXPECT_EQ(error.Kind(), TImportError::TKind::Write);
        EXPECT_EQ(error.what(), "« " + (Out / "2025/janvier.dbf").string() +
                                    " » n'est pas un fichier ordinaire : rien n'a été écrit");
        EXPECT_EQ(Tree(Out), (std::vector<std::string>{"2025", "2025/janvier.dbf"}));
    }
}

TEST_F(ArchiveImportTest, AFailedRenameNamesTheFilesAlreadyInPlaceAndLeavesNoStaging) {
    // Once every month is staged, January's place becomes a folder, which
    // no file can be renamed over.
    TImportOptions options;
    // The callback is the only way in between staging and renaming: with three months to write,
    // done == 3 means that all are staged and none is renamed yet.
    options.Progress = [&](std::size_t done, std::size_t) {
        if (done == 3)
            fs::create_directories(Out / "2025/janvier.dbf/kept");
    };
    const TImportError error = Failure(options);
    EXPECT_EQ(error.Kind(), TImportError::TKind::Write);
    // Months are put in place in date order, so December is already there when January fails. It
    // is not taken back, which is why the error has to name it.
    EXPECT_EQ(error.InPlace(), std::vector<std::string>{(Out / "2024/decembre.dbf").string()});
    // February and station.txt come after the failed rename and are absent; the folder in
    // January's place keeps its content.
    EXPECT_EQ(Tree(Out), (std::vector<std::string>{"2024", "2024/decembre.dbf", "2025", "2025/janvier.dbf",
                                                   "2025/janvier.dbf/kept"}));
    EXPECT_EQ(Contents(Out / "2024/decembre.dbf"), GoodMonth(31));
}

TEST_F(ArchiveImportTest, AnInterruptionWhileStagedRemovesTheStagingAndChangesNothing) {
    WriteFile(Out / "2025/janvier.dbf", GoodMonth(10));
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        // Made anew for each signal, so that the flag and the signal recorded in one pass do not
        // carry over to the next.
        const TInterruptSignals interrupts;
        TImportOptions options;
        options.Cancel = interrupts.Flag();
        // Raised with two of the three months staged. std::raise returns only once the handler has
        // run, so the flag is already set when the import goes on.
        options.Progress = [signal](std::size_t done, std::size_t) {
            if (done == 2)
                std::raise(signal);
        };
        EXPECT_EQ(Failure(options).Kind(), TImportError::TKind::Cancelled);
        EXPECT_EQ(interrupts.Signal(), signal);
        EXPECT_EQ(Tree(Out), (std::vector<std::string>{"2025", "2025/janvier.dbf"}));
        // This January could have been updated without force, so keeping its ten days shows that
        // no rename took place.
        EXPECT_EQ(Contents(Out / "2025/janvier.dbf"), GoodMonth(10));
    }
    // The next import goes through, and leaves nothing hidden.
    EXPECT_TRUE(Import().Complete());
    EXPECT_EQ(Tree(Out), (std::vector<std::string>{"2024", "2024/decembre.dbf", "2025", "2025/fevrier.dbf",
                                                   "2025/janvier.dbf", "station.txt"}));
}

TEST_F(ArchiveImportTest, TheStagingOfAKilledImportIsNeverReadAndTheNextImportRemovesIt) {
    // What an import killed with SIGKILL leaves: its staged months, hidden in
    // a year folder that holds nothing else.
    const fs::path staging = Out / "2025/.previsions-import-Kd83hQ";
    WriteFile(staging / "janvier.dbf", GoodMonth(31));
    WriteFile(staging / "fevrier.dbf", GoodMonth(3));
    EXPECT_TRUE(FindYears(Out).empty());
    EXPECT_TRUE(FindYears(Out / "2025").empty()) << "a year folder holding only staging holds no year";
    EXPECT_TRUE(LoadMonthArchive({Out / "2025"}).Months.empty());

    // A staging folder that a running import holds stays.
    const fs::path running = Out / "2024/.previsions-import-running";
    WriteFile(running / "decembre.dbf", GoodMonth(31));
    {
        // Imports tell an abandoned staging folder from a live one by its lock, so holding it here
        // stands for an import still at work.
        const THeldFolder held(running);
        Import();
        // The staging without a lock goes, although it lies in a year folder that this import
        // writes to.
        EXPECT_FALSE(fs::exists(staging));
        EXPECT_TRUE(fs::exists(running / "decembre.dbf"));
    }
    // Same folder, but the lock went with the scope above, so it now counts as abandoned.
    Import();
    EXPECT_FALSE(fs::exists(running));
}

TEST_F(ArchiveImportTest, TwoImportsIntoOneArchiveRunOneAfterTheOther) {
    fs::create_directories(Out);
    std::atomic<bool> done{false};
    // Declared outside the block so that the thread can outlive the lock it waits for.
    std::thread second;
    {
        // An import already running holds the archive: the next one waits.
        const THeldFolder held(Out);
        second = std::thread([&] {
            Import();
            done = true;
        });
        // Gives the import time to reach the lock. A slow start cannot fail the test, since a
        // thread that has not begun leaves done false and the folder empty too.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(done.load());
        EXPECT_TRUE(Tree(Out).empty()) << "nothing is written while another import holds the archive";
    }
    // Must come after the block: joining while the lock is held would wait for an import that
    // waits for the lock.
    second.join();
    EXPECT_TRUE(done.load());

    // Two at once: one writes, the other finds the months up to date.
    fs::remove_all(Out);
    TImportSummary first;
    TImportSummary other;
    // Each thread fills its own summary, and both are read only after the joins, so they need no
    // lock.
    std::thread a([&] { first = Import(); });
    std::thread b([&] { other = Import(); });
    a.join();
    b.join();
    // Which import goes first is left open, so only the sums are fixed: three months written once
    // and found up to date once.
    EXPECT_EQ(first.Written.size() + other.Written.size(), 3u);
    EXPECT_EQ(first.UpToDate.size() + other.UpToDate.size(), 3u);
    // Two year folders, three months and station.txt.
    EXPECT_EQ(Tree(Out).size(), 6u) << "no staging left";
}

TEST_F(ArchiveImportTest, ACancelledWaitForTheArchiveWritesNothing) {
    fs::create_directories(Out);
    // Held until the test ends, so the import can finish only through the cancellation.
    const THeldFolder held(Out);
    std::atomic<bool> cancel{false};
    TImportOptions options;
    options.Cancel = &cancel;
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        cancel = true;
    });
    // The import waits on this thread while the other raises the flag, so the wait itself has to
    // look at the flag; a blocking lock call would hang here.
    EXPECT_EQ(Failure(options).Kind(), TImportError::TKind::Cancelled);
    // The thread uses the local flag, so it must end before the flag goes out of scope.
    canceller.join();
    EXPECT_TRUE(Tree(Out).empty());
}

TEST_F(ArchiveImportTest, WritesEachYearsFolderAndNothingElse) {
    const TImportSummary summary = Import();
    EXPECT_TRUE(summary.Complete());
    EXPECT_EQ(Tree(Out), (std::vector<std::string>{"2024", "2024/decembre.dbf", "2025", "2025/fevrier.dbf",
                                                   "2025/janvier.dbf", "station.txt"}));
    // A month in progress is written with the days it has, with no filler for the rest.
    EXPECT_EQ(Contents(Out / "2025/fevrier.dbf"), "1 " + std::string(kGoodRecord) + "\n2 " + std::string(kGoodRecord) +
                                                      "\n3 " + std::string(kGoodRecord) + "\n");
    ASSERT_EQ(summary.Written.size(), 3u);
    // The months are listed in date order, which puts February last, at index 2.
    EXPECT_EQ(summary.Written[2].Path, (Out / "2025/fevrier.dbf").string());
    EXPECT_EQ(summary.Written[2].Days, 3);
}

TEST_F(ArchiveImportTest, AnExistingFileStopsEverythingUnlessForced) {
    EarlierJanuary();
    const std::string earlier = Contents(Out / "2025/janvier.dbf");
    const TImportError error = Failure();
    EXPECT_EQ(error.Kind(), TImportError::TKind::Existing);
    EXPECT_EQ(error.what(),
              "« " + (Out / "2025/janvier.dbf").string() + " » existe déjà et diffère : rien n'a été écrit");
    // One conflicting month out of three holds back the other two as well.
    EXPECT_EQ(Tree(Out), (std::vector<std::string>{"2025", "2025/janvier.dbf"}));
    EXPECT_EQ(Contents(Out / "2025/janvier.dbf"), earlier);

    TImportOptions force;
    force.Force = true;
    Import(force);
    // Compares only the first day's line: two characters for "1 " and then the record.
    EXPECT_EQ(Contents(Out / "2025/janvier.dbf").substr(0, 2 + kGoodRecord.size()), "1 " + std::string(kGoodRecord));
    EXPECT_EQ(Tree(Out).size(), 6u);
}

// A write that fails half-way (the file size limit stands in for a full
// disk, which cannot be made here without mounting one) leaves the earlier
// files as they were and no trace of the import.
TEST_F(ArchiveImportTest, AFailedWriteLeavesTheEarlierFilesIntact) {
    EarlierJanuary();
    const std::string earlier = Contents(Out / "2025/janvier.dbf");
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // Going past the limit sends SIGXFSZ, which ends the process by default. Once ignored, the
    // write fails with an error that the import can report.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered, so it can be raised again afterwards without privileges.
    small.rlim_cur = 100; // bytes: less than a month file
    ::setrlimit(RLIMIT_FSIZE, &small);
    TImportOptions force;
    force.Force = true;
    // The limit covers the whole process, so nothing but the import runs under it. The error is
    // kept and checked once the limit is restored, when the test may write files again.
    const TImportError error = Failure(force);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(error.Kind(), TImportError::TKind::Write);
    // December is the first month written, so it is the one named, by its final path and not its
    // staged one.
    EXPECT_EQ(error.what(),
              "« " + (Out / "2024/decembre.dbf").string() + " » : écriture impossible (fichier trop grand)");
    EXPECT_TRUE(error.InPlace().empty());
    EXPECT_EQ(Tree(Out), (std::vector<std::string>{"2025", "2025/janvier.dbf"})) << "no 2024 folder, no staging";
    EXPECT_EQ(Contents(Out / "2025/janvier.dbf"), earlier);
}

TEST_F(ArchiveImportTest, AReadOnlyFolderLeavesTheEarlierFilesIntact) {
    EarlierJanuary();
    const std::string earlier = Contents(Out / "2025/janvier.dbf");
    // Without the write permission the folder can still be listed and its files read, but nothing
    // can be created or renamed in it.
    fs::permissions(Out / "2025", fs::perms::owner_read | fs::perms::owner_exec);
    // Permission bits do not bind root, so as root the import would succeed and the test would
    // prove nothing.
    RunUnprivileged(Dir.Path(), [&] {
        TImportOptions force;
        force.Force = true;
        const TImportError error = Failure(force);
        EXPECT_EQ(error.Kind(), TImportError::TKind::Write);
        // December's folder can be made, so the failure comes at January, the first month in the
        // protected folder.
        EXPECT_EQ(error.what(),
                  "« " + (Out / "2025/janvier.dbf").string() + " » : écriture impossible (permission refusée)");
        EXPECT_EQ(Contents(Out / "2025/janvier.dbf"), earlier);
    });
    // Restored so that the temporary folder can be deleted with its content.
    fs::permissions(Out / "2025", fs::perms::owner_all);
    // The 2024 folder must be gone too, although nothing prevented writing there.
    EXPECT_EQ(Tree(Out), (std::vector<std::string>{"2025", "2025/janvier.dbf"}));
}

} // namespace
