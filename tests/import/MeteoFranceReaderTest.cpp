// Météo-France's daily files: each rule of the month file's fields on
// hand-made lines, the refusals, and the same archive whatever the order
// of the files and whether they come gzipped, plain, in a folder or a zip.

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/ArchiveStation.h"
#include "import/Import.h"
#include "import/MeteoFranceReader.h"
#include "import/MonthRules.h"
#include "import/StationInputs.h"
#include "support/FileTree.h"
#include "support/MeteoFranceFixture.h"
#include "support/TempDir.h"
#include "support/TextLines.h"
#include "support/ZipFixture.h"

namespace {

namespace fs = std::filesystem;

// Builds small daily CSV texts for made-up days, writes them to a temporary folder, passes the
// paths to the importer and compares what comes back with exact French messages or record lines.
// FebruaryPair and TenthOfFebruary narrow a whole import down to the record of one day, and
// Refusal narrows a read down to its error text. AinFiles and TreeBytes serve the comparison of
// complete output folders. Each test owns its TTempDir, so the tests share no files and can run in
// any order.
constexpr const char* kStation = "75114001";
constexpr const char* kName = "PARIS-MONTSOURIS";

// 31 January 2025 (the day before, for the rain) and February, with the
// 9th and the 10th given their own values.
struct TPair {
    // Text of the RR-T-Vent file (rain, temperatures, wind), column line included.
    std::string Base;
    // Text of the autres-parametres file (sunshine, humidity), for the same days as Base, so that
    // the periods of the two files meet.
    std::string Other;
};

// Each argument replaces the named fields of a default line, and an empty one leaves that line as
// it is. The 9th can be changed in the base file alone, because what the 10th takes from the day
// before is rain and, when calm, direction, and both are in that file.
TPair FebruaryPair(const TMfValues& base9, const TMfValues& base10, const TMfValues& other10) {
    // The line for 31 January is there for its RR, which becomes the rain of 1 February. Without
    // it February's first day would have no rain, and the whole month would be left out instead of
    // giving a 10th to look at.
    TPair pair{kMfBaseHeader + MfBaseLine(kStation, kName, "20250131"),
               kMfOtherHeader + MfOtherLine(kStation, kName, "20250131")};
    // 2025 is a common year, so 28 days make February whole and no absent day can be the reason
    // for leaving it out.
    for (int day = 1; day <= 28; ++day) {
        const std::string date = MfDate(2025, 2, day);
        pair.Base += MfBaseLine(kStation, kName, date, day == 9 ? base9 : day == 10 ? base10 : TMfValues{});
        pair.Other += MfOtherLine(kStation, kName, date, day == 10 ? other10 : TMfValues{});
    }
    return pair;
}

// February's 10th as its month file writes it, or "not written: reason".
std::string TenthOfFebruary(const TMfValues& base9, const TMfValues& base10, const TMfValues& other10) {
    // The folder must live until the read is done, since the inputs are paths and not texts.
    TTempDir dir;
    const TPair pair = FebruaryPair(base9, base10, other10);
    const std::vector<std::string> inputs{dir.Write("Q_75_RR-T-Vent.csv", pair.Base).string(),
                                          dir.Write("Q_75_autres-parametres.csv", pair.Other).string()};
    const TStationInputs read = ReadStationInputs(inputs);
    // No station and no years are chosen: the pair holds one station, so there is nothing to
    // choose between.
    const TImportPlan plan = PlanImport(read.Record, {});
    // January is in the data too, with its 31st alone, so the reason has to be picked by month
    // number. The number is enough because the lines belong to a single year.
    for (const TMonthLeftOut& month : plan.LeftOut)
        if (month.Month == 2)
            return "not written: " + month.Reason;
    // A month's text has one line per day and starts at day 1, so index 9 is the 10th. Were the
    // month shorter, at() would throw and the test would fail rather than read past the end.
    for (const TMonthPlan& month : plan.Months)
        if (month.Month == 2)
            return SplitLines(MonthFileText(month.Records)).at(9);
    return "no February";
}

// A case changes a few fields and compares the whole record, so a rule that also disturbs a
// neighbouring field is caught. The "usual" case gives the reference record, and the other cases
// are best read as differences from it.
TEST(MeteoFranceReaderTest, EachFieldOfTheMonthFileFollowsItsRule) {
    struct TCase {
        const char* Name;
        // Fields changed on the 9th, which show on the 10th through what is carried over: an RR of
        // 0.0 here gives the 10th 0.0 mm, and a DXY of 90 gives a calm 10th the direction ee.
        TMfValues Base9;
        // A field is written as value;quality, so a lone ";" empties both columns. Qualities 0, 1
        // and 9 are taken, while 2 counts as not measured and ends in the same reason as an empty
        // field. The wind in km/h is FFM times 3.6, rounded: 3.3 gives 11.88, so 12, and 5.5 gives
        // 19.8, so 20. Directions turn at the middle between two sectors, 22.5 degrees for the
        // first, hence 22 north and 23 north-east.
        TMfValues Base10;
        // The SIGMA cases stand on both sides of each limit: 81 to 100 is so, 48 to 80 pn, 15 to
        // 47 co, 0 to 14 tc, and 101 is refused as out of range. INST becomes hours with one
        // decimal: 3 minutes are 0.05 h, written 0.1, and 2 minutes are 0.03 h, written 0.0. A day
        // has 1440 minutes, so 1441 becomes the -1.0 of a missing value and the month is still
        // written.
        TMfValues Other10;
        // The expected record, or the reason that keeps February out. A missing field that the
        // month needs costs the whole month, whereas humidity and sunshine fall back to -1. The
        // fourth value stays at -1 throughout because the pair gives no cloud cover.
        const char* Tenth;
    };
    // Day, wind km/h, humidity, cloud cover, mean, max, min, direction,
    // speed, sky, sunshine h, rain mm.
    const TCase cases[] = {
        {"usual", {}, {}, {}, "10 14 80 -1 6.1 9.8 3.4 ss mo pn 5.0 1.2"},
        {"qualities_0_and_9_taken",
         {},
         {{"TN", "3.5;0"}, {"TX", "9.9;9"}},
         {},
         "10 14 80 -1 6.1 9.9 3.5 ss mo pn 5.0 1.2"},
        {"doubtful_is_not_measured", {}, {{"TN", "3.4;2"}}, {}, "not written: jour 10 sans température minimale (TN)"},
        {"empty_is_not_measured", {}, {{"TX", ";"}}, {}, "not written: jour 10 sans température maximale (TX)"},
        {"blanks_around_fields",
         {},
         {{"TN", " -0.4 ; 1 "}, {"DXY", " 90;1"}},
         {},
         "10 14 80 -1 6.1 9.8 -0.4 ee mo pn 5.0 1.2"},
        // Mean temperature: TM, else TNTXM.
        {"tntxm_without_tm", {}, {{"TM", ";"}}, {}, "10 14 80 -1 6.6 9.8 3.4 ss mo pn 5.0 1.2"},
        {"tntxm_for_a_doubtful_tm", {}, {{"TM", "6.1;2"}}, {}, "10 14 80 -1 6.6 9.8 3.4 ss mo pn 5.0 1.2"},
        {"neither", {}, {{"TM", ";"}, {"TNTXM", ";"}}, {}, "not written: jour 10 sans température moyenne (TM)"},
        // Direction: DXY in eight sectors; DXY 0 or FXY 0 calm, taking the
        // day before's.
        {"dxy_360_north", {}, {{"DXY", "360;1"}}, {}, "10 14 80 -1 6.1 9.8 3.4 nn mo pn 5.0 1.2"},
        {"dxy_22_north", {}, {{"DXY", "22;1"}}, {}, "10 14 80 -1 6.1 9.8 3.4 nn mo pn 5.0 1.2"},
        {"dxy_23_north_east", {}, {{"DXY", "23;1"}}, {}, "10 14 80 -1 6.1 9.8 3.4 ne mo pn 5.0 1.2"},
        {"dxy_0_calm", {{"DXY", "90;1"}}, {{"DXY", "0;1"}}, {}, "10 14 80 -1 6.1 9.8 3.4 ee mo pn 5.0 1.2"},
        {"fxy_0_calm",
         {{"DXY", "90;1"}},
         {{"FXY", "0.0;1"}, {"DXY", "300;1"}},
         {},
         "10 14 80 -1 6.1 9.8 3.4 ee mo pn 5.0 1.2"},
        {"no_dxy", {}, {{"DXY", ";"}}, {}, "not written: jour 10 sans direction du vent le plus fort (DXY)"},
        // Speed class from FFM, by FG's thresholds; km/h from it.
        {"ffm_3_3_weak", {}, {{"FFM", "3.3;1"}}, {}, "10 12 80 -1 6.1 9.8 3.4 ss fa pn 5.0 1.2"},
        {"ffm_5_4_moderate", {}, {{"FFM", "5.4;1"}}, {}, "10 19 80 -1 6.1 9.8 3.4 ss mo pn 5.0 1.2"},
        {"ffm_5_5_fairly_strong", {}, {{"FFM", "5.5;1"}}, {}, "10 20 80 -1 6.1 9.8 3.4 ss af pn 5.0 1.2"},
        {"ffm_8_0_very_strong", {}, {{"FFM", "8.0;1"}}, {}, "10 29 80 -1 6.1 9.8 3.4 ss tf pn 5.0 1.2"},
        // Sky from SIGMA, never cloudier as it grows.
        {"sigma_100", {}, {}, {{"SIGMA", "100;9"}}, "10 14 80 -1 6.1 9.8 3.4 ss mo so 5.0 1.2"},
        {"sigma_81", {}, {}, {{"SIGMA", "81;9"}}, "10 14 80 -1 6.1 9.8 3.4 ss mo so 5.0 1.2"},
        {"sigma_80", {}, {}, {{"SIGMA", "80;9"}}, "10 14 80 -1 6.1 9.8 3.4 ss mo pn 5.0 1.2"},
        {"sigma_48", {}, {}, {{"SIGMA", "48;9"}}, "10 14 80 -1 6.1 9.8 3.4 ss mo pn 5.0 1.2"},
        {"sigma_47", {}, {}, {{"SIGMA", "47;9"}}, "10 14 80 -1 6.1 9.8 3.4 ss mo co 5.0 1.2"},
        {"sigma_15", {}, {}, {{"SIGMA", "15;9"}}, "10 14 80 -1 6.1 9.8 3.4 ss mo co 5.0 1.2"},
        {"sigma_14", {}, {}, {{"SIGMA", "14;9"}}, "10 14 80 -1 6.1 9.8 3.4 ss mo tc 5.0 1.2"},
        {"sigma_0", {}, {}, {{"SIGMA", "0;9"}}, "10 14 80 -1 6.1 9.8 3.4 ss mo tc 5.0 1.2"},
        {"no_sigma", {}, {}, {{"SIGMA", ";"}}, "not written: jour 10 sans fraction d'insolation (SIGMA)"},
        {"doubtful_sigma", {}, {}, {{"SIGMA", "50;2"}}, "not written: jour 10 sans fraction d'insolation (SIGMA)"},
        {"sigma_101",
         {},
         {},
         {{"SIGMA", "101;9"}},
         "not written: jour 10 avec fraction d'insolation (SIGMA) hors limites (101)"},
        // Rain: the RR of the day before; the day's own goes to the next.
        {"rain_of_the_day_before",
         {{"RR", "0.0;1"}},
         {{"RR", "7.5;1"}},
         {},
         "10 14 80 -1 6.1 9.8 3.4 ss mo pn 5.0 0.0"},
        {"no_rain_the_day_before",
         {{"RR", "0.0;2"}},
         {},
         {},
         "not written: jour 10 sans précipitations de la veille (RR)"},
        // Humidity and sunshine optional, as their marks; INST in minutes.
        {"no_um", {}, {}, {{"UM", ";"}}, "10 14 -1 -1 6.1 9.8 3.4 ss mo pn 5.0 1.2"},
        {"doubtful_um", {}, {}, {{"UM", "80;2"}}, "10 14 -1 -1 6.1 9.8 3.4 ss mo pn 5.0 1.2"},
        {"no_inst", {}, {}, {{"INST", ";"}}, "10 14 80 -1 6.1 9.8 3.4 ss mo pn -1.0 1.2"},
        {"inst_3_minutes", {}, {}, {{"INST", "3;9"}}, "10 14 80 -1 6.1 9.8 3.4 ss mo pn 0.1 1.2"},
        {"inst_2_minutes", {}, {}, {{"INST", "2;9"}}, "10 14 80 -1 6.1 9.8 3.4 ss mo pn 0.0 1.2"},
        {"inst_beyond_a_day", {}, {}, {{"INST", "1441;9"}}, "10 14 80 -1 6.1 9.8 3.4 ss mo pn -1.0 1.2"},
    };
    for (const TCase& c : cases) {
        // Names the case in a failure message, since the comparison below is the same line for
        // each of them.
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(TenthOfFebruary(c.Base9, c.Base10, c.Other10), c.Tenth);
    }
}

TEST(MeteoFranceReaderTest, TheSummarySaysTheSourcesWords) {
    TTempDir dir;
    // Two changes on the 10th feed three of the sentences below: DXY 0 makes one calm day, and the
    // doubtful UM counts both as a doubtful value and as a day written without humidity.
    const TPair pair = FebruaryPair({}, {{"DXY", "0;1"}}, {{"UM", "80;2"}});
    const std::vector<std::string> inputs{dir.Write("b.csv", pair.Base).string(),
                                          dir.Write("o.csv", pair.Other).string()};
    const std::vector<std::string> lines =
        ImportSummaryLines(ImportStationRecords(inputs, (dir.Path() / "out").string(), {}));
    // Compares complete lines, not parts of them, so a changed count, accent or full stop makes
    // the test fail.
    const auto has = [&](const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    // The text after << is evaluated only when the check fails, so lines[2] is not read on a
    // passing run.
    EXPECT_TRUE(has("Valeurs douteuses (qualité 2), comptées comme non mesurées : UM 1 jour.")) << lines[2];
    EXPECT_TRUE(has("1 jour calme (DXY 0 ou FXY 0) a pris la direction du jour venté le plus proche."));
    EXPECT_TRUE(has("1 jour écrit sans humidité mesurée (-1 dans les fichiers de mois)."));
    // The first day named is 31 January, the first day read, although January itself is not
    // written as a month.
    EXPECT_TRUE(has("Pluie : le RR d'un jour (de 06 h UTC ce jour à 06 h UTC le lendemain) est écrit comme la pluie "
                    "du lendemain ; le premier jour du relevé, le 31/01/2025, n'a donc de pluie que si les fichiers "
                    "tiennent la veille."));
}

// What ReadStationInputs raised, or "accepted".
std::string Refusal(const std::vector<std::string>& inputs, const TImportOptions& options = {}) {
    // Only TStationFileError is turned into text. An exception of another type passes through and
    // fails the test, so it can't be mistaken for a refusal with a message.
    try {
        ReadStationInputs(inputs, options);
    } catch (const TStationFileError& error) {
        return error.what();
    }
    return "accepted";
}

// The inputs are prepared first because the expected messages quote their full paths, which depend
// on the temporary folder. A case then passes when the message is exactly the one given, or
// "accepted" when the read must succeed.
TEST(MeteoFranceReaderTest, RefusalsNameTheFileAndTheFault) {
    TTempDir dir;
    // Returns the path as text, in the form in which the messages quote it between « and ».
    const auto file = [&](const std::string& name, const std::string& bytes) {
        return dir.Write(name, bytes).string();
    };
    const std::string base = file("b.csv", kMfBaseHeader + MfMonth(true, kStation, kName, 2025, 1));
    const std::string other = file("o.csv", kMfOtherHeader + MfMonth(false, kStation, kName, 2025, 1));
    // Holds two stations while the other file holds just the first. The same file thus serves to
    // ask for a choice, to accept a good one, and to refuse a station that lacks one half of its
    // pair.
    const std::string two = file("b2.csv", kMfBaseHeader + MfMonth(true, kStation, kName, 2025, 1) +
                                               MfMonth(true, "01014002", "AMBERIEU", 2025, 1));
    TImportOptions paris;
    paris.Station = 75114001;
    TImportOptions absent;
    absent.Station = 75999999;
    TImportOptions ambérieu;
    // The number is written without the leading zero of 01014002: in C++ that zero would make the
    // literal octal, and it would silently be 268290. The messages still show the eight digits.
    ambérieu.Station = 1014002;
    std::string noWind = kMfBaseHeader;
    std::string noSky = kMfOtherHeader;
    // The fields are emptied on each day of the month, so the station has no wind and no sunshine
    // at all. That is refused when the files are read, unlike a single day without a value, which
    // only leaves its month out.
    for (int day = 1; day <= 31; ++day) {
        noWind +=
            MfBaseLine("75106001", "LUXEMBOURG", MfDate(2025, 1, day), {{"FFM", ";"}, {"FXY", ";"}, {"DXY", ";"}});
        noSky += MfOtherLine("75106001", "LUXEMBOURG", MfDate(2025, 1, day), {{"SIGMA", ";"}, {"INST", ";"}});
    }
    // March does not touch the January of the base file, so the two halves have no period in
    // common.
    const std::string march = file("o3.csv", kMfOtherHeader + MfMonth(false, kStation, kName, 2025, 3));
    const std::string changed =
        file("b-changed.csv", kMfBaseHeader + MfBaseLine(kStation, kName, "20250105", {{"TN", "-3.0;1"}}));
    // The same day with the default values, as in the base file: an identical repeat is accepted,
    // and only a contradiction is refused.
    const std::string same = file("b-same.csv", kMfBaseHeader + MfBaseLine(kStation, kName, "20250105"));
    // The column line alone is enough for the file to be recognised as KNMI's, so no day is needed
    // to test the mixing of sources.
    const std::string knmi = file("etmgeg_260.txt", "# STN,YYYYMMDD,DDVEC,FG,TG,TN,TX,SQ,RH,NG,UG\n");
    // Cut in the middle of ten years of lines, well past the blocks that
    // libarchive reads as it opens it.
    std::string years = kMfBaseHeader;
    // Counts months from January 2015: month 119 gives 2015 + 9 = 2024 and 11 + 1 = 12, so the
    // last one is December 2024.
    for (int month = 0; month < 120; ++month)
        years += MfMonth(true, kStation, kName, 2015 + month / 12, month % 12 + 1);
    const std::string gzipped = Gzipped(years);
    const std::string cut = gzipped.substr(0, gzipped.size() / 2);
    const auto line = [&](const std::string& name, const std::string& text) {
        return file(name, kMfBaseHeader + text);
    };
    struct TCase {
        const char* Name;
        // The order matters: a message about the files as a whole lists the paths in the order
        // given here.
        std::vector<std::string> Inputs;
        TImportOptions Options;
        // The full text of the refusal, or "accepted" for inputs that must be read without one.
        std::string Message;
    };
    // Opening shared by messages that concern the whole set of inputs. A fault found inside one
    // file names that file alone, with its line where there is one.
    const std::string pair = "« " + base + ", " + other + " » : ";
    const TCase cases[] = {
        {"several_stations_none_chosen",
         {two, other},
         {},
         "« " + two + ", " + other +
             " » : fichiers de 2 stations : 01014002 (AMBERIEU), 75114001 (PARIS-MONTSOURIS) ; choisir l'une d'elles "
             "(--station NUM_POSTE)"},
        {"the_chosen_one", {two, other}, paris, "accepted"},
        {"chosen_station_in_no_file",
         {base, other},
         absent,
         pair + "la station 75999999 n'est dans aucun fichier ; stations trouvées : 75114001 (PARIS-MONTSOURIS)"},
        {"chosen_station_missing_from_one_kind",
         {two, other},
         ambérieu,
         "« " + two + ", " + other +
             " » : la station 01014002 (AMBERIEU) n'est dans aucun fichier autres-parametres ; il faut les deux "
             "fichiers de la paire, RR-T-Vent (pluie, températures, vent) et autres-parametres (insolation, "
             "humidité, pression)"},
        {"no_wind_no_sunshine",
         {file("lux-b.csv", noWind), file("lux-o.csv", noSky)},
         {},
         "« " + (dir.Path() / "lux-b.csv").string() + ", " + (dir.Path() / "lux-o.csv").string() +
             " » : la station 75106001 (LUXEMBOURG) : il manque FFM (vent moyen du jour) : la classe de vent ne peut "
             "être déduite ; il manque DXY (direction du vent le plus fort) : la direction du vent ne peut être "
             "déduite ; il manque SIGMA (fraction d'insolation) : l'état du ciel ne peut être déduit"},
        {"periods_that_do_not_meet",
         {base, march},
         {},
         "« " + base + ", " + march +
             " » : les périodes des deux fichiers de la station 75114001 (PARIS-MONTSOURIS) ne se rejoignent pas : "
             "RR-T-Vent du 01/01/2025 au 31/01/2025, autres-parametres du 01/03/2025 au 31/03/2025"},
        {"same_day_other_values",
         {base, changed, other},
         {},
         "« " + base + " » : le 05/01/2025 de la station 75114001 y est aussi dans « " + changed +
             " », ligne 2, avec d'autres valeurs : une importation prend un jour une seule fois"},
        {"same_day_same_values", {base, same, other}, {}, "accepted"},
        {"another_source_mixed_in",
         {base, knmi, other},
         {},
         "« " + knmi + " » : fichier du KNMI donné avec des fichiers de Météo-France (« " + base +
             " ») : une importation lit les fichiers d'une seule source"},
        {"unknown_quality",
         {line("q.csv", MfBaseLine(kStation, kName, "20250101", {{"TN", "3.4;5"}})), other},
         {},
         "« " + (dir.Path() / "q.csv").string() +
             " », ligne 2 : code qualité « 5 » de TN inconnu (0, 1, 2 ou 9 sont attendus)"},
        {"num_poste_of_7_digits",
         {line("n.csv", MfBaseLine("7511400", kName, "20250101")), other},
         {},
         "« " + (dir.Path() / "n.csv").string() +
             " », ligne 2 : NUM_POSTE « 7511400 » incorrect : 8 chiffres sont "
             "attendus"},
        {"a_field_short",
         {line("f.csv", " 75114001;X;48.8;2.3;75;20250101;1.2;1\n"), other},
         {},
         "« " + (dir.Path() / "f.csv").string() + " », ligne 2 : 8 champs au lieu des 24 de la ligne des colonnes"},
        {"bad_value",
         {line("v.csv", MfBaseLine(kStation, kName, "20250101", {{"TX", "9,8;1"}})), other},
         {},
         "« " + (dir.Path() / "v.csv").string() + " », ligne 2 : valeur « 9,8 » de TX incorrecte"},
        {"bad_date",
         {line("d.csv", MfBaseLine(kStation, kName, "20250230")), other},
         {},
         "« " + (dir.Path() / "d.csv").string() + " », ligne 2 : date « 20250230 » incorrecte : AAAAMMJJ est attendu"},
        {"hourly_file",
         {file("H_75.csv", "NUM_POSTE;NOM_USUEL;LAT;LON;ALTI;AAAAMMJJHH;RR1;QRR1\n"), other},
         {},
         "« " + (dir.Path() / "H_75.csv").string() +
             " » : fichier de Météo-France d'un autre genre que ceux d'une paire quotidienne ; les fichiers "
             "journaliers de Météo-France lus sont la paire Q_DD_période_RR-T-Vent.csv(.gz) et "
             "Q_DD_période_autres-parametres.csv(.gz)"},
        {"cut_gzip",
         {file("cut.csv.gz", cut), other},
         {},
         "« " + (dir.Path() / "cut.csv.gz").string() + " » : fichier gzip illisible ou abîmé"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string refusal = Refusal(c.Inputs, c.Options);
        // For the cut file just the start of the message is compared, and what follows it is left
        // unchecked. If the message is shorter than expected, substr returns what there is and the
        // comparison still fails.
        if (std::string_view(c.Name) == "cut_gzip")
            EXPECT_EQ(refusal.substr(0, c.Message.size()), c.Message);
        else
            EXPECT_EQ(refusal, c.Message);
    }
}

// Two periods of a department's pair, gzipped, for a station of the Ain
// (department 01) among two.
std::vector<std::pair<std::string, std::string>> AinFiles() {
    const auto month = [](bool base, const std::string& station, const std::string& name, int year, int m) {
        return MfMonth(base, station, name, year, m);
    };
    // BELLEY appears in December 2024 and not in the later files, so a department holds stations
    // whose periods differ.
    const std::string old = month(true, "01014002", "AMBERIEU", 2024, 12) + month(true, "01089001", "BELLEY", 2024, 12);
    const std::string recent =
        month(true, "01014002", "AMBERIEU", 2025, 1) + month(true, "01014002", "AMBERIEU", 2025, 2);
    // The order is mixed on purpose: old base, recent other, recent base, old other. The archive
    // test refers to these entries by index, so moving one changes the orders that it tries.
    return {
        {"Q_01_previous-1950-2024_RR-T-Vent.csv.gz", Gzipped(kMfBaseHeader + old)},
        {"Q_01_latest-2025-2026_autres-parametres.csv.gz",
         Gzipped(kMfOtherHeader + month(false, "01014002", "AMBERIEU", 2025, 1) +
                 month(false, "01014002", "AMBERIEU", 2025, 2))},
        {"Q_01_latest-2025-2026_RR-T-Vent.csv.gz", Gzipped(kMfBaseHeader + recent)},
        {"Q_01_previous-1950-2024_autres-parametres.csv.gz",
         Gzipped(kMfOtherHeader + month(false, "01014002", "AMBERIEU", 2024, 12) +
                 month(false, "01089001", "BELLEY", 2024, 12))},
    };
}

// Every entry under `folder` with the bytes of its files.
std::string TreeBytes(const fs::path& folder) {
    std::string all;
    // The name goes in ahead of the bytes, so a file that is renamed, missing or added shows as
    // well as one whose content changed. A folder adds its name and no bytes. Two trees compare
    // equal only if Tree lists them in the same order.
    for (const std::string& entry : Tree(folder))
        all += entry + "\n" + (fs::is_regular_file(folder / entry) ? Contents(folder / entry) : "") + "\n--\n";
    return all;
}

TEST(MeteoFranceReaderTest, TheSameArchiveWhateverTheOrderAndTheWrapping) {
    TTempDir dir;
    const auto files = AinFiles();
    std::vector<std::string> paths;
    // The folder must exist before the loop below writes the second copy of each file into it.
    fs::create_directory(dir.Path() / "folder");
    std::vector<std::pair<std::string, std::string>> plain;
    for (const auto& [name, bytes] : files) {
        paths.push_back(dir.Write(name, bytes).string());
        dir.Write("folder/" + name, bytes);
    }
    TImportOptions options;
    // The files hold two stations, so without this choice the import would be refused, as the last
    // test shows.
    options.Station = 1014002;
    // Each call writes to an output folder of its own, so nothing left by an earlier import can
    // make two trees look alike.
    const auto import = [&](const std::vector<std::string>& inputs, const std::string& out) {
        const TImportSummary summary = ImportStationRecords(inputs, (dir.Path() / out).string(), options);
        return TreeBytes(dir.Path() / out);
    };
    // The import of the four separate files is the reference for the reversed order, the folder
    // and the zip that follow.
    const std::string first = import(paths, "a");
    EXPECT_EQ(import({paths[3], paths[2], paths[1], paths[0]}, "b"), first);
    EXPECT_EQ(import({(dir.Path() / "folder").string()}, "c"), first);
    // The zip stores its entries in a third order, so the result can't depend on the order inside
    // the container either.
    WriteZip((dir.Path() / "pair.zip").string(), {files[2], files[0], files[3], files[1]});
    EXPECT_EQ(import({(dir.Path() / "pair.zip").string()}, "d"), first);

    // The station keeps its eight digits; the months are December's 2nd
    // on (its 1st has no rain of the day before) to February.
    const std::string station = Contents(dir.Path() / "a" / "station.txt");
    // The files are listed by kind and then by period, not in the order given, and by bare name.
    // Both are needed for the trees above to be equal, since station.txt is part of them. The
    // first day is 1 January because December is not written.
    EXPECT_NE(station.find("station = 01014002\nnom = AMBERIEU\nsource = Météo-France\nfichier = "
                           "Q_01_previous-1950-2024_RR-T-Vent.csv.gz, Q_01_latest-2025-2026_RR-T-Vent.csv.gz, "
                           "Q_01_previous-1950-2024_autres-parametres.csv.gz, "
                           "Q_01_latest-2025-2026_autres-parametres.csv.gz\nlatitude = 48.821667\nlongitude = "
                           "2.337833\naltitude = 75\npremier jour = 2025-01-01\ndernier jour = 2025-02-28\n"),
              std::string::npos)
        << station;
    for (const std::string& convention : MeteoFranceConventions())
        EXPECT_NE(station.find("convention = " + convention + "\n"), std::string::npos) << convention;
    // The rain of 1 December would be the RR of 30 November, which no file holds. That one day is
    // enough to leave the whole month out.
    EXPECT_NE(station.find("mois laissé de côté = 2024-12 : jour 1 sans précipitations de la veille (RR)\n"),
              std::string::npos);
    EXPECT_TRUE(fs::exists(dir.Path() / "a" / "2025" / "fevrier.dbf"));
    // Index 1 is the second line of the file, which carries the first day written.
    EXPECT_EQ(SplitLines(Contents(dir.Path() / "a" / "complements.csv")).at(1), "2025-01-01,1015.3");

    const TImportSummary summary = ImportStationRecords(paths, (dir.Path() / "e").string(), options);
    const std::vector<std::string> lines = ImportSummaryLines(summary);
    // The line opens with the inputs, so it is compared from " : station" on. The 90 days are
    // those read, 31 + 31 + 28, and include the December that is not written.
    EXPECT_EQ(lines.front().substr(lines.front().find(" : station")),
              " : station 01014002 (AMBERIEU), 90 jours, du 01/12/2024 au 28/02/2025.");
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Premier mois écrit : janvier 2025, et non décembre 2024 où commence le relevé : jour 1 sans "
                        "précipitations de la veille (RR)."),
              lines.end());
}

TEST(MeteoFranceReaderTest, ADepartmentWithoutAChoiceListsItsStations) {
    TTempDir dir;
    std::vector<std::string> paths;
    for (const auto& [name, bytes] : AinFiles())
        paths.push_back(dir.Write(name, bytes).string());
    try {
        ReadStationInputs(paths);
        // Reached only if the read does not throw. Without it the test would pass when two
        // stations are accepted with no choice made.
        ADD_FAILURE() << "accepted";
    } catch (const TStationFileError& error) {
        // Stops the test here if the count is wrong, because the lines below index the list.
        ASSERT_EQ(error.Stations().size(), 2u);
        // The number is kept as an integer, so the leading zero of 01014002 is gone.
        EXPECT_EQ(error.Stations()[0].Number, 1014002);
        EXPECT_EQ(error.Stations()[0].Name, "AMBERIEU");
        EXPECT_EQ(error.Stations()[1].Name, "BELLEY");
    }
}

} // namespace
