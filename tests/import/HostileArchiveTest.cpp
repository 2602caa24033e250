// An import into an archive that someone else handed over: links where the
// import makes, writes or deletes, FIFOs and devices in place of its own
// files, a damaged complements.csv, an unreadable month file, a read-only
// archive already up to date. Nothing outside the archive is touched, no
// read blocks, and every refusal names the file.

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "data/ArchiveStation.h"
#include "import/Import.h"
#include "support/ChildProcess.h"
#include "support/FileTree.h"
#include "support/StationFixture.h"
#include "support/TempDir.h"
#include "support/Unprivileged.h"

namespace {

namespace fs = std::filesystem;

// Runs the body in a child process with a time limit, so a read that never returns fails one case
// and does not hang the whole run. Only the returned string and what the body did on disk reach
// the parent; changes to variables stay in the child.
std::string WithinSeconds(int seconds, const std::function<std::string()>& body) {
    return InChildProcess(seconds, 0, body);
}

// Gives each test its own folder, with two station files to import and, beside them, the empty
// archive Out. The parent of the archive therefore holds the import's own sources, which a
// deletion through a link to ".." would destroy.
class HostileArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The whole of January and the first three days of February, so an import of this file
        // concerns two months of 2025.
        Station = Dir.Write("etmgeg_269.txt", StationFileText(StationDays(2025, 1, 1, 31) + StationDays(2025, 2, 1, 3)))
                      .string();
        // One day with a PG column, which is what brings complements.csv into play. Its 10132
        // becomes 1013.2 there.
        WithPressure = Dir.Write("pressure_269.txt", "# STN,YYYYMMDD,DDVEC,   FG,   TG,   TN,   TX,   SQ,   RH,   NG, "
                                                     "  UG,   PG\n  269,20250101,  225,   42,   76,   51,   94,   -1, "
                                                     " 158,    8,   86,10132\n")
                           .string();
        Out = Dir.Path() / "out";
        fs::create_directories(Out);
    }

    // What the import raised, or "accepted".
    std::string Outcome(const std::string& station, bool force = false) {
        TImportOptions options;
        options.Force = force;
        try {
            ImportStationRecords({station}, Out.string(), options);
        } catch (const std::exception& error) {
            return error.what();
        }
        return "accepted";
    }

    TTempDir Dir;
    std::string Station;
    std::string WithPressure;
    fs::path Out;
};

TEST_F(HostileArchiveTest, ALinkNamedAsAStagingFolderIsNeverFollowed) {
    // An archive unpacked from someone's tarball, with links named as the
    // staging of a killed import: to the archive's parent, and in a year
    // folder to that folder itself.
    const fs::path outside = Dir.Path() / "outside.txt";
    // The stream is a temporary, closed at the end of the statement, so the content is on disk
    // before the import starts.
    std::ofstream(outside) << "kept\n";
    fs::create_directories(Out / "2025");
    // March is in neither source file, so the import has no reason of its own to touch this file.
    // If it disappears, it was deleted through a link.
    std::ofstream(Out / "2025/mars.dbf") << "1 1 1 1 1.0 1.0 1.0 so fa so 0.0 0.0\n";
    // A relative target is resolved from the folder that holds the link: ".." here is the folder
    // of outside.txt and of the source files, and "." below is 2025 itself.
    fs::create_directory_symlink("..", Out / ".previsions-import-x");
    fs::create_directory_symlink(".", Out / "2025/.previsions-import-y");
    // The second round imports over the months written by the first, with the links still in
    // place, so both a new and an existing archive are covered.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(Outcome(Station, true), "accepted");
        EXPECT_TRUE(fs::exists(outside)) << "a file outside the archive was deleted";
        EXPECT_TRUE(fs::exists(Out / "2025/mars.dbf")) << "a month file was deleted through a link";
        EXPECT_TRUE(fs::exists(Station));
        // The link itself must also stay: it is neither followed nor cleaned away.
        EXPECT_TRUE(fs::is_symlink(Out / ".previsions-import-x"));
    }
}

// Each case plants one link on a path that the import would write, then tries with and without
// force. The refusal is the same both times, since force does not allow a link to be followed.
TEST_F(HostileArchiveTest, ALinkWhereTheImportWritesIsRefusedAndItsTargetUntouched) {
    const fs::path victim = Dir.Path() / "victim.txt";
    struct TCase {
        const char* Name;
        const char* Link; // in the archive
        // The complements case needs the file with pressures, as the other one has no reason to
        // write complements.csv.
        std::string Station;
        std::string Message;
    };
    const std::vector<TCase> cases = {
        {"station", "station.txt", Station,
         "« " + (Out / "station.txt").string() +
             " » est un lien symbolique, que l'importation ne suit pas : rien n'a été écrit"},
        {"complements", "complements.csv", WithPressure,
         "« " + (Out / "complements.csv").string() +
             " » est un lien symbolique, que l'importation ne suit pas : rien n'a été écrit"},
        {"month", "2025/janvier.dbf", Station,
         "« " + (Out / "2025/janvier.dbf").string() +
             " » est un lien symbolique, que l'importation ne suit pas : rien n'a été écrit"},
        {"year", "2025", Station,
         "« " + (Out / "2025").string() +
             " » est un lien symbolique, que l'importation ne suit pas : rien n'a été écrit"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Starts each case from an empty archive. remove_all deletes links without following them,
        // so the targets of the previous case survive.
        fs::remove_all(Out);
        fs::create_directories(Out / "2025");
        std::ofstream(victim) << "victim\n";
        // The year must link to a folder, not to the victim file, and the real 2025 has to go
        // first because a link cannot be made on an existing path.
        if (std::string(c.Link) == "2025") {
            fs::remove(Out / "2025");
            fs::create_directories(Dir.Path() / "elsewhere");
            fs::create_directory_symlink(Dir.Path() / "elsewhere", Out / "2025");
        } else {
            fs::create_symlink(victim, Out / c.Link);
        }
        for (const bool force : {false, true}) {
            EXPECT_EQ(Outcome(c.Station, force), c.Message);
            EXPECT_EQ(Contents(victim), "victim\n");
            // Replacing the link with an ordinary file would leave the victim intact too, so the
            // link is checked separately.
            EXPECT_TRUE(fs::is_symlink(Out / c.Link));
            // The folder "elsewhere" exists only once the year case has made it, and it must then
            // stay empty: no month file may be written through the link.
            EXPECT_TRUE(!fs::exists(Dir.Path() / "elsewhere") || fs::is_empty(Dir.Path() / "elsewhere"));
        }
    }
}

// Opening a FIFO to read normally waits for a writer, and /dev/zero never reaches an end. The type
// of the file therefore has to be checked before its content is read.
TEST_F(HostileArchiveTest, AFifoOrADeviceInPlaceOfTheArchivesFilesIsRefusedWithoutBlocking) {
    for (const char* name : {"station.txt", "complements.csv"}) {
        for (const bool fifo : {true, false}) {
            SCOPED_TRACE(std::string(name) + (fifo ? " FIFO" : " /dev/zero"));
            fs::remove_all(Out);
            fs::create_directories(Out);
            const fs::path path = Out / name;
            if (fifo)
                ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
            else
                fs::create_symlink("/dev/zero", path);
            // The device is reached through a link, so it is refused as a link and the message
            // differs from the FIFO's.
            const std::string expected =
                "« " + path.string() +
                (fifo ? " » n'est pas un fichier ordinaire : rien n'a été écrit"
                      : " » est un lien symbolique, que l'importation ne suit pas : rien n'a été écrit");
            // Force is on, to show that it does not lift this refusal either.
            EXPECT_EQ(WithinSeconds(10, [&] { return Outcome(WithPressure, true); }), expected);
            EXPECT_TRUE(fifo ? fs::is_fifo(fs::symlink_status(path)) : fs::is_symlink(path));
            // The planted entry must be the only one left: no year folder, no staging folder and
            // no second file, even when the fault lies in complements.csv and station.txt could
            // have been written.
            EXPECT_EQ(std::distance(fs::directory_iterator(Out), fs::directory_iterator()), 1);
        }
    }
}

TEST_F(HostileArchiveTest, ADamagedComplementsFileIsKeptUnlessForcedToBeRebuilt) {
    ASSERT_EQ(Outcome(WithPressure), "accepted");
    // An earlier year's pressures, then the last byte cut.
    const std::string damaged = "date,pression\n2024-12-30,1001.5\n2024-12-31,1002";
    std::ofstream(Out / "complements.csv", std::ios::binary) << damaged;
    EXPECT_EQ(Outcome(WithPressure), "« " + (Out / "complements.csv").string() +
                                         " », ligne 3 : la dernière ligne ne finit pas par un saut de ligne : le "
                                         "fichier est gardé tel quel, rien n'a été écrit");
    // The refusal keeps the file byte for byte, because its 2024 days are not in the record being
    // imported and could not be rebuilt from it.
    EXPECT_EQ(Contents(Out / "complements.csv"), damaged);

    TImportOptions force;
    force.Force = true;
    // Called directly because the summary is needed, which Outcome throws away.
    const TImportSummary summary = ImportStationRecords({WithPressure}, Out.string(), force);
    // Fatal, since the next line dereferences this optional value.
    ASSERT_TRUE(summary.ComplementsDropped);
    // Both 2024 days count as lost, the one on the unfinished line included. The new file holds
    // only the day of the record.
    EXPECT_EQ(*summary.ComplementsDropped, 2u);
    EXPECT_EQ(Contents(Out / "complements.csv"), "date,pression\n2025-01-01,1013.2\n");
    const std::vector<std::string> lines = ImportSummaryLines(summary);
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "« " + (Out / "complements.csv").string() +
                            " » abîmé, refait à partir du relevé (--force) : 2 jours d'avant perdus."),
              lines.end());
}

// An existing month that cannot be read cannot be compared with the new one, so the import has to
// report the denied permission and not a difference.
TEST_F(HostileArchiveTest, AnUnreadableMonthFileIsNotSaidToDiffer) {
    ASSERT_EQ(Outcome(Station), "accepted");
    const fs::path january = Out / "2025/janvier.dbf";
    fs::permissions(january, fs::perms::none);
    // Root reads a file whatever its mode, so the refusal can be seen only without those
    // privileges.
    RunUnprivileged(Dir.Path(), [&] {
        EXPECT_EQ(Outcome(Station), "« " + january.string() +
                                        " » existe déjà mais ne peut pas être lu (permission refusée) : rien n'a "
                                        "été écrit");
    });
    fs::permissions(january, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(HostileArchiveTest, AnImportWithNothingToChangeSucceedsOnAReadOnlyArchive) {
    ASSERT_EQ(Outcome(WithPressure), "accepted");
    const std::string station = Contents(Out / "station.txt");
    // An older import date: an import that changes nothing leaves it.
    std::string older = station;
    const std::size_t at = older.find("importé le = ");
    ASSERT_NE(at, std::string::npos);
    older.replace(at + 13, 10, "2000-01-01");
    std::ofstream(Out / "station.txt", std::ios::binary) << older;
    // Without the write right, nothing can be created, renamed or deleted in these folders, not
    // even a staging folder. An import that prepared its writes before finding that nothing
    // changes would fail here.
    for (const fs::path& folder : {Out / "2025", Out})
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    RunUnprivileged(Dir.Path(), [&] { EXPECT_EQ(Outcome(WithPressure), "accepted"); });
    // The write right is given back because the folders' contents could not be deleted without it.
    for (const fs::path& folder : {Out, Out / "2025"})
        fs::permissions(folder, fs::perms::owner_all);
    // A read-only folder does not by itself stop an existing file from being rewritten in place,
    // so the content is compared as well.
    EXPECT_EQ(Contents(Out / "station.txt"), older);
}

} // namespace
