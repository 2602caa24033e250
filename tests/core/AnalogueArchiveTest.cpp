/*
 * Writes month files in year folders, loads them and checks how they turn into one series of dated
 * days. The folder's name gives the year and the file's name the month; what cannot be dated or
 * comes twice is reported with its cause.
 */
#include "forecast/AnalogueArchive.h"

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// The minimum temperature equals the day number, so a test can tell which record a day came from.
std::string Records(int count) {
    std::string text;
    for (int day = 1; day <= count; ++day)
        text += std::to_string(day) + " 10 80 4 5.0 8.0 " + std::to_string(day) + ".0 so fa pn 0.0 1.5\n";
    return text;
}

void WriteMonth(const fs::path& folder, const std::string& name, const std::string& bytes) {
    fs::create_directories(folder);
    std::ofstream(folder / name, std::ios::binary) << bytes;
}

} // namespace

TEST(AnalogueArchiveTest, MonthFilesBecomeDatedDays) {
    TTempDir dir;
    WriteMonth(dir.Path() / "2023", "fevrier.dbf", Records(29)); // 2023 has no 29 February
    WriteMonth(dir.Path() / "2024", "janvier.dbf", Records(3));
    WriteMonth(dir.Path() / "notes", "mars.dbf", Records(2));
    // The second folder gives January 2024 once more.
    const TMonthArchive months = LoadMonthArchive({dir.Path(), dir.Path() / "2024"});
    // Loading keeps the repeated January and the undated March; they are dropped only in the next
    // step.
    ASSERT_EQ(months.Months.size(), 4u);

    const TAnalogueArchive archive = AnalogueArchiveOf(months);
    // February keeps its first 28 records; only the 29th is lost.
    ASSERT_EQ(archive.Days.Size(), 28 + 3);
    EXPECT_EQ(archive.Days[27].Date, (TCalendarDate{2023, 2, 28}));
    EXPECT_DOUBLE_EQ(archive.Days[27].TempMin, 28.0);
    EXPECT_EQ(archive.Days[28].Date, (TCalendarDate{2024, 1, 1}));
    EXPECT_EQ(archive.Days[28].Aux1, 10);
    EXPECT_EQ(archive.Days[28].SkyCode, 2);
    // January starts at index 28, so its third day is at 28 + 2 = 30.
    EXPECT_EQ(archive.Days.IndexOf(TCalendarDate{2024, 1, 3}), 30);

    ASSERT_EQ(archive.Skipped.size(), 3u);
    EXPECT_EQ(archive.Skipped[0].Cause, TSkipCause::MoreRecordsThanDays);
    EXPECT_EQ(archive.Skipped[1].Cause, TSkipCause::NoYearNumber);
    EXPECT_EQ(months.Months[archive.Skipped[1].MonthIndex].File.parent_path().filename(), "notes");
    EXPECT_EQ(archive.Skipped[2].Cause, TSkipCause::RepeatedMonth);
    EXPECT_EQ(archive.Skipped[2].MonthIndex, 3u);
    EXPECT_EQ(SkipCauseText(TSkipCause::NoYearNumber), "le nom de son dossier n'est pas une année");
}
