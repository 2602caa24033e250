/*
 * Checks how a list of folders is read into years and months. The tests build small folder trees
 * in a temporary directory, pass them to LoadMonthArchive and look at the Years, Months and
 * Failures it returns. A folder that holds month files is a year itself; otherwise its subfolders
 * with month files are the years. A month that cannot be read becomes an entry in Failures and the
 * rest still load, whereas a missing folder stops the whole call with TProgramError.
 */
#include "data/MonthArchive.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "data/Errors.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// The texts differ from day to day, so a value stored in the wrong slot shows: "no" on day 3 must
// give DirCode 3, and "pn" on day 2 SkyCode 2.
constexpr const char* kThreeDays = "1 0 0 0 0 10.0 2.0 so fa so 0 0.5\n"
                                   "2 0 0 0 0 12.0 4.0 oo mo pn 0 1.5\n"
                                   "3 0 0 0 0 14.0 6.0 no af co 0 2.5\n";

void WriteMonth(const fs::path& folder, const std::string& name, std::string_view bytes) {
    fs::create_directories(folder);
    // The temporary stream is closed at the end of the statement, so the bytes are on disk before
    // a test loads the folder.
    std::ofstream(folder / name, std::ios::binary) << bytes;
}

TEST(MonthArchiveTest, AFolderWithMonthFilesIsOneYear) {
    TTempDir dir;
    const fs::path year = dir.Path() / "2025";
    WriteMonth(year, "mars.dbf", kThreeDays);
    WriteMonth(year, "janvier.dbf", "1 0 0 0 0 1.0 -1.0 ss tf tc 0 0\n");
    fs::create_directory(year / "notes"); // a subfolder of a year is not looked into

    const TMonthArchive archive = LoadMonthArchive({year});
    ASSERT_EQ(archive.Years.size(), 1u);
    EXPECT_EQ(archive.Years[0].Name, "2025");
    EXPECT_EQ(archive.Years[0].Year, 2025);
    ASSERT_EQ(archive.Months.size(), 2u);
    EXPECT_TRUE(archive.Failures.empty());
    EXPECT_EQ(archive.Months[0].Month, 1); // month order, not the order of the folder's entries
    EXPECT_EQ(archive.Months[0].RecordCount, 1);
    EXPECT_EQ(archive.Months[1].Month, 3);
    EXPECT_EQ(archive.Months[1].RecordCount, 3);
    EXPECT_EQ(archive.Months[1].File, year / "mars.dbf");
    EXPECT_EQ(archive.Months[1].Table.DirCode[3], 3);
    EXPECT_EQ(archive.Months[1].Table.SkyCode[2], 2);
    EXPECT_DOUBLE_EQ(archive.Months[1].Table.TempMin[3], 6.0);
    // Three records fill slots 1 to 3; a direction code of 0 marks the next slot as empty.
    EXPECT_EQ(archive.Months[1].Table.DirCode[4], 0);
}

TEST(MonthArchiveTest, AFolderWithoutMonthFilesHoldsYearsInNameOrder) {
    TTempDir dir;
    WriteMonth(dir.Path() / "2024", "mars.dbf", kThreeDays);
    WriteMonth(dir.Path() / "2023", "avril.dbf", kThreeDays);
    WriteMonth(dir.Path() / "brouillon", "mai.dbf", kThreeDays);
    fs::create_directory(dir.Path() / "2022"); // holds no month file: not a year
    WriteMonth(dir.Path(), "lisez-moi.txt", "rien");

    const TMonthArchive archive = LoadMonthArchive({dir.Path()});
    ASSERT_EQ(archive.Years.size(), 3u);
    EXPECT_EQ(archive.Years[0].Name, "2023");
    EXPECT_EQ(archive.Years[1].Name, "2024");
    EXPECT_EQ(archive.Years[2].Name, "brouillon");
    // A name that is not a number still makes a year, but without a Year value, so users of the
    // archive must allow for nullopt.
    EXPECT_EQ(archive.Years[2].Year, std::nullopt);
    ASSERT_EQ(archive.Months.size(), 3u);
    // Months is one flat list over all the years, in the order of Years; YearOf leads from a month
    // back to its year.
    EXPECT_EQ(archive.YearOf(archive.Months[0]).Name, "2023");
    EXPECT_EQ(archive.Months[0].Month, 4);
    EXPECT_EQ(archive.YearOf(archive.Months[2]).Name, "brouillon");
}

TEST(MonthArchiveTest, AFailingMonthIsNamedWithItsErrorAndTheOthersLoad) {
    TTempDir dir;
    WriteMonth(dir.Path(), "mars.dbf", kThreeDays);
    // The decimal comma in "12,5" is not a valid number. The month goes to Failures and nothing of
    // it appears in Months.
    WriteMonth(dir.Path(), "avril.dbf", "1 0 0 0 0 12,5 4.0 so fa so 0 0\n");
    fs::create_directory(dir.Path() / "mai.dbf"); // not a file: access denied

    const TMonthArchive archive = LoadMonthArchive({dir.Path()});
    ASSERT_EQ(archive.Months.size(), 1u);
    EXPECT_EQ(archive.Months[0].Month, 3);
    ASSERT_EQ(archive.Failures.size(), 2u);
    EXPECT_EQ(archive.Failures[0].Month, 4);
    EXPECT_EQ(archive.Failures[0].File, dir.Path() / "avril.dbf");
    EXPECT_EQ(archive.Failures[0].Error, "Saisie numérique incorrecte.");
    EXPECT_EQ(archive.Failures[1].Month, 5);
    EXPECT_EQ(archive.Failures[1].Error, "Accès au fichier refusé.");
}

TEST(MonthArchiveTest, SeveralFoldersFollowOneAnother) {
    TTempDir dir;
    WriteMonth(dir.Path() / "b", "mars.dbf", kThreeDays);
    WriteMonth(dir.Path() / "a" / "1999", "mars.dbf", kThreeDays);

    // The folders keep the order of the call, "b" before "a"; names are sorted only inside a
    // folder. "b" is a year itself, while "a" contributes its subfolder 1999.
    const TMonthArchive archive = LoadMonthArchive({dir.Path() / "b", dir.Path() / "a"});
    ASSERT_EQ(archive.Years.size(), 2u);
    EXPECT_EQ(archive.Years[0].Name, "b");
    EXPECT_EQ(archive.Years[1].Year, 1999);
}

TEST(MonthArchiveTest, AMissingFolderOrAFileIsAnErrorNamingIt) {
    TTempDir dir;
    WriteMonth(dir.Path(), "notes.txt", "x");
    try {
        LoadMonthArchive({dir.Path() / "absent"});
        FAIL() << "no error for a missing folder";
    } catch (const TProgramError& error) {
        EXPECT_EQ(std::string(error.what()), "le dossier « " + (dir.Path() / "absent").string() + " » n'existe pas");
    }
    EXPECT_THROW(LoadMonthArchive({dir.Path() / "notes.txt"}), TProgramError);
    // A folder that exists but holds no month files is no error: it gives an empty archive.
    EXPECT_TRUE(LoadMonthArchive({dir.Path()}).Years.empty());
}

} // namespace
