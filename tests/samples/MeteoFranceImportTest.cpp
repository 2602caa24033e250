/*
 * Checks the import against a second reading of the same source files, done with small parsers of
 * its own. Inflated, Fields and AddRawDays turn the gzipped text into values by date and column;
 * the month files written are loaded back and compared with that map slot by slot.
 * KnmiSunshineDays does the like for KNMI's text and hands its pairs to ChooseSunshineThresholds,
 * whose answer must equal the constants in use. Tests that import write to a temporary folder of
 * their own, so their order does not matter.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include "data/ArchiveStation.h"
#include "data/Calendar.h"
#include "data/CodeTables.h"
#include "data/MonthFileLoader.h"
#include "data/ProgramState.h"
#include "import/Import.h"
#include "import/KnmiReader.h"
#include "import/MeteoFranceReader.h"
#include "import/MonthRules.h"
#include "support/FileTree.h"
#include "support/TempDir.h"
#include "support/TextLines.h"
#include "support/ZipFixture.h"

// Imports of Météo-France's real pair of department 75 (Paris, 2023 to
// April 2024): Montsouris's every month file checked day by day against the
// files' own lines, Luxembourg refused, and the same archive whatever the
// order and the wrapping; and the sky's thresholds chosen again on KNMI's
// days. The files are not part of the project; where they are missing these
// tests skip.

namespace {

namespace fs = std::filesystem;

// These paths are built in the order they are written, each from one above it, so kShared has to
// stay first.
const fs::path kShared = PREVISIONS_SHARED_DATA;
const fs::path kParis = kShared / "meteofrance-samples";
const fs::path kBase = kParis / "Q_75_latest-2023-2024_RR-T-Vent.csv.gz";
const fs::path kOther = kParis / "Q_75_latest-2023-2024_autres-parametres.csv.gz";
const fs::path kKnmi = kShared / "knmi-daily";

// GTEST_SKIP returns from the function it stands in, so the macro belongs directly in a test's
// body. Inside a helper it would leave the helper and let the test go on.
#define SKIP_WITHOUT(path)                                                                                             \
    if (!fs::exists(path))                                                                                             \
    GTEST_SKIP() << "the shared observations are absent (" << (path) << "): nothing to import"

// A gzipped file's text, inflated here on its own, apart from the import.
std::string Inflated(const fs::path& path) {
    archive* gz = archive_read_new();
    // The gzip filter undoes the compression and the raw format presents the result as a single
    // entry, as there is no archive inside. Both are needed before the file is opened.
    archive_read_support_filter_gzip(gz);
    archive_read_support_format_raw(gz);
    std::string text;
    archive_entry* entry = nullptr;
    if (archive_read_open_filename(gz, path.c_str(), 65536) == ARCHIVE_OK &&
        archive_read_next_header(gz, &entry) == ARCHIVE_OK) {
        char chunk[65536];
        // The read gives 0 at the end and a negative number on failure; either one ends the loop.
        for (la_ssize_t got; (got = archive_read_data(gz, chunk, sizeof chunk)) > 0;)
            text.append(chunk, static_cast<std::size_t>(got));
    }
    archive_read_free(gz);
    return text;
}

std::vector<std::string> Fields(const std::string& line) {
    // Empty fields are kept, so positions still match the heading line: "a; b;;" gives "a", "b"
    // and two empty fields.
    std::vector<std::string> fields;
    std::size_t at = 0;
    for (;;) {
        const std::size_t semicolon = line.find(';', at);
        // On the last field `semicolon` is npos and the length becomes huge; substr cuts it at the
        // end of the line.
        std::string field = line.substr(at, semicolon - at);
        // For a field of blanks the search gives npos and this erases everything. In the next line
        // npos + 1 wraps to 0, which is harmless on an empty string.
        field.erase(0, field.find_first_not_of(' '));
        field.erase(field.find_last_not_of(' ') + 1);
        fields.push_back(field);
        if (semicolon == std::string::npos)
            return fields;
        at = semicolon + 1;
    }
}

// A station's values by date (AAAAMMJJ) and column, a doubtful one left out.
using TRawDays = std::map<std::string, std::map<std::string, std::string>>;

void AddRawDays(const fs::path& path, const std::string& station, TRawDays& days) {
    const std::vector<std::string> lines = SplitLines(Inflated(path));
    const std::vector<std::string> names = Fields(lines.at(0));
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> fields = Fields(lines[i]);
        if (fields[0] != station)
            continue;
        // Field 5 is the date. The entry is made on first use and shared by both files, so a
        // second call adds its columns to the same day.
        auto& day = days[fields[5]];
        // From field 6 on, each value is followed by its quality code. The step of two stays on
        // the values, and k + 1 keeps the code within the line. An empty value, or one with code
        // 2, gets no entry, so looking it up with at() throws.
        for (std::size_t k = 6; k + 1 < fields.size(); k += 2)
            if (!fields[k].empty() && fields[k + 1] != "2")
                day[names[k]] = fields[k];
    }
}

// Whole tenths compare exactly where decimals might not: "12.3" gives 123. It rounds because a
// product such as this can fall just under the whole number. An empty text makes stod throw.
int Tenths(const std::string& value) {
    return static_cast<int>(std::lround(std::stod(value) * 10));
}

std::string DateKey(int year, int month, int day) {
    char text[40];
    std::snprintf(text, sizeof text, "%04d%02d%02d", year, month, day);
    return text;
}

std::string DayBeforeKey(int year, int month, int day) {
    // The month's length is looked up after month and year have moved back: 1 March 2024 gives
    // 20240229, and 1 January 2024 gives 20231231.
    if (--day == 0) {
        if (--month == 0) {
            month = 12;
            --year;
        }
        day = DaysInMonth(year, month);
    }
    return DateKey(year, month, day);
}

TImportOptions Montsouris() {
    TImportOptions options;
    options.Station = 75114001;
    return options;
}

TEST(MeteoFranceImportTest, MontsourisEveryMonthFileDayByDay) {
    SKIP_WITHOUT(kBase);
    TTempDir out;
    const TImportSummary summary =
        ImportStationRecords({kBase.string(), kOther.string()}, out.Path().string(), Montsouris());
    EXPECT_EQ(summary.Source, "Météo-France");
    EXPECT_EQ(summary.StationName, "PARIS-MONTSOURIS");
    EXPECT_EQ(summary.Written.size(), 15u) << "February 2023 to April 2024";
    // The rain written for a day is that of the day before, and the files do not reach back to 31
    // December 2022, so January 2023 is incomplete from its first day.
    ASSERT_EQ(summary.LeftOut.size(), 1u);
    EXPECT_EQ(summary.LeftOut[0].Year, 2023);
    EXPECT_EQ(summary.LeftOut[0].Month, 1);
    EXPECT_EQ(summary.LeftOut[0].Reason, "jour 1 sans précipitations de la veille (RR)");

    TRawDays raw;
    AddRawDays(kBase, "75114001", raw);
    AddRawDays(kOther, "75114001", raw);
    // The sky by the share of sunshine, to see that it never gets cloudier
    // as the share grows.
    std::map<int, std::pair<int, int>> skyBySigma; // sigma: cloudiest and sunniest sky number
    std::size_t days = 0;
    for (const TWrittenMonth& month : summary.Written) {
        SCOPED_TRACE(month.Path);
        // A new state for each month, so no slot can keep a value from the month before. The month
        // is set before loading because the folder passed is that of the whole year.
        TProgramState state;
        state.CurrentMonth = month.Month;
        LoadMonthFile(state, fs::path(month.Path).parent_path().string());
        const TMonthTable& table = state.MonthTable;
        // The files stop on 28 April 2024, so this month is written as far as it goes.
        const int length = month.Year == 2024 && month.Month == 4 ? 28 : DaysInMonth(month.Year, month.Month);
        ASSERT_EQ(month.Days, length);
        for (int slot = 1; slot <= length; ++slot) {
            const auto& day = raw.at(DateKey(month.Year, month.Month, slot));
            // Taken from the source and not from the previous slot, since the day before the first
            // belongs to another month.
            const auto& before = raw.at(DayBeforeKey(month.Year, month.Month, slot));
            ++days;
            EXPECT_EQ(table.Day[slot], slot);
            EXPECT_EQ(std::lround(table.TempMin[slot] * 10), Tenths(day.at("TN")));
            EXPECT_EQ(std::lround(table.TempMax[slot] * 10), Tenths(day.at("TX")));
            EXPECT_EQ(std::lround(table.Rain[slot] * 10), Tenths(before.at("RR"))) << "the rain of the day before";
            EXPECT_EQ(table.Aux3[slot], -1) << "no cloud cover in these files";
            EXPECT_EQ(table.Aux2[slot], std::stoi(day.at("UM")));
            const int dxy = std::stoi(day.at("DXY"));
            // With a direction or a speed of 0 there is no wind direction to compare.
            if (dxy != 0 && Tenths(day.at("FXY")) != 0) {
                const char* sectors[] = {"nn", "ne", "ee", "se", "ss", "so", "oo", "no"};
                // Eight sectors of 45 degrees, the first centred on north. For 230, 252 / 45 is 5,
                // "so"; for 350, 372 / 45 is 8, which the modulo brings back to 0, "nn".
                EXPECT_EQ(table.DirText[slot].View(), sectors[(dxy + 22) / 45 % 8]) << dxy;
            }
            const int sigma = std::stoi(day.at("SIGMA"));
            // The first day with this share sets both ends of the range to its own code; later
            // ones leave the entry as it is and the next two lines widen it. A higher code is a
            // cloudier sky.
            auto [at, made] = skyBySigma.try_emplace(sigma, table.SkyCode[slot], table.SkyCode[slot]);
            at->second.first = std::max(at->second.first, table.SkyCode[slot]);
            at->second.second = std::min(at->second.second, table.SkyCode[slot]);
        }
    }
    // February to December 2023 make 334 days, January to March 2024 make 91, and April adds 28.
    EXPECT_EQ(days, 453u);
    int cloudiestSoFar = 0; // from the sunniest share down, the sky only gets cloudier
    for (auto it = skyBySigma.rbegin(); it != skyBySigma.rend(); ++it) {
        // The sunniest sky at this share must be at least as cloudy as the cloudiest at a greater
        // share. Equal codes are allowed, because neighbouring shares fall in the same class.
        EXPECT_GE(it->second.second, cloudiestSoFar) << "SIGMA " << it->first;
        cloudiestSoFar = std::max(cloudiestSoFar, it->second.first);
    }
    // The map is sorted by share, so its first entry is the smallest one.
    EXPECT_EQ(skyBySigma.begin()->second.first, 4) << "a day without sunshine is très couvert";

    const std::optional<TArchiveStation> station = ReadArchiveStation(out.Path());
    ASSERT_TRUE(station);
    EXPECT_EQ(station->Number, 75114001);
    EXPECT_EQ(station->Source, "Météo-France");
    EXPECT_EQ(station->File, "Q_75_latest-2023-2024_RR-T-Vent.csv.gz, Q_75_latest-2023-2024_autres-parametres.csv.gz");
    EXPECT_EQ(station->Latitude, "48.821667");
    EXPECT_EQ(station->Longitude, "2.337833");
    EXPECT_EQ(station->Altitude, "75");
    EXPECT_EQ(station->FirstDay, "2023-02-01");
    EXPECT_EQ(station->LastDay, "2024-04-28");
    EXPECT_EQ(station->Conventions, MeteoFranceConventions());
    EXPECT_EQ(station->LeftOut,
              (std::vector<TArchiveLeftOut>{{2023, 1, "jour 1 sans précipitations de la veille (RR)"}}));

    // The pressure of every day written, as the files give it.
    const std::vector<std::string> complements = SplitLines(Contents(out.Path() / "complements.csv"));
    // One heading line and the 453 days counted above.
    ASSERT_EQ(complements.size(), 454u);
    EXPECT_EQ(complements[0], "date,pression");
    for (std::size_t i = 1; i < complements.size(); ++i) {
        const std::string& line = complements[i];
        // "2023-02-01,…" becomes the key 20230201. The comma is at position 10, so the pressure
        // starts at 11.
        const std::string key = line.substr(0, 4) + line.substr(5, 2) + line.substr(8, 2);
        EXPECT_EQ(Tenths(line.substr(11)), Tenths(raw.at(key).at("PMERM"))) << line;
    }
}

TEST(MeteoFranceImportTest, LuxembourgIsRefusedForWhatItLacks) {
    SKIP_WITHOUT(kBase);
    TTempDir out;
    TImportOptions options;
    options.Station = 75106001;
    // The three missing values must come in one message, so that a user learns of them together.
    // Reaching the line after the import means that nothing was refused.
    try {
        ImportStationRecords({kBase.string(), kOther.string()}, (out.Path() / "lux").string(), options);
        ADD_FAILURE() << "accepted";
    } catch (const TStationFileError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "« " + kBase.string() + ", " + kOther.string() +
                      " » : la station 75106001 (LUXEMBOURG) : il manque FFM (vent moyen du jour) : la classe de vent "
                      "ne peut être déduite ; il manque DXY (direction du vent le plus fort) : la direction du vent "
                      "ne peut être déduite ; il manque SIGMA (fraction d'insolation) : l'état du ciel ne peut être "
                      "déduit");
    }
    // The refusal has to come before the output folder is made.
    EXPECT_FALSE(fs::exists(out.Path() / "lux"));
}

std::string TreeBytes(const fs::path& folder) {
    std::string all;
    for (const std::string& entry : Tree(folder))
        all += entry + "\n" + (fs::is_regular_file(folder / entry) ? Contents(folder / entry) : "") + "\n--\n";
    return all;
}

TEST(MeteoFranceImportTest, TheSameBytesInEitherOrderAndFromAZip) {
    SKIP_WITHOUT(kBase);
    TTempDir dir;
    const auto import = [&](const std::vector<std::string>& inputs, const std::string& name) {
        ImportStationRecords(inputs, (dir.Path() / name).string(), Montsouris());
        return TreeBytes(dir.Path() / name);
    };
    const std::string first = import({kBase.string(), kOther.string()}, "a");
    EXPECT_EQ(import({kOther.string(), kBase.string()}, "b"), first);
    const std::string zip = (dir.Path() / "paris.zip").string();
    // The zip holds the files still gzipped, under their own names, since station.txt records
    // those names and the bytes could not match otherwise.
    WriteZip(zip, {{kOther.filename().string(), Contents(kOther)}, {kBase.filename().string(), Contents(kBase)}});
    EXPECT_EQ(import({zip}, "c"), first);
    // Makes sure the equal trees are not simply empty.
    EXPECT_NE(first.find("fevrier.dbf"), std::string::npos);
}

// KNMI's days with the share of sunshine (SP) and what the KNMI import's
// sky needs (NG, RH, FG), read from the column line's names.
std::vector<std::pair<std::int32_t, std::int32_t>> KnmiSunshineDays(const fs::path& path) {
    std::vector<std::pair<std::int32_t, std::int32_t>> days;
    std::map<std::string, std::size_t> column;
    for (const std::string& line : SplitLines(Contents(path))) {
        if (IsKnmiColumnLine(line)) {
            // Drops what stands before the first name, so that STN gets index 0 as in the data
            // lines.
            std::string names = line.substr(line.find("STN"));
            std::size_t index = 0;
            for (std::size_t at = 0;; ++index) {
                const std::size_t comma = names.find(',', at);
                std::string name = names.substr(at, comma - at);
                name.erase(0, name.find_first_not_of(' '));
                name.erase(name.find_last_not_of(" \r") + 1);
                column[name] = index;
                if (comma == std::string::npos)
                    break;
                at = comma + 1;
            }
            continue;
        }
        // Until the column line has been met no position is known, so earlier lines are passed
        // over.
        if (column.empty() || line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> fields;
        for (std::size_t at = 0;;) {
            const std::size_t comma = line.find(',', at);
            std::string field = line.substr(at, comma - at);
            field.erase(0, field.find_first_not_of(' '));
            field.erase(field.find_last_not_of(" \r") + 1);
            fields.push_back(field);
            if (comma == std::string::npos)
                break;
            at = comma + 1;
        }
        if (fields.size() < column.size())
            continue; // the blank line after the column line
        const auto value = [&](const char* name) { return fields.at(column.at(name)); };
        // A day needs the four values: stoi throws on an empty text, and a gap must not count as a
        // zero.
        if (value("SP").empty() || value("NG").empty() || value("RH").empty() || value("FG").empty())
            continue;
        days.emplace_back(std::stoi(value("SP")),
                          CloudCoverSky(std::stoi(value("NG")), std::stoi(value("RH")), std::stoi(value("FG"))));
    }
    return days;
}

TEST(MeteoFranceImportTest, TheSkyThresholdsAreThoseKnmiDaysGive) {
    SKIP_WITHOUT(kKnmi / "etmgeg_269.txt");
    std::vector<std::pair<std::int32_t, std::int32_t>> days;
    for (const char* file : {"etmgeg_269.txt", "etmgeg_278.txt"}) {
        const auto some = KnmiSunshineDays(kKnmi / file);
        days.insert(days.end(), some.begin(), some.end());
    }
    // Fixes the sample itself, so that changed source files are noticed here and not mistaken for
    // a change in the thresholds.
    EXPECT_EQ(days.size(), 8636u);
    // The thresholds depend on CloudCoverSky through the pairs, so a change to that rule may call
    // for new constants.
    EXPECT_EQ(ChooseSunshineThresholds(days), kSunshineSkyThresholds);
}

} // namespace
