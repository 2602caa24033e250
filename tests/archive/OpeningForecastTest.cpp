/*
 * Checks the kept forecast from three sides: its text parses back to an equal value and damaged
 * text is refused, the state text that guards it follows the archive's files, and its place in
 * .cache is not used through a link. The forecasts come from an archive built by WriteYears and
 * read by ShownOnSampleYears, so the first must run before the second. The state test sleeps for
 * real, because files written a moment ago give no state.
 */
#include "archive/OpeningForecast.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "archive/ArchiveContent.h"
#include "forecast/AnalogueText.h"
#include "forecast/ArchiveForecast.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Two years of the shipped sample months.
void WriteYears(const TTempDir& folder) {
    for (const char* year : {"2024", "2025"}) {
        fs::create_directory(folder.Path() / year);
        for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(PREVISIONS_SOURCE_DIR) / "samples"))
            if (entry.path().extension() == ".dbf")
                fs::copy_file(entry.path(), folder.Path() / year / entry.path().filename());
    }
}

// What the window shows of tomorrow's forecast on the sample years, by the
// analogues (no fit).
TShownForecast ShownOnSampleYears(const TTempDir& folder) {
    // The days used below are a reference into this content, which must stay alive until the
    // forecast is made.
    const TArchiveContent content = ReadArchive(folder.Path());
    const TDayArchive& days = content.Analogues.Days;
    // The last day of the archive serves as the evening, so the forecast is for the day after it.
    const TArchiveForecast made = ForecastOfArchive(folder.Path(), days, days.Size() - 1, TForecastMethod::Analogues);
    return ShownForecastOf(days, made, ",", TEveningOrigin::RecordLastDay);
}

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Changes the first match only. A missing text is reported and the input comes back unchanged;
// ASSERT cannot be used here, since it needs a function that returns nothing.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

TEST(OpeningForecastTest, ItsFileReadsBackAsTheSameForecastAndNothingElseIsServed) {
    TTempDir folder;
    WriteYears(folder);
    const TShownForecast shown = ShownOnSampleYears(folder);
    // With no analogues in the report, the round trip below would leave their lines untested.
    ASSERT_FALSE(shown.Report.Analogues.empty());
    const std::optional<std::string> text = OpeningForecastText("etat-1", shown);
    ASSERT_TRUE(text);
    EXPECT_EQ(ParseOpeningForecast(*text, "etat-1"), shown);

    // The searched texts are built from the forecast itself, so new sample files do not break the
    // cases.
    const std::string line = shown.Report.TempMin;
    const std::string date = "date " + IsoDateText(shown.Date);
    // Each case is read under the right state, so only its own damage can get it refused.
    // 1999-01-01 is a real date and is wrong only against the evening, while 2025-02-30 is in no
    // calendar. Losing just the last character is enough too.
    const struct {
        const char* Fault;
        std::string Text;
    } damaged[] = {
        {"another state", Replaced(*text, "etat etat-1", "etat etat-2")},
        {"another layout", Replaced(*text, "demain 1\n", "demain 2\n")},
        {"a line missing", Replaced(*text, "tmin " + line + "\n", "")},
        {"a line more", *text + "titre en trop\n"},
        {"cut short", text->substr(0, text->size() - 1)},
        {"a probability above 1", Replaced(*text, "p-ciel " + std::to_string(shown.SkyCode) + " ",
                                           "p-ciel " + std::to_string(shown.SkyCode) + " 1.5 ")},
        {"a code out of its table",
         Replaced(*text, "p-vitesse " + std::to_string(shown.SpeedCode) + " ", "p-vitesse 5 ")},
        {"a day that does not follow its evening", Replaced(*text, date, "date 1999-01-01")},
        {"an impossible date", Replaced(*text, date, "date 2025-02-30")},
        {"no number", Replaced(*text, "p-direction " + std::to_string(shown.DirectionCode) + " ",
                               "p-direction " + std::to_string(shown.DirectionCode) + " x")},
        {"empty", ""},
    };
    for (const auto& [fault, damagedText] : damaged)
        EXPECT_FALSE(ParseOpeningForecast(damagedText, "etat-1")) << fault;

    // A line the file cannot hold is not written at all.
    TShownForecast broken = shown;
    // The file gives each item its line, so a line break inside the title would read back as an
    // extra line.
    broken.Report.Title += "\nune autre ligne";
    EXPECT_FALSE(OpeningForecastText("etat-1", broken));
}

TEST(OpeningForecastTest, TheStateChangesWithTheFilesAndIsNoneWhileTheyAreTooNewToTell) {
    TTempDir folder;
    WriteYears(folder);
    // Just written: a file system's clock may not tell the next write apart.
    EXPECT_FALSE(ArchiveFilesState(folder.Path(), "c"));
    // The wait must outlast the time during which a file counts as too new; with a shorter one the
    // assertion below may fail.
    std::this_thread::sleep_for(2100ms);
    const std::optional<std::string> state = ArchiveFilesState(folder.Path(), "c");
    ASSERT_TRUE(state);
    EXPECT_EQ(ArchiveFilesState(folder.Path(), "c"), state);
    // The second argument is part of the state: other text, same files, another state.
    EXPECT_NE(ArchiveFilesState(folder.Path(), "d"), state);
    // The cache is no part of it; the models' file is told apart at once.
    const std::string noModels = ModelsState(folder.Path());
    fs::create_directory(folder.Path() / ".cache");
    folder.Write(".cache/bilan-resume.txt", "resume 2\n");
    folder.Write(".cache/statistique.bin", "modeles");
    EXPECT_EQ(ArchiveFilesState(folder.Path(), "c"), state);
    const std::string models = ModelsState(folder.Path());
    EXPECT_NE(models, noModels);
    // The new file has the same name, length and bytes as the one it replaces, so a state made
    // from these alone would not change.
    fs::rename(folder.Write(".cache/autre.bin", "modeles"), folder.Path() / ".cache" / "statistique.bin");
    EXPECT_NE(ModelsState(folder.Path()), models);

    // A month file written again, the same bytes.
    const fs::path march = folder.Path() / "2025" / "mars.dbf";
    const std::string bytes = ReadAll(march);
    // The temporary stream closes at the end of this statement, so the bytes are written before
    // the state is asked for.
    std::ofstream(march, std::ios::binary | std::ios::trunc) << bytes;
    EXPECT_FALSE(ArchiveFilesState(folder.Path(), "c"));
    std::this_thread::sleep_for(2100ms);
    const std::optional<std::string> later = ArchiveFilesState(folder.Path(), "c");
    ASSERT_TRUE(later);
    // The bytes are the same as before, so the contents alone do not make the state.
    EXPECT_NE(later, state);

    // No folder, no state.
    EXPECT_FALSE(ArchiveFilesState(folder.Path() / "absent", "c"));
}

TEST(OpeningForecastTest, ItIsKeptInTheCacheAndNeverThroughALink) {
    TTempDir folder;
    WriteYears(folder);
    const TShownForecast shown = ShownOnSampleYears(folder);
    WriteOpeningForecast(folder.Path(), "etat-1", shown);
    EXPECT_EQ(ReadOpeningForecast(folder.Path(), "etat-1"), shown);
    EXPECT_FALSE(ReadOpeningForecast(folder.Path(), "etat-2"));

    const fs::path file = folder.Path() / ".cache" / "demain.txt";
    const fs::path elsewhere = folder.Path() / "ailleurs.txt";
    // Moved, not copied, which frees the name for the link. The target stays a valid forecast for
    // etat-1, so only the link can explain why the next read gives none.
    fs::rename(file, elsewhere);
    fs::create_symlink(elsewhere, file);
    EXPECT_FALSE(ReadOpeningForecast(folder.Path(), "etat-1"));
    TShownForecast other = shown;
    other.Report.Title = "autre";
    // Nothing is caught here: unlike WriteBilanDigest in the same case, this write must pass over
    // the link without throwing.
    WriteOpeningForecast(folder.Path(), "etat-1", other);
    EXPECT_TRUE(fs::is_symlink(file));
    // A write through the link would have left the title "autre" in the target.
    EXPECT_EQ(ParseOpeningForecast(ReadAll(elsewhere), "etat-1"), shown);
}

} // namespace
