/*
 * Runs whole previsions-cli commands on a small archive and checks their status, output and
 * messages when a file beside the years is a FIFO, a device or a link, or holds bytes that are not
 * UTF-8. SetUp builds the archive anew for each test, the test then spoils one file, and Run
 * carries out the command under a time limit. Messages are expected on the error stream, so the
 * forecast on the output can be compared with that of a sound run.
 */
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QString>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/CliRun.h"
#include "support/TempDir.h"
#include "support/Within.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// An archive of one year of the shipped months, with its station.
class ArchiveFilesCliTest : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(Folder.Path() / "2024");
        for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(PREVISIONS_SOURCE_DIR) / "samples"))
            if (entry.path().extension() == ".dbf")
                fs::copy_file(entry.path(), Folder.Path() / "2024" / entry.path().filename());
        Folder.Write("station.txt", "station = 269\nnom = LELYSTAD\nsource = KNMI\n");
        // Left empty, so that a test can plant a file in it or remove it.
        fs::create_directory(Folder.Path() / ".cache");
    }

    std::string Archive() const { return Folder.Path().string(); }

    // Returns the run whatever its status, for some cases expect a failure status; each test
    // judges it.
    TCliRun Run(const std::vector<std::string>& arguments) const {
        TCliRun run;
        FinishesWithin(120s, "previsions-cli", [&] { run = RunCliCommand(arguments); });
        return run;
    }

    TTempDir Folder;
};

// Each file the commands read beside the years, as a FIFO or a link to an
// endless device: named, never waited on nor read whole.
TEST_F(ArchiveFilesCliTest, AFifoOrADeviceInAnArchiveFilesPlaceNeverBlocks) {
    // The run to compare with, made while the archive has no complements.csv. An unreadable one
    // must therefore give the very same forecast, made without pressure. The statistical method is
    // named so that the file of fitted models comes into play.
    const TCliRun plain = Run({"prevision", "--archive", Archive(), "--method", "statistical"});
    ASSERT_EQ(plain.Status, 0) << plain.Err;
    // A refused complements.csv still gives the forecast but ends with status 1; a refused models
    // file costs nothing but a message. A null text means that the error stream must stay empty.
    struct TCase {
        const char* File;
        int Status;
        const char* Said; // after the file's name
    } const cases[] = {
        {"complements.csv", 1, "(pression laissée de côté)"},
        {".cache/statistique.bin", 0, "(les modèles ajustés ne sont pas gardés)"},
        {"station.txt", 0, nullptr}, // the forecast does not read it
    };
    for (const TCase& row : cases)
        for (const bool fifo : {true, false}) {
            SCOPED_TRACE(std::string(row.File) + (fifo ? ", FIFO" : ", link to /dev/zero"));
            const fs::path file = Folder.Path() / row.File;
            // An earlier run may have left a models file here; an absent file is no error.
            fs::remove(file);
            if (fifo)
                ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
            else
                fs::create_symlink("/dev/zero", file);
            const TCliRun run = Run({"prevision", "--archive", Archive(), "--method", "statistical"});
            EXPECT_EQ(run.Status, row.Status) << run.Err;
            EXPECT_EQ(run.Out, plain.Out);
            if (row.Said) {
                EXPECT_NE(run.Err.find("« " + file.string() + " » : "), std::string::npos) << run.Err;
                EXPECT_NE(run.Err.find(row.Said), std::string::npos) << run.Err;
            } else {
                EXPECT_EQ(run.Err, "");
            }
            // The bilan names the archive by its station, and does without.
            const TCliRun bilan = Run({"bilan", Archive(), "--format", "csv"});
            // Status 2 alone is ruled out: the bilan may end otherwise than with 0, but not with
            // that.
            EXPECT_NE(bilan.Status, 2) << bilan.Err;
            // For the models' file no message is asked of the bilan.
            if (std::string(row.File) != ".cache/statistique.bin") {
                EXPECT_NE(bilan.Err.find("« " + file.string() + " » : "), std::string::npos) << bilan.Err;
            }
            // The link itself is looked at, not its target: the commands must leave the planted
            // file where it was, not replace it with one of their own.
            EXPECT_EQ(fs::symlink_status(file).type(), fifo ? fs::file_type::fifo : fs::file_type::symlink);
            // Cleared so that the next row meets only its own planted file. station.txt comes last
            // because it is not written again.
            fs::remove(file);
        }
}

TEST_F(ArchiveFilesCliTest, TheCacheIsNeverWrittenThroughALink) {
    TTempDir elsewhere;
    const fs::path victim = elsewhere.Write("victime.txt", "à garder");
    // remove deletes a directory only when it is empty, so this must come before any command that
    // could fill the cache.
    fs::remove(Folder.Path() / ".cache");
    fs::create_symlink(elsewhere.Path(), Folder.Path() / ".cache");
    const TCliRun run = Run({"prevision", "--archive", Archive()});
    EXPECT_EQ(run.Status, 0) << run.Err;
    // The whole error stream is compared: one message and nothing more, while the status stays 0.
    EXPECT_EQ(run.Err, "previsions-cli prevision : « " + (Folder.Path() / ".cache").string() +
                           " » : c'est un lien symbolique, qui n'est pas suivi (les modèles ajustés ne sont pas "
                           "gardés)\n");
    // Only the victim may be there; a second entry would be a cache file written through the link.
    EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere.Path()), {}), 1);
    std::ifstream in(victim, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "à garder");
}

// A station's name in another encoding than UTF-8 still gives valid json,
// its stray bytes shown as U+FFFD; a UTF-8 name goes through as it is.
TEST_F(ArchiveFilesCliTest, TheJsonStaysUtf8WhateverTheStationsName) {
    // One U+FFFD stands for each stray byte here. The lone E9 and C3 give one each; ED A0 80, a
    // surrogate, gives three, and the five-byte form starting with F8 gives five.
    for (const auto& [name, shown] : {std::pair<std::string, std::string>{"Montélimar", "Montélimar"},
                                      {"Mont\xe9limar \xc3", "Mont\xEF\xBF\xBDlimar \xEF\xBF\xBD"},
                                      {"\xed\xa0\x80 \xf8\x88\x80\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD "
                                                                            "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF"
                                                                            "\xBF\xBD\xEF\xBF\xBD"}}) {
        SCOPED_TRACE(shown);
        Folder.Write("station.txt", "station = 7577\nnom = " + name + "\nsource = Météo-France\n");
        const TCliRun run = Run({"bilan", Archive(), "--format", "json"});
        ASSERT_EQ(run.Status, 0) << run.Err;
        EXPECT_NE(run.Out.find("\"name\": \"" + shown + "\""), std::string::npos) << run.Out.substr(0, 400);
        const QByteArray bytes = QByteArray::fromStdString(run.Out);
        // fromUtf8 turns invalid bytes into U+FFFD, so the bytes survive the trip there and back
        // only if the whole output was valid UTF-8.
        EXPECT_EQ(QString::fromUtf8(bytes).toUtf8(), bytes);
    }
}

} // namespace
