/*
 * Runs the archive reader and the digest's writer and reader on real temporary folders, first with
 * sound files, then with a FIFO, a link to /dev/zero or a 64 MB file in a file's place.
 * WriteArchive builds the sound archive and Plant then swaps one of its files, so the build comes
 * first. Reads that could hang go through FinishesWithin. A refusal is recognised by the quoted
 * path in its message, and for a link also by the words "lien symbolique".
 */
#include "archive/ArchiveContent.h"
#include "archive/BilanDigest.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "data/Errors.h"
#include "support/TempDir.h"
#include "support/Within.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, so a comparison with known text still fails.
std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// An archive of one year of the shipped months, with its station and
// complements.
void WriteArchive(const TTempDir& folder) {
    fs::create_directory(folder.Path() / "2024");
    // copy_file throws when the target exists, so the folder must be a fresh one.
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(PREVISIONS_SOURCE_DIR) / "samples"))
        if (entry.path().extension() == ".dbf")
            fs::copy_file(entry.path(), folder.Path() / "2024" / entry.path().filename());
    folder.Write("station.txt", "station = 269\nnom = LELYSTAD\nsource = KNMI\n");
    // The second day has no pressure, yet it counts: the first test expects two complements from
    // these two rows.
    folder.Write("complements.csv", "date,pression\n2024-01-01,1013.2\n2024-01-02,\n");
}

enum class TKind { Fifo, LinkToZero, Huge };

// The old file goes first, because mkfifo and create_symlink both fail on a name already taken;
// removing an absent file is no error. The assertion leaves only this function, so after a failed
// mkfifo the caller still goes on.
void Plant(const fs::path& file, TKind kind) {
    fs::remove(file);
    switch (kind) {
    case TKind::Fifo:
        ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
        break;
    case TKind::LinkToZero:
        fs::create_symlink("/dev/zero", file);
        break;
    case TKind::Huge:
        std::ofstream(file).close();
        fs::resize_file(file, 64u << 20); // sparse: no disk taken
        break;
    }
}

const char* KindName(TKind kind) {
    return kind == TKind::Fifo ? "FIFO" : kind == TKind::LinkToZero ? "link to /dev/zero" : "64 MB";
}

TEST(ArchiveDoorTest, OpensAnArchiveWithItsStationAndComplements) {
    TTempDir folder;
    WriteArchive(folder);
    const TArchiveContent content = ReadArchive(folder.Path());
    EXPECT_EQ(content.FolderError, "");
    EXPECT_EQ(content.StationError, "");
    EXPECT_EQ(content.ComplementsError, "");
    ASSERT_TRUE(content.Station);
    EXPECT_EQ(content.Station->Name, "LELYSTAD");
    EXPECT_EQ(content.Complements.size(), 2u);
    // 365 although 2024 has 366 days: a count taken from the calendar would fail here.
    EXPECT_EQ(content.Analogues.Days.Size(), 365);
    // A missing folder is told in the result, not by an exception.
    EXPECT_NE(ReadArchive(folder.Path() / "absent").FolderError, "");
}

// Each file beside the years, as a FIFO, a link to an endless device or a
// huge file, is named and left aside at once; the months still load.
TEST(ArchiveDoorTest, AFileBesideTheYearsThatIsNoFileOfTheProgramsIsRefusedAtOnce) {
    for (const char* name : {"station.txt", "complements.csv"})
        for (const TKind kind : {TKind::Fifo, TKind::LinkToZero, TKind::Huge}) {
            SCOPED_TRACE(std::string(name) + ", " + KindName(kind));
            TTempDir folder;
            WriteArchive(folder);
            Plant(folder.Path() / name, kind);
            TArchiveContent content;
            // Opening a FIFO for reading normally waits for a writer, and none comes here;
            // /dev/zero has no end. The time limit is what shows such a wait.
            FinishesWithin(20s, "opening the archive", [&] { content = ReadArchive(folder.Path()); });
            const std::string& error =
                std::string(name) == "station.txt" ? content.StationError : content.ComplementsError;
            // Only the quoted path is looked for, since one check serves all three kinds of file.
            EXPECT_NE(error.find("« " + (folder.Path() / name).string() + " »"), std::string::npos) << error;
            EXPECT_EQ(content.Months.Years.size(), 1u);
            EXPECT_EQ(content.Analogues.Days.Size(), 365);
            // The bilan's reading says the same.
            TArchiveFolders read;
            FinishesWithin(20s, "reading the folders", [&] { read = ReadArchiveFolders({folder.Path()}); });
            // The whole text is compared, so both ways of reading must word the refusal alike.
            EXPECT_EQ(std::string(name) == "station.txt" ? read.StationError : read.ComplementsError, error);
        }
}

// A digest the parser accepts: years in order, a share between 0 and 1, an error that is not
// negative. The damaged cases below search for these very figures in its text, so a change here
// needs the same change there.
TBilanDigest SomeDigest() {
    TBilanDigest digest;
    digest.Signature = "0123456789abcdef0123456789abcdef";
    digest.FirstYear = 2015;
    digest.LastYear = 2024;
    digest.Values = {{"analogs/direction/pc", 0.31}, {"default/tmin/mae", 1.75}};
    return digest;
}

TEST(ArchiveDoorTest, TheDigestIsKeptAndReadBackChecked) {
    TTempDir folder;
    const TBilanDigest digest = SomeDigest();
    WriteBilanDigest(folder.Path(), digest);
    const std::optional<TBilanDigest> read = ReadBilanDigest(folder.Path(), digest.Signature);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Values, digest.Values);
    EXPECT_EQ(read->FirstYear, 2015);
    // The signature acts as the key: a sound digest asked for under another one counts as none.
    EXPECT_FALSE(ReadBilanDigest(folder.Path(), "another"));

    const std::string text = BilanDigestText(digest);
    struct TCase {
        const char* Name;
        std::string From, To;
    } const cases[] = {
        {"another version", "resume 2", "resume 1"},
        {"a share of hits above 1", "pc 0.31", "pc 1.5"},
        {"a negative error", "mae 1.75", "mae -1.75"},
        {"an error not a number", "mae 1.75", "mae nan"},
        {"years reversed", "2015 2024", "2024 2015"},
        {"a key without its parts", "analogs/direction/pc", "analogs"},
        {"a value that is no number", "mae 1.75", "mae abc"},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.Name);
        std::string changed = text;
        // Without this check a reworded file format would send npos to replace, which throws, and
        // the case would no longer say which text was missing.
        ASSERT_NE(changed.find(row.From), std::string::npos);
        changed.replace(changed.find(row.From), row.From.size(), row.To);
        // The signature passed is the right one, so the refusal comes from the damaged text. For
        // instance "pc 0.31" becomes "pc 1.5", a share above 1.
        EXPECT_FALSE(ParseBilanDigest(changed, digest.Signature));
    }
}

// The digest's place, or the cache's, taken by a link: nothing is written
// through it, the link stays, and the refusal names it.
TEST(ArchiveDoorTest, TheDigestIsNeverWrittenThroughALink) {
    // The link's target lies in a folder of its own, outside the archive, so that a stray write
    // can be seen there.
    TTempDir elsewhere;
    const fs::path victim = elsewhere.Write("victime.txt", "à garder");
    for (const bool cacheFolder : {false, true}) {
        SCOPED_TRACE(cacheFolder ? ".cache" : ".cache/bilan-resume.txt");
        TTempDir folder;
        const fs::path link = cacheFolder ? folder.Path() / ".cache" : folder.Path() / ".cache" / "bilan-resume.txt";
        // A link in the digest's place needs a real .cache around it; a link in the place of
        // .cache needs that name free.
        if (!cacheFolder)
            fs::create_directory(folder.Path() / ".cache");
        fs::create_symlink(cacheFolder ? elsewhere.Path() : victim, link);
        try {
            WriteBilanDigest(folder.Path(), SomeDigest());
            // Reached only when the write did not throw. The checks below still run and show what
            // was touched.
            ADD_FAILURE() << "written";
        } catch (const TProgramError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find("« " + link.string() + " »"), std::string::npos) << message;
            EXPECT_NE(message.find("lien symbolique"), std::string::npos) << message;
        }
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(ReadAll(victim), "à garder");
        // The untouched victim is not proof enough: with .cache itself a link, a write would add a
        // new file beside it, so the entries are counted too.
        EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere.Path()), {}), 1);
        EXPECT_FALSE(ReadBilanDigest(folder.Path(), SomeDigest().Signature));
    }
}

TEST(ArchiveDoorTest, ADigestThatIsNoFileIsNoneAtOnce) {
    for (const TKind kind : {TKind::Fifo, TKind::LinkToZero, TKind::Huge}) {
        SCOPED_TRACE(KindName(kind));
        TTempDir folder;
        fs::create_directory(folder.Path() / ".cache");
        const fs::path file = folder.Path() / ".cache" / "bilan-resume.txt";
        Plant(file, kind);
        // The expectation inside also asks that the read return no digest rather than throw.
        FinishesWithin(20s, "reading the digest",
                       [&] { EXPECT_FALSE(ReadBilanDigest(folder.Path(), SomeDigest().Signature)); });
        // A huge file is still a regular one, so no refusal to write is asked of it.
        if (kind != TKind::Huge) {
            EXPECT_THROW(WriteBilanDigest(folder.Path(), SomeDigest()), TProgramError);
            // symlink_status looks at the link itself. A regular file here would mean that the
            // write had replaced the FIFO or the link.
            EXPECT_NE(fs::symlink_status(file).type(), fs::file_type::regular);
        }
    }
}

} // namespace
