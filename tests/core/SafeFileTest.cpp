/*
 * Exercises ReadSafeFile on real files made in a temporary folder. Plain files must come back with
 * their exact bytes and an absent one as an empty optional, while a link, device, FIFO, folder or
 * overlong file must raise TProgramError. The link rule passed in decides whether a link is
 * refused itself or judged by its target.
 */
#include "data/SafeFile.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "data/Errors.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

TEST(SafeFileTest, ReadsARegularFileAndTellsAMissingOne) {
    TTempDir dir;
    const auto path = dir.Write("station.txt", "station = 269\n");
    EXPECT_EQ(ReadSafeFile(path.string(), 100), "station = 269\n");
    EXPECT_FALSE(ReadSafeFile((dir.Path() / "absent.txt").string(), 100).has_value());
    // The limit is inclusive: 0 bytes pass a limit of 0, and the result holds an empty string,
    // which differs from the empty optional of a missing file.
    EXPECT_EQ(ReadSafeFile(dir.Write("empty.txt", "").string(), 0), "");
}

// Each of these in a file's place is refused with a message that names the
// file, and none of them blocks or is read whole.
TEST(SafeFileTest, RefusesWhatIsNoPlainFileOfItsSize) {
    TTempDir dir;
    const fs::path target = dir.Write("target.txt", "ailleurs");
    fs::create_symlink(target, dir.Path() / "link.txt");
    fs::create_symlink("/dev/zero", dir.Path() / "zero.txt");
    // Opening a FIFO for reading normally waits for a writer, and none comes here, so a blocking
    // open would hang the test.
    ASSERT_EQ(::mkfifo((dir.Path() / "fifo.txt").c_str(), 0600), 0);
    fs::create_directory(dir.Path() / "folder.txt");
    // One byte over the limit of 100 passed below.
    dir.Write("long.txt", std::string(101, 'x'));

    struct TCase {
        const char* Name;
        TLinkRule Links;
        const char* Fault;
    } const cases[] = {
        {"link.txt", TLinkRule::Refuse, "c'est un lien symbolique, qui n'est pas suivi"},
        {"zero.txt", TLinkRule::Refuse, "c'est un lien symbolique, qui n'est pas suivi"},
        {"zero.txt", TLinkRule::Follow, "ce n'est pas un fichier ordinaire"},
        {"fifo.txt", TLinkRule::Refuse, "ce n'est pas un fichier ordinaire"},
        {"folder.txt", TLinkRule::Refuse, "c'est un dossier"},
        {"long.txt", TLinkRule::Refuse, "plus de 100 octets"},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.Name);
        const std::string path = (dir.Path() / row.Name).string();
        try {
            ReadSafeFile(path, 100, row.Links);
            // Reached only when nothing was thrown; the failure is not fatal, so the remaining
            // rows still run.
            ADD_FAILURE() << "read";
        } catch (const TProgramError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find("« " + path + " »"), std::string::npos) << message;
            EXPECT_NE(message.find(row.Fault), std::string::npos) << message;
        }
    }
    EXPECT_EQ(ReadSafeFile((dir.Path() / "link.txt").string(), 100, TLinkRule::Follow), "ailleurs");
}

} // namespace
