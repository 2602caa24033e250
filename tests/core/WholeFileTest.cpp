/*
 * Checks that WriteWholeFile replaces a file's bytes and keeps its permissions, and that a failed
 * write throws TProgramError with a French reason and leaves the old file as it was. Each test
 * works in its own TTempDir, reads the file back with Read and counts the folder's entries to
 * detect anything left behind.
 */
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "data/Errors.h"
#include "data/WholeFile.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Counts the direct entries, folders included, without descending into them.
std::size_t EntryCount(const fs::path& folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(WholeFileTest, ReplacesAFileWholeAndKeepsItsPermissions) {
    TTempDir dir;
    const fs::path file = dir.Path() / "bilan.png";
    // The length is given because the literal holds a zero byte; a plain conversion to std::string
    // would stop there and keep 5 of the 11 bytes.
    WriteWholeFile(file.string(), std::string("first\0bytes", 11));
    EXPECT_EQ(Read(file), std::string("first\0bytes", 11));
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    WriteWholeFile(file.string(), "second");
    EXPECT_EQ(Read(file), "second");
    EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(EntryCount(dir.Path()), 1u); // nothing left beside it
}

TEST(WholeFileTest, AFailureGivesTheSystemsReasonInFrenchAndLeavesTheFileAsItWas) {
    TTempDir dir;
    const fs::path file = dir.Path() / "bilan.png";
    WriteWholeFile(file.string(), "before");
    fs::create_directory(dir.Path() / "dossier");
    struct TCase {
        const char* Name;
        fs::path Path;
        const char* Reason;
    };
    const TCase cases[] = {
        {"missing folder", dir.Path() / "absent" / "bilan.png", "fichier ou dossier introuvable"},
        {"a folder by that name", dir.Path() / "dossier", "c'est un dossier"},
        {"a file on the way", file / "bilan.png", "un élément du chemin n'est pas un dossier"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        try {
            WriteWholeFile(c.Path.string(), "after");
            ADD_FAILURE() << "no error";
        } catch (const TProgramError& error) {
            EXPECT_STREQ(error.what(), c.Reason);
        }
    }
    EXPECT_EQ(Read(file), "before");
    // The two entries are bilan.png and dossier, so the failed writes left no extra file and did
    // not create the folder absent.
    EXPECT_EQ(EntryCount(dir.Path()), 2u);
}

} // namespace
