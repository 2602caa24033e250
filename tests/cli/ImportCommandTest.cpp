// previsions-cli import, in process: its command line, its summary, its exit
// statuses, and that a refused or failed import leaves the files as they were.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/Cli.h"
#include "support/CliRun.h"
#include "support/EcadFixture.h"
#include "support/FileTree.h"
#include "support/StationFixture.h"
#include "support/TempDir.h"
#include "support/TextLines.h"

namespace {

namespace fs = std::filesystem;

// The vector is taken by value, so putting the command's name in front leaves the caller's list as
// it was. The test with several paths counts on this: it runs its list once, appends an option and
// runs it again.
TCliRun Import(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "import");
    return RunCliCommand(arguments);
}

// January and February 2024 whole, March up to the 3rd: the file's last
// month, in progress.
std::string ThreeMonths() {
    // 31 + 29 + 3 = 63 days, 2024 being a leap year. The tests that use this record expect that
    // count, and the first and last days 01/01/2024 and 03/03/2024, so a change here breaks their
    // messages.
    return StationFileText(StationDays(2024, 1, 1, 31) + StationDays(2024, 2, 1, 29) + StationDays(2024, 3, 1, 3));
}

// March is written with its three days although the month is not over: being the last month of the
// record, it is not held to be incomplete. The status is therefore 0 and the count is three files,
// not two.
TEST(ImportCommandTest, WritesEveryWholeMonthAndSaysSo) {
    TTempDir dir;
    const auto station = dir.Write("etmgeg_999.txt", ThreeMonths());
    const auto run = Import({station.string(), "--out", (dir.Path() / "out").string()});
    EXPECT_EQ(run.Status, 0);
    EXPECT_TRUE(run.ErrLines.empty());
    ASSERT_EQ(run.OutLines.size(), 2u);
    // The path is quoted as it was given on the command line, and the days counted are those of
    // the whole record, before any choice of years.
    EXPECT_EQ(run.OutLines[0], "« " + station.string() + " » : station 269, 63 jours, du 01/01/2024 au 03/03/2024.");
    EXPECT_EQ(run.OutLines[1], "3 fichiers de mois écrits dans « " + (dir.Path() / "out").string() + " » (2024).");
    // The month holds one line for each day of the record, numbered from 1, with no filler lines
    // for the 4th to the 31st.
    EXPECT_EQ(Contents(dir.Path() / "out/2024/mars.dbf"), "1 " + std::string(kGoodRecord) + "\n2 " +
                                                              std::string(kGoodRecord) + "\n3 " +
                                                              std::string(kGoodRecord) + "\n");
}

// The station file is a good one in the cases that give it, so the only thing that can stop the
// command is its options. The same output path serves all the cases and must still be missing at
// the end.
TEST(ImportCommandTest, CommandLineFaultsAreUsageErrors) {
    TTempDir dir;
    const std::string station = dir.Write("etmgeg_999.txt", ThreeMonths()).string();
    const std::string out = (dir.Path() / "out").string();
    // Error holds only the middle of the message. The loop adds the command's name before it and
    // the pointer to the help after it, so a change to either is made in one place.
    struct TCase {
        const char* Name;
        std::vector<std::string> Arguments;
        std::string Error;
    };
    const TCase cases[] = {
        {"no_file", {"--out", out}, "aucun fichier, dossier ou zip de station à importer"},
        {"bad_station",
         {station, "--out", out, "--station", "12a"},
         "station « 12a » incorrecte pour --station : un numéro est attendu"},
        {"no_out", {station}, "l'option --out DOSSIER est obligatoire"},
        {"year_and_years",
         {station, "--out", out, "--year", "2024", "--years", "2024-2025"},
         "--year et --years ne vont pas ensemble"},
        {"bad_year",
         {station, "--out", out, "--year", "24x"},
         "année « 24x » incorrecte pour --year : AAAA est attendu"},
        {"backward_years",
         {station, "--out", out, "--years", "2025-2024"},
         "années « 2025-2024 » incorrectes pour --years : AAAA-AAAA est attendu, la première au plus la seconde"},
        {"unknown_option", {station, "--out", out, "--seed", "3"}, "option inconnue « --seed »"},
        {"missing_value", {station, "--out"}, "valeur manquante après l'option « --out »"},
    };
    // Each fault gives status 2, exactly one line of error and nothing on standard output. A
    // script can thus tell a mistyped command from an import that ran but left something out,
    // which gives 1.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto run = Import(c.Arguments);
        EXPECT_EQ(run.Status, 2);
        ASSERT_EQ(run.ErrLines.size(), 1u);
        EXPECT_EQ(run.ErrLines[0], "previsions-cli import : " + c.Error + " (voir previsions-cli import --help)");
        EXPECT_TRUE(run.OutLines.empty());
    }
    // One check after the loop is enough: the cases share this path and nothing removes it, so a
    // folder made by any of them would still be here.
    EXPECT_FALSE(fs::exists(out));
}

// An incomplete month does not stop the others: January and March are written and February alone
// is left out. Status 1 stands for this partial result, between the 0 of a full import and the 2
// of a refusal.
TEST(ImportCommandTest, IncompleteMonthsGiveStatusOneAndAreNamed) {
    TTempDir dir;
    // February lacks its 29th (2024 is a leap year); March is the last month.
    const auto station =
        dir.Write("etmgeg_999.txt", StationFileText(StationDays(2024, 1, 1, 31) + StationDays(2024, 2, 1, 28) +
                                                    StationDays(2024, 3, 1, 31)));
    const auto run = Import({station.string(), "--out", (dir.Path() / "out").string()});
    EXPECT_EQ(run.Status, 1);
    // Four lines: the record read, the files written, the heading of the incomplete months, then
    // one line for each of them, here only February.
    ASSERT_EQ(run.OutLines.size(), 4u);
    EXPECT_EQ(run.OutLines[2], "1 mois non écrit, incomplet :");
    EXPECT_EQ(run.OutLines[3], "  février 2024 : jour 29 absent");
    // No partial file is left for February, so a later reader cannot take 28 days for the whole
    // month.
    EXPECT_FALSE(fs::exists(dir.Path() / "out/2024/fevrier.dbf"));
    EXPECT_TRUE(fs::exists(dir.Path() / "out/2024/mars.dbf"));
}

// A date that is not in the calendar condemns the whole file, unlike a missing day, which only
// costs its month.
TEST(ImportCommandTest, RefusedFileNamesItsLineAndWritesNothing) {
    TTempDir dir;
    // The impossible day, 30 February, is put between two good runs of days, so that the line
    // number in the message has to be counted and cannot be simply the first or the last.
    const auto station =
        dir.Write("etmgeg_999.txt",
                  StationFileText(StationDays(2024, 1, 1, 31) + StationLine(20240230) + StationDays(2024, 3, 1, 5)));
    const auto run = Import({station.string(), "--out", (dir.Path() / "out").string()});
    EXPECT_EQ(run.Status, 2);
    ASSERT_EQ(run.ErrLines.size(), 1u);
    // January's 31 lines fill kFirstDataLine to kFirstDataLine + 30, so the bad one stands at
    // kFirstDataLine + 31. Lines are counted from the top of the file, the heading included.
    EXPECT_EQ(run.ErrLines[0], "previsions-cli import : « " + station.string() + " », ligne " +
                                   std::to_string(kFirstDataLine + 31) + " : date impossible « 20240230 »");
    // January is whole and comes before the fault, yet it is not written either: the record is
    // read to its end before the output folder is made.
    EXPECT_FALSE(fs::exists(dir.Path() / "out"));
}

TEST(ImportCommandTest, ExistingFilesAreKeptUnlessForced) {
    TTempDir dir;
    const auto station = dir.Write("etmgeg_999.txt", ThreeMonths());
    const fs::path out = dir.Path() / "out";
    fs::create_directories(out / "2024");
    // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
    // before the import compares it.
    std::ofstream(out / "2024/fevrier.dbf") << "kept\n";

    // One file that differs is enough to refuse the whole import. January, which has no file yet
    // and could be written, must stay absent, or the folder would mix old and new months.
    const auto refused = Import({station.string(), "--out", out.string()});
    EXPECT_EQ(refused.Status, 2);
    ASSERT_EQ(refused.ErrLines.size(), 1u);
    EXPECT_EQ(refused.ErrLines[0], "previsions-cli import : « " + (out / "2024/fevrier.dbf").string() +
                                       " » existe déjà et diffère : rien n'a été écrit (--force pour les remplacer)");
    EXPECT_EQ(Contents(out / "2024/fevrier.dbf"), "kept\n");
    EXPECT_FALSE(fs::exists(out / "2024/janvier.dbf"));

    const auto forced = Import({station.string(), "--out", out.string(), "--force"});
    EXPECT_EQ(forced.Status, 0);
    // The first three characters are those of the first day's record, where the old text would
    // give "kep". This shows that the file was replaced and not appended to.
    EXPECT_EQ(Contents(out / "2024/fevrier.dbf").substr(0, 3), "1 1");
}

// Two ways to end with no month: the years asked for leave none, or the record has its heading and
// no day. Neither is an error of the command line, so the status is 1 and the reason goes to
// standard output, after the line that sums up the record.
TEST(ImportCommandTest, NothingToWriteIsStatusOne) {
    TTempDir dir;
    const auto station = dir.Write("etmgeg_999.txt", ThreeMonths());
    const auto outOfRange = Import({station.string(), "--out", (dir.Path() / "out").string(), "--year", "2030"});
    EXPECT_EQ(outOfRange.Status, 1);
    ASSERT_EQ(outOfRange.OutLines.size(), 2u);
    EXPECT_EQ(outOfRange.OutLines[1], "Aucun mois du fichier dans les années demandées : rien n'a été écrit.");
    const auto empty =
        Import({dir.Write("etmgeg_0.txt", StationFileText("")).string(), "--out", (dir.Path() / "out").string()});
    EXPECT_EQ(empty.Status, 1);
    ASSERT_EQ(empty.OutLines.size(), 2u);
    EXPECT_EQ(empty.OutLines[1], "Le fichier ne contient aucun jour : rien n'a été écrit.");
    // Both imports were given this folder, so the check covers the two of them: with no month to
    // write, not even an empty folder is made.
    EXPECT_FALSE(fs::exists(dir.Path() / "out"));
}

TEST(ImportCommandTest, SeveralPathsAndTheStationChosenAmongThem) {
    TTempDir dir;
    std::vector<std::string> paths;
    // Files of two stations are put in one list, station 7 first, each with January 2025 alone.
    // Only the number differs, the name being the same, so the choice can rest on nothing but the
    // number.
    for (const int station : {7, 12})
        for (const auto& [name, text] : EcadStationFiles(station, 2025, 1, 1))
            paths.push_back(dir.Write(name, text).string());
    std::vector<std::string> arguments = paths;
    arguments.insert(arguments.end(), {"--out", (dir.Path() / "out").string()});
    // Without --station the import does not take the first station it meets: it lists those it
    // found and stops with status 2.
    const auto several = Import(arguments);
    EXPECT_EQ(several.Status, 2);
    ASSERT_EQ(several.ErrLines.size(), 1u);
    // Only this part of the message is compared; what comes before the colon is left open.
    EXPECT_NE(several.ErrLines[0].find(" : fichiers de 2 stations : 7 (TESTVILLE, FRANCE), 12 (TESTVILLE, FRANCE) ; "
                                       "choisir l'une d'elles (--station N)"),
              std::string::npos)
        << several.ErrLines[0];
    EXPECT_FALSE(fs::exists(dir.Path() / "out"));

    // The option is added to the very list that was refused. The paths of station 7 are still
    // there, and must now be passed over without a fault.
    arguments.insert(arguments.end(), {"--station", "12"});
    const auto chosen = Import(arguments);
    EXPECT_EQ(chosen.Status, 0);
    ASSERT_EQ(chosen.OutLines.size(), 3u);
    EXPECT_NE(chosen.OutLines[0].find(" : station 12 (TESTVILLE, FRANCE), 31 jours, du 01/01/2025 au 31/01/2025."),
              std::string::npos);
    // Nine elements are named for nine files read.
    EXPECT_EQ(chosen.OutLines[1], "ECA&D : 9 fichiers lus, éléments DD, FG, CC, TG, TN, TX, RR, SS, HU.");
    // The archive remembers its station in station.txt. This is what a later import compares with
    // its own record, and what the bilan shows.
    EXPECT_NE(Contents(dir.Path() / "out/station.txt").find("station = 12\nnom = TESTVILLE, FRANCE\nsource = ECA&D\n"),
              std::string::npos);
}

TEST(ImportCommandTest, HelpDescribesTheCommand) {
    const auto run = Import({"--help"});
    EXPECT_EQ(run.Status, 0);
    ASSERT_FALSE(run.OutLines.empty());
    // The help goes to standard output with status 0, usage line first, although no path and no
    // --out are given: asking for help comes before the checks on required options.
    EXPECT_EQ(run.OutLines[0],
              "Usage : previsions-cli import CHEMIN... --out DOSSIER [--station N] [--year AAAA | --years AAAA-AAAA] "
              "[--force]");
    // A signal kills it as it kills any command, after its cleanup.
    EXPECT_NE(run.Out.find("le programme meurt du signal lui-même"), std::string::npos);
    EXPECT_EQ(run.Out.find("128 + le numéro du signal"), std::string::npos);
}

// The leftovers look like real months, so only their place keeps them from being counted. The
// bilan is run before and after the import, to show first that they are ignored, then that they
// are gone.
TEST(ImportCommandTest, AKilledImportsStagingIsNeverScoredAndTheNextImportRemovesIt) {
    TTempDir dir;
    const auto station = dir.Write("etmgeg_999.txt", ThreeMonths());
    const fs::path out = dir.Path() / "out";
    // What an import killed once its months were staged leaves in a year
    // folder of its own.
    const fs::path staging = out / "2024/.previsions-import-Zq81xT";
    fs::create_directories(staging);
    for (const char* name : {"janvier.dbf", "fevrier.dbf"}) {
        std::ofstream file(staging / name);
        // Twenty-eight days fit January as well as February, so neither file holds a day its month
        // does not have.
        for (int day = 1; day <= 28; ++day)
            file << day << " " << kGoodRecord << "\n";
    }
    // The year folder holds nothing but the staging folder. Finding no month file there proves
    // that the bilan does not go down into it.
    const auto before = RunCliCommand({"bilan", (out / "2024").string()});
    EXPECT_EQ(before.Status, 2);
    ASSERT_FALSE(before.ErrLines.empty());
    EXPECT_NE(before.ErrLines.back().find("aucun fichier de mois"), std::string::npos) << before.Err;

    // No --force is needed: what a killed import left is not taken for months that exist already.
    EXPECT_EQ(Import({station.string(), "--out", out.string()}).Status, 0);
    EXPECT_FALSE(fs::exists(staging));
    const auto after = RunCliCommand({"bilan", (out / "2024").string(), "--format", "csv"});
    // Status 1 is accepted as well as 0, since the point is only that the bilan now finds months
    // to work on.
    EXPECT_NE(after.Status, 2) << after.Err;
    EXPECT_FALSE(after.Out.empty());
}

TEST(ImportCommandTest, AnotherStationsArchiveIsRefusedUnlessForced) {
    TTempDir dir;
    const auto station = dir.Write("etmgeg_999.txt", ThreeMonths());
    const fs::path out = dir.Path() / "out";
    fs::create_directories(out);
    // This file alone makes the folder the archive of station 260: no month needs to be there for
    // the import to refuse.
    std::ofstream(out / "station.txt") << "station = 260\nsource = KNMI\n";
    const auto refused = Import({station.string(), "--out", out.string()});
    EXPECT_EQ(refused.Status, 2);
    ASSERT_EQ(refused.ErrLines.size(), 1u);
    EXPECT_EQ(refused.ErrLines[0], "previsions-cli import : « " + out.string() +
                                       " » tient les mois de la station 260 (KNMI), et « " + station.string() +
                                       " » est de la station 269 (KNMI) : rien n'a été écrit (--force pour importer "
                                       "quand même)");
    // The whole tree is compared, so a year folder left empty by the refused import would show as
    // well.
    EXPECT_EQ(Tree(out), std::vector<std::string>{"station.txt"});
    // Forced, the other station's months that the record does not rewrite
    // go: the archive holds one station, and the summary says so.
    fs::create_directories(out / "1999");
    // May 1999 lies outside the record, which covers only 2024. No new file would replace it, so
    // it stays unless the forced import removes it.
    std::ofstream(out / "1999/mai.dbf") << "1 " << kGoodRecord << "\n";
    const auto forced = Import({station.string(), "--out", out.string(), "--force"});
    EXPECT_EQ(forced.Status, 0);
    // Fourteen characters are the length of the first line, its line end included. The lines after
    // it are not compared here.
    EXPECT_EQ(Contents(out / "station.txt").substr(0, 14), "station = 269\n");
    // The year folder goes with its only month, so no empty 1999 is left behind.
    EXPECT_FALSE(fs::exists(out / "1999"));
    ASSERT_EQ(forced.OutLines.size(), 3u);
    EXPECT_EQ(forced.OutLines[2], "1 fichier de mois supprimé (--force), qui était de la station 260 (KNMI) : "
                                  "l'archive ne tient que la station 269 (KNMI).");
}

TEST(ImportCommandTest, ADamagedComplementsFileStopsTheImportWithTheWayOut) {
    TTempDir dir;
    const auto station = dir.Write("etmgeg_999.txt", "# STN,YYYYMMDD,DDVEC,   FG,   TG,   TN,   TX,   SQ,   RH,   NG,"
                                                     "   UG,   PG\n  269,20250101,  225,   42,   76,   51,   94,   "
                                                     "-1,  158,    8,   86,10132\n");
    const fs::path out = dir.Path() / "out";
    fs::create_directories(out);
    std::ofstream(out / "complements.csv") << "date,pression\n2024-12-31;1002.0\n";
    // The pressures kept here may cover days that the new record lacks, so a file that cannot be
    // read is not replaced without --force. The message names that option as the way out.
    const auto refused = Import({station.string(), "--out", out.string()});
    EXPECT_EQ(refused.Status, 2);
    ASSERT_EQ(refused.ErrLines.size(), 1u);
    EXPECT_EQ(refused.ErrLines[0], "previsions-cli import : « " + (out / "complements.csv").string() +
                                       " », ligne 2 : deux champs séparés par une virgule sont attendus "
                                       "(date,pression) : le fichier est gardé tel quel, rien n'a été écrit (--force "
                                       "le refait à partir du relevé)");
    // The refusal comes before any writing: neither the month nor station.txt is there.
    EXPECT_EQ(Tree(out), std::vector<std::string>{"complements.csv"});
    const auto forced = Import({station.string(), "--out", out.string(), "--force"});
    EXPECT_EQ(forced.Status, 0) << forced.Err;
    // The line is looked for anywhere in the output, as its place among the others is not fixed by
    // this test.
    EXPECT_NE(std::find(forced.OutLines.begin(), forced.OutLines.end(),
                        "« " + (out / "complements.csv").string() +
                            " » abîmé, refait à partir du relevé (--force) : 1 jour d'avant perdu."),
              forced.OutLines.end())
        << forced.Out;
}

TEST(ImportCommandTest, TheBilanOfAnImportedArchiveNamesItsStation) {
    TTempDir dir;
    const auto station = dir.Write("etmgeg_999.txt", ThreeMonths());
    const fs::path out = dir.Path() / "out";
    // An assertion and not an expectation: without the archive, nothing below would mean anything.
    ASSERT_EQ(Import({station.string(), "--out", out.string()}).Status, 0);
    const auto table = RunCliCommand({"bilan", out.string()});
    ASSERT_GE(table.OutLines.size(), 2u);
    EXPECT_EQ(table.OutLines[1], "Archive de la station 269 (KNMI), relevés du 01/01/2024 au 03/03/2024.");
    // The JSON gives the same facts for a program: ISO dates, the number without quotes, and an
    // empty name rather than a missing key when the record gives none.
    const auto json = RunCliCommand({"bilan", out.string(), "--format", "json"});
    EXPECT_NE(json.Out.find("\"station\": {\"number\": 269, \"name\": \"\", \"source\": \"KNMI\", \"first_day\": "
                            "\"2024-01-01\", \"last_day\": \"2024-03-03\"},"),
              std::string::npos)
        << json.Out;
    // The csv stays as it was; a year folder, or an archive without
    // station.txt, is named by its folder alone.
    EXPECT_EQ(RunCliCommand({"bilan", out.string(), "--format", "csv"}).Out.find("station"), std::string::npos);
    // The months stay and only station.txt goes, so the station's line in the bilan comes from
    // that file and is not worked out from the months.
    fs::remove(out / "station.txt");
    EXPECT_EQ(RunCliCommand({"bilan", out.string()}).Out.find("Archive de la station"), std::string::npos);
}

} // namespace
