// previsions-cli bilan, in process: its outputs (table, csv, json, image),
// its exit statuses, and the months it leaves out.

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include "app/Cli.h"
#include "bilan/AnaloguesMethod.h"
#include "bilan/BilanWriters.h"
#include "data/MonthArchive.h"
#include "forecast/AnalogueArchive.h"
#include "qt/BilanImage.h"
#include "support/CliRun.h"
#include "support/TempDir.h"
#include "support/TextLines.h"

namespace {

namespace fs = std::filesystem;

// Takes the arguments by value so that the command's name can go in front of them: a test lists
// just what would follow bilan on the command line.
TCliRun Bilan(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "bilan");
    return RunCliCommand(arguments);
}

// The line must match whole and byte for byte, so runs of spaces, accents and decimal commas all
// count. A fragment of a line is not found, and an empty output gives false.
bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// North, north-east, north: the month worked by hand in the core's tests,
// whose program scores 0 against persistence and -1 against climatology on
// the direction.
constexpr const char* kThreeDays = "1 0 0 0 0 10.0 2.0 nn fa so 0 0\n"
                                   "2 0 0 0 0 12.0 4.0 ne mo pn 0 0\n"
                                   "3 0 0 0 0 16.0 6.0 nn af co 0 0\n";

// Makes the missing parent folders, so a test can name a year's folder without creating it first.
// Binary mode keeps each newline as one byte on every platform. The unnamed stream is closed at
// the end of its statement, so the text is in the file before a command reads it.
void WriteFile(const fs::path& file, std::string_view text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// Three records make two forecasts, for days 2 and 3: day 1 has no day before it to forecast from.
// The expected sentences can therefore be worked out by hand from the records above.
TEST(BilanCommandTest, TheTableSaysWhatTheNumbersSay) {
    TTempDir dir;
    WriteFile(dir.Path() / "2025" / "mars.dbf", kThreeDays);
    const auto run = Bilan({(dir.Path() / "2025").string(), "--decimal-separator", ","});
    EXPECT_EQ(run.Status, 0);
    EXPECT_TRUE(run.ErrLines.empty());
    ASSERT_FALSE(run.OutLines.empty());
    EXPECT_EQ(run.OutLines[0], "Bilan des prévisions : 2 prévisions, sur 1 mois d'une année.");
    // Persistence says nn then ne where ne then nn came, so it is right 0 times in 2; climatology
    // is right once, a rate of 0.5. The skill is (rate - reference) / (1 - reference): for the
    // program's rate of 0 that is 0 / 1 = 0 against persistence and (0 - 0.5) / 0.5 = -1 against
    // climatology.
    EXPECT_TRUE(Has(run.OutLines, "direction : la méthode du programme ne fait ni mieux ni moins bien que la "
                                  "persistance (habileté 0,000 ; intervalle 0,000 à 0,000) et fait moins bien que "
                                  "la climatologie (habileté -1,000 ; intervalle -1,000 à -1,000)."))
        << run.Out;
    // The columns are the program, persistence and climatology, in that order. With a single month
    // of data each interval shrinks to the value itself.
    EXPECT_TRUE(Has(run.OutLines, "  taux de réussite              0,000 (0,000 à 0,000)      0,000 (0,000 à 0,000) "
                                  "     0,500 (0,500 à 0,500)"))
        << run.Out;
    // The minima are 2, 4 and 6. Repeating the day before misses by 2 and 2, a mean of 2; the mean
    // of the days so far gives 2 then 3 and misses by 2 and 3, a mean of 2.5. The program errs as
    // much as persistence, so its skill against climatology is 1 - 2 / 2.5 = 0.2.
    EXPECT_TRUE(Has(run.OutLines, "température minimale : la méthode du programme ne fait ni mieux ni moins bien que "
                                  "la persistance (habileté 0,000 ; intervalle 0,000 à 0,000) et fait mieux que la "
                                  "climatologie (habileté 0,200 ; intervalle 0,200 à 0,200)."))
        << run.Out;
}

// The csv's values read back as the doubles they were written from.
TEST(BilanCommandTest, CsvHasOneRowPerScoreWithValuesThatReadBack) {
    TTempDir dir;
    WriteFile(dir.Path() / "mars.dbf", kThreeDays);
    // The comma asked for here must not reach the csv: it separates the fields, so the numbers
    // keep their point whatever the option says.
    const auto run = Bilan({dir.Path().string(), "--format", "csv", "--decimal-separator", ","});
    EXPECT_EQ(run.Status, 0);
    ASSERT_GT(run.OutLines.size(), 40u);
    EXPECT_EQ(run.OutLines[0], "month,variable,method,score,value,ci_low,ci_high");
    // Month 0 holds the scores of all the months together. A count has no interval, so its last
    // two fields are empty and the row ends in two commas.
    EXPECT_TRUE(Has(run.OutLines, "0,direction,method,n,2,,"));
    // The maxima are 10, 12 and 16, and climatology forecasts the mean of the days so far, 10 then
    // 11. Forecast minus observed is -2 then -5, whose mean is -3.5.
    EXPECT_TRUE(Has(run.OutLines, "0,tmax,climatology,bias,-3.5,-3.5,-3.5"));
    // This is the 0,200 of the table in full: 1 - 0.8 in doubles is 0.19999999999999996. A value
    // rounded for display would not read back as the same double.
    EXPECT_TRUE(Has(run.OutLines, "0,tmin,method,skill_climatology,0.19999999999999996,0.19999999999999996,"
                                  "0.19999999999999996"));
    for (std::size_t i = 1; i < run.OutLines.size(); ++i) {
        const std::string& line = run.OutLines[i];
        SCOPED_TRACE(line);
        std::vector<std::string> fields;
        std::stringstream in(line);
        for (std::string field; std::getline(in, field, ',');)
            fields.push_back(field);
        // getline gives no field after a final comma, so a row such as "0,direction,method,n,2,,"
        // yields six fields. The seventh, empty one is added here, or the count below would fail.
        if (line.back() == ',')
            fields.emplace_back();
        ASSERT_EQ(fields.size(), 7u);
        EXPECT_EQ(fields[0], "0");
        // Fields 4 to 6 are value, ci_low and ci_high. An empty one means that there is no such
        // number, and is skipped.
        for (std::size_t f = 4; f < 7; ++f) {
            if (fields[f].empty())
                continue;
            double value = 0.0;
            // from_chars ignores the locale and stops at the first character that is no part of a
            // number. Checking that it stopped at the end of the field refuses trailing text that
            // the status alone would let through.
            const auto [end, status] = std::from_chars(fields[f].data(), fields[f].data() + fields[f].size(), value);
            EXPECT_EQ(status, std::errc{});
            EXPECT_EQ(end, fields[f].data() + fields[f].size());
            EXPECT_TRUE(std::isfinite(value));
        }
    }
}

TEST(BilanCommandTest, JsonHoldsTheSameRowsAndTheMonthsLeftOut) {
    TTempDir dir;
    WriteFile(dir.Path() / "mars.dbf", kThreeDays);
    // The decimal comma in "12,5" makes the whole month unreadable, so avril.dbf is left out while
    // mars.dbf is still scored.
    WriteFile(dir.Path() / "avril.dbf", "1 0 0 0 0 12,5 4.0 so fa so 0 0\n");
    const auto csv = Bilan({dir.Path().string(), "--format", "csv"});
    const auto json = Bilan({dir.Path().string(), "--format", "json"});
    EXPECT_EQ(json.Status, 1); // a month left out
    // The json lists the months left out in its own left_out array, so the error stream stays
    // empty, unlike with the csv.
    EXPECT_TRUE(json.ErrLines.empty());
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(json.Out), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << json.Out;
    const QJsonObject root = document.object();
    EXPECT_EQ(root["forecasts"].toInt(), 2);
    // No --seed was given, so this is the default seed, written out so that the run can be
    // repeated.
    EXPECT_EQ(root["seed"].toInt(), 1);
    const QJsonArray rows = root["scores"].toArray();
    // The csv has one line more than the json has rows: its header.
    EXPECT_EQ(static_cast<std::size_t>(rows.size()), csv.OutLines.size() - 1);
    const QJsonArray leftOut = root["left_out"].toArray();
    ASSERT_EQ(leftOut.size(), 1);
    EXPECT_EQ(leftOut[0].toObject()["file"].toString().toStdString(), (dir.Path() / "avril.dbf").string());
    EXPECT_EQ(leftOut[0].toObject()["error"].toString().toStdString(), "Saisie numérique incorrecte.");
    const QJsonObject first = rows[0].toObject();
    EXPECT_EQ(first["variable"].toString(), "direction");
    EXPECT_EQ(first["score"].toString(), "n");
    // What the csv leaves empty is null in the json, so a count cannot be taken for a score whose
    // interval starts at 0.
    EXPECT_TRUE(first["ci_low"].isNull());

    // The csv names the months left out on the error stream, the table in
    // its own text.
    EXPECT_EQ(csv.Status, 1);
    ASSERT_EQ(csv.ErrLines.size(), 1u);
    EXPECT_EQ(csv.ErrLines[0], "previsions-cli bilan : " + (dir.Path() / "avril.dbf").string() +
                                   " : Saisie numérique incorrecte. (mois laissé de côté)");
    const auto table = Bilan({dir.Path().string()});
    EXPECT_TRUE(Has(table.OutLines, "  " + (dir.Path() / "avril.dbf").string() + " : Saisie numérique incorrecte."));
}

TEST(BilanCommandTest, ByMonthAddsTheCalendarMonths) {
    TTempDir dir;
    WriteFile(dir.Path() / "2024" / "mars.dbf", kThreeDays);
    WriteFile(dir.Path() / "2025" / "mars.dbf", kThreeDays);
    WriteFile(dir.Path() / "2025" / "mai.dbf", kThreeDays);
    const auto run = Bilan({dir.Path().string(), "--format", "csv", "--by-month"});
    EXPECT_EQ(run.Status, 0);
    // Each file gives two forecasts: three files make 6 under month 0, the two Marches make 4
    // under month 3, and May makes 2 under month 5.
    EXPECT_TRUE(Has(run.OutLines, "0,sky,persistence,n,6,,"));
    EXPECT_TRUE(Has(run.OutLines, "3,sky,persistence,n,4,,"));
    EXPECT_TRUE(Has(run.OutLines, "5,sky,persistence,n,2,,"));
    // A month without data keeps its rows. Its count is 0, but its rate is left empty, since 0
    // right out of 0 is no rate and a written 0 would read as a bad score.
    EXPECT_TRUE(Has(run.OutLines, "1,sky,persistence,n,0,,"));
    EXPECT_TRUE(Has(run.OutLines, "1,sky,persistence,pc,,,"));
    const auto table = Bilan({dir.Path().string(), "--by-month", "--decimal-separator", ","});
    EXPECT_TRUE(Has(table.OutLines, "mars : 4 prévisions, 2 mois"));
    EXPECT_TRUE(Has(table.OutLines, "janvier : 0 prévision, 0 mois"));
    // Whose skill each column is, every method's beside the program's; a
    // month of a single month of data has no interval to show.
    const std::string header =
        "                                                  programme   persistance   climatologie"
        "   analogues   statistique   par défaut   habileté programme / persistance   habileté pr"
        "ogramme / climatologie   habileté analogues / persistance   habileté analogues / climato"
        "logie   habileté statistique / persistance   habileté statistique / climatologie   habil"
        "eté par défaut / persistance   habileté par défaut / climatologie";
    EXPECT_EQ(std::count(table.OutLines.begin(), table.OutLines.end(), header), 2) << table.Out; // March and May
    // March, over two years. The analogues are right 2 times in 4, a rate of 0.5, so their skill
    // is (0.5 - 0) / (1 - 0) = 0.5 against persistence and (0.5 - 0.5) / (1 - 0.5) = 0 against
    // climatology. The widths of the columns are part of the expected line.
    EXPECT_TRUE(Has(table.OutLines,
                    "  direction (taux de réussite)                    0,000       0,000         0,500       "
                    "   0,500       0,000         0,000        0,000 (0,000 à 0,000)              -1,000 (-1,"
                    "000 à -1,000)            0,500 (0,000 à 1,000)              0,000 (-1,000 à 1,000)      "
                    "        0,000 (0,000 à 0,000)                -1,000 (-1,000 à -1,000)              0,000"
                    " (0,000 à 0,000)               -1,000 (-1,000 à -1,000)"))
        << table.Out;
    // May, with one year of data: the values stand, and the words "un seul mois" take the place of
    // each interval.
    EXPECT_TRUE(Has(table.OutLines,
                    "  direction (taux de réussite)                    0,000       0,000         0,500       "
                    "   0,000       0,000         0,000        0,000 (un seul mois)               -1,000 (un "
                    "seul mois)               0,000 (un seul mois)               -1,000 (un seul mois)       "
                    "        0,000 (un seul mois)                 -1,000 (un seul mois)                 0,000"
                    " (un seul mois)                -1,000 (un seul mois)"))
        << table.Out;
}

TEST(BilanCommandTest, RefusalsAndFailuresHaveTheirStatus) {
    TTempDir dir;
    // Four situations on disk: a folder that exists but holds no month file, a month of a single
    // day, and an archive with one month in 2019 and one in 2021, which leaves 2020 as a gap
    // between its ends.
    WriteFile(dir.Path() / "vide" / "lisez-moi.txt", "rien");
    WriteFile(dir.Path() / "court" / "mars.dbf", "1 0 0 0 0 10.0 2.0 nn fa so 0 0\n");
    WriteFile(dir.Path() / "archive" / "2019" / "mars.dbf", kThreeDays);
    WriteFile(dir.Path() / "archive" / "2021" / "juin.dbf", kThreeDays);
    const std::string archive = (dir.Path() / "archive").string();
    struct TCase {
        const char* Name;
        std::vector<std::string> Arguments;
        int Status;
        std::string Err;
    };
    const std::string absent = (dir.Path() / "absent").string();
    const std::string empty = (dir.Path() / "vide").string();
    const std::string see = " (voir previsions-cli bilan --help)";
    const std::string extensions = " n'a pas une extension connue pour --image : .png, .jpg (ou .jpeg) ou .bmp";
    // Status 2 goes with arguments that cannot be used, folders without a month file included;
    // status 1 goes with a readable archive that leaves no forecast to judge. Some cases also fix
    // the order of the checks: a bad image name is reported even though the folder is absent too.
    // In "images.d/bilan" the dot belongs to the folder, so the file has no extension.
    const TCase cases[] = {
        {"missing folder", {absent}, 2, "previsions-cli bilan : le dossier « " + absent + " » n'existe pas"},
        {"no month file",
         {empty},
         2,
         "previsions-cli bilan : aucun fichier de mois (janvier.dbf … decembre.dbf) dans « " + empty +
             " », ni dans ses sous-dossiers"},
        {"no month file in two folders",
         {empty, empty},
         2,
         "previsions-cli bilan : aucun fichier de mois (janvier.dbf … decembre.dbf) dans ces dossiers, ni dans leurs "
         "sous-dossiers"},
        {"from after the archive",
         {archive, "--from", "2030"},
         1,
         "previsions-cli bilan : aucune prévision à juger à partir de 2030 : les jours de l'archive s'arrêtent en "
         "2021-06"},
        {"to before the archive",
         {archive, "--to", "2018"},
         1,
         "previsions-cli bilan : aucune prévision à juger jusqu'en 2018 : les jours de l'archive commencent en "
         "2019-03"},
        {"years between",
         {archive, "--from", "2020", "--to", "2020"},
         1,
         "previsions-cli bilan : aucune prévision à juger en 2020 : aucun mois de l'archive (de 2019-03 à 2021-06) "
         "n'est de ces années"},
        {"unknown image format, before anything else",
         {absent, "--image", "bilan.gif"},
         2,
         "previsions-cli bilan : l'image « bilan.gif »" + extensions + see},
        {"image without extension",
         {archive, "--image", "images.d/bilan"},
         2,
         "previsions-cli bilan : l'image « images.d/bilan »" + extensions + see},
        {"one day only",
         {(dir.Path() / "court").string()},
         1,
         "previsions-cli bilan : aucune prévision à juger : il faut au moins un mois de deux jours"},
        {"unknown format",
         {"--format", "xml"},
         2,
         "previsions-cli bilan : format « xml » inconnu pour --format : table, csv ou json (voir previsions-cli "
         "bilan --help)"},
        {"bad seed",
         {"--seed", "x"},
         2,
         "previsions-cli bilan : graine « x » incorrecte pour --seed : un entier de 0 à 18446744073709551615 est "
         "attendu (voir previsions-cli bilan --help)"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto run = Bilan(c.Arguments);
        EXPECT_EQ(run.Status, c.Status);
        ASSERT_FALSE(run.ErrLines.empty());
        // The last error line is the one compared, so a case may print others before it. Standard
        // output must stay empty: a refused run leaves no partial report.
        EXPECT_EQ(run.ErrLines.back(), c.Err);
        EXPECT_TRUE(run.Out.empty());
    }
}

TEST(BilanCommandTest, HelpSaysEverything) {
    const auto run = Bilan({"--help"});
    EXPECT_EQ(run.Status, 0);
    for (const char* word : {"--format", "--by-month", "--image", "--seed", "--decimal-separator", "skill_persistence",
                             "sector_distance", "within_one_sector", "1950e", "État de sortie"})
        EXPECT_NE(run.Out.find(word), std::string::npos) << word;
    // The general help must list the command as well, so it is asked for through RunCli itself,
    // without the bilan that the helper above puts first.
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(RunCli({"--help"}, out, err), 0);
    EXPECT_NE(out.str().find("  bilan "), std::string::npos);
}

TEST(BilanCommandTest, TheSameFilesAndSeedGiveTheSameBytes) {
    TTempDir dir;
    WriteFile(dir.Path() / "2024" / "mars.dbf", kThreeDays);
    WriteFile(dir.Path() / "2025" / "mars.dbf", "1 0 0 0 0 10.0 2.0 ss fa so 0 0\n2 0 0 0 0 12.0 4.0 ss mo co 0 0\n"
                                                "3 0 0 0 0 9.0 1.0 se af co 0 0\n4 0 0 0 0 8.0 0.0 ss tf tc 0 0\n");
    // The json is compared as text, so the order of the rows and every digit of the intervals must
    // repeat from one run to the next.
    const auto a = Bilan({dir.Path().string(), "--format", "json", "--seed", "5"});
    const auto b = Bilan({dir.Path().string(), "--format", "json", "--seed", "5"});
    const auto c = Bilan({dir.Path().string(), "--format", "json", "--seed", "6"});
    EXPECT_EQ(a.Out, b.Out);
    // The json holds the seed itself, so another seed changes the text at least there.
    EXPECT_NE(a.Out, c.Out);
}

// Text needs a QGuiApplication: the command makes one on the offscreen
// platform for the time of its drawing, and this test one of its own to
// draw itself.
class TOffscreenGui {
public:
    // QGuiApplication keeps references to the count and the array it is given, and takes out the
    // options it recognises. They must therefore be writable and outlive it, which is why they are
    // members and not temporaries.
    TOffscreenGui() : Application(Argc, Argv) {}

private:
    // Sixteen letters and the closing null make 17; the two arrays below are sized the same way, 9
    // + 1. Changing a text means changing its size.
    char Program[17] = "BilanCommandTest";
    char Option[10] = "-platform";
    char Platform[10] = "offscreen";
    int Argc = 3;
    // Members are built in the order of their declaration and destroyed in reverse, so these
    // arrays must stay above Application. The null at the end is not counted in Argc, as for main.
    char* Argv[4] = {Program, Option, Platform, nullptr};
    QGuiApplication Application;
};

TEST(BilanCommandTest, TheImageHasItsSizeAndItsBarsStandWhereTheNumbersSay) {
    TTempDir dir;
    WriteFile(dir.Path() / "mars.dbf", kThreeDays);
    const fs::path file = dir.Path() / "bilan.png";
    const auto run = Bilan({dir.Path().string(), "--image", file.string(), "--format", "csv"});
    EXPECT_EQ(run.Status, 0);
    EXPECT_TRUE(run.ErrLines.empty());
    const QImage written(QString::fromStdString(file.string()));
    ASSERT_FALSE(written.isNull());
    EXPECT_EQ(written.width(), kBilanImageWidth);
    EXPECT_EQ(written.height(), kBilanImageHeight);

    // Made after the command has run, not before: Qt allows one application object at a time, and
    // the command needs its own while it draws.
    const TOffscreenGui gui;
    const TMonthArchive archive = LoadMonthArchive({dir.Path()});
    // The month points into archive, which must live until Verify is done. The 3 is March; the
    // year is unknown, since the file does not lie in a year's folder.
    const TVerificationMonth month{&archive.Months[0].Table, archive.Months[0].RecordCount, 3, std::nullopt, 0};
    const TScoreTable scores = Verify({month}, StandardMethods(), {});
    TBilanImageLayout layout;
    const QImage image = DrawBilanImage(scores, "2 prévisions, sur 1 mois d'une année", ",", &layout);
    EXPECT_EQ(image.size(), written.size());
    ASSERT_EQ(layout.Bars.size(), 10u); // five variables, one method, two references
    int drawn = 0;
    for (const TBilanBar& bar : layout.Bars) {
        SCOPED_TRACE(std::string(VariableName(bar.Variable)) + " against " + scores.MethodNames[bar.Reference]);
        // A skill of exactly 0 has no height to draw. Its bar is still listed, with an empty
        // rectangle, so the count of bars does not depend on the values.
        if (bar.Value == 0.0) {
            EXPECT_TRUE(bar.Rect.isEmpty());
            continue;
        }
        ASSERT_FALSE(bar.Rect.isEmpty());
        // Image coordinates grow downwards: a positive bar ends at the zero line or above it, with
        // a smaller y, and a negative one starts there or below.
        if (bar.Value > 0.0)
            EXPECT_LE(bar.Rect.bottom(), layout.ZeroY);
        else
            EXPECT_GE(bar.Rect.top(), layout.ZeroY);
        EXPECT_NE(image.pixelColor(bar.Rect.center()), QColor(Qt::white));
        ++drawn;
    }
    EXPECT_GE(drawn, 3); // direction below zero, both temperatures above, against climatology
    // The direction's table: its largest count is the darkest cell.
    EXPECT_EQ(layout.DirectionGrid.size(), QSize(8 * 34, 8 * 34));
}

// On an archive the analogues' bars stand beside the program's, against
// the same references.
TEST(BilanCommandTest, TheImageShowsTheAnaloguesBesideTheProgram) {
    TTempDir dir;
    WriteFile(dir.Path() / "2024" / "mars.dbf", kThreeDays);
    WriteFile(dir.Path() / "2025" / "mars.dbf", kThreeDays);
    const TOffscreenGui gui;
    const TMonthArchive archive = LoadMonthArchive({dir.Path()});
    std::vector<TVerificationMonth> months;
    // Unlike the single month above, these have a year, taken from their folder, and each carries
    // its position in the archive.
    for (std::size_t index = 0; index < archive.Months.size(); ++index)
        months.push_back({&archive.Months[index].Table, archive.Months[index].RecordCount, 3,
                          archive.YearOf(archive.Months[index]).Year, index});
    TMethodList methods = StandardMethods();
    // The analogues come after the standard methods, and their bars follow the program's in the
    // same order. The days are shared and const, so the method reads them without changing them.
    methods.push_back(AnaloguesMethod(std::make_shared<const TDayArchive>(AnalogueArchiveOf(archive).Days)));
    const TScoreTable scores = Verify(months, methods, {});
    TBilanImageLayout layout;
    DrawBilanImage(scores, "4 prévisions, sur 2 mois de 2 années, de mars 2024 à mars 2025", ",", &layout);
    ASSERT_EQ(layout.Bars.size(), 20u); // five variables, two methods, two references
    for (std::size_t index = 0; index < layout.Bars.size(); ++index) {
        const TBilanBar& bar = layout.Bars[index];
        // Bars come by variable, then method, then reference, four to a variable: bars 0 and 1 are
        // the program's against persistence and climatology, 2 and 3 the analogues', and bar 4
        // starts the next variable.
        EXPECT_EQ(scores.MethodNames[bar.Method], index % 4 < 2 ? "method" : "analogs");
        EXPECT_EQ(scores.MethodNames[bar.Reference], index % 2 == 0 ? "persistence" : "climatology");
    }
}

// What the picture says it scored: how many forecasts, and from which month
// to which when every month has its year.
TEST(BilanCommandTest, ThePictureSaysHowMuchWasScoredAndWhen) {
    TTempDir dir;
    WriteFile(dir.Path() / "mars.dbf", kThreeDays);
    const TMonthArchive archive = LoadMonthArchive({dir.Path()});
    const TScoreTable scores =
        Verify({{&archive.Months[0].Table, archive.Months[0].RecordCount, 3, std::nullopt, 0}}, StandardMethods(), {});
    TBilanResult result{scores, {}, 1, {}, {}, {}};
    EXPECT_EQ(BilanExtent(result), "2 prévisions, sur 1 mois d'une année");
    // Without a first and a last month there is no period, and the text is empty rather than a
    // guess.
    EXPECT_EQ(BilanPeriod(result), "");
    result.First = TYearMonth{2024, 3};
    result.Last = TYearMonth{2024, 3};
    EXPECT_EQ(BilanPeriod(result), "mars 2024");
    // The fields are set by hand and need not agree: the extent still counts the one month in the
    // scores, while the period follows First and Last alone.
    result.Last = TYearMonth{2026, 6};
    result.Years = 3;
    EXPECT_EQ(BilanExtent(result), "2 prévisions, sur 1 mois de 3 années");
    EXPECT_EQ(BilanPeriod(result), "de mars 2024 à juin 2026");
}

// The format is the extension's, whatever its case; the file's own bytes say
// which it is.
TEST(BilanCommandTest, TheImageIsWrittenInTheFormatOfItsExtension) {
    TTempDir dir;
    WriteFile(dir.Path() / "mars.dbf", kThreeDays);
    for (const auto& [name, format] : {std::pair{"bilan.png", "png"}, std::pair{"bilan.jpg", "jpeg"},
                                       std::pair{"bilan.JPEG", "jpeg"}, std::pair{"bilan.bmp", "bmp"}}) {
        SCOPED_TRACE(name);
        const fs::path file = dir.Path() / name;
        const auto run = Bilan({dir.Path().string(), "--image", file.string(), "--format", "csv"});
        EXPECT_EQ(run.Status, 0) << run.Err;
        QImageReader reader(QString::fromStdString(file.string()));
        // Without this the reader could go by the file's name, and a png saved as bilan.jpg might
        // pass for what its name says.
        reader.setDecideFormatFromContent(true);
        EXPECT_EQ(reader.format().toStdString(), format);
        EXPECT_EQ(reader.size(), QSize(kBilanImageWidth, kBilanImageHeight));
    }
    // Nothing beside them: the image was written next to its place and renamed.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 5);
}

TEST(BilanCommandTest, AnImageThatCannotBeWrittenIsAFailureInFrenchAndTheTableStillComes) {
    TTempDir dir;
    WriteFile(dir.Path() / "mars.dbf", kThreeDays);
    // A folder with a valid image extension gets past the check of the name, so the failure comes
    // when the image is put in place.
    fs::create_directories(dir.Path() / "dossier.png");
    const fs::path absent = dir.Path() / "absent" / "bilan.png";
    const fs::path folder = dir.Path() / "dossier.png";
    for (const auto& [file, reason] :
         {std::pair{absent, "fichier ou dossier introuvable"}, std::pair{folder, "c'est un dossier"}}) {
        SCOPED_TRACE(reason);
        const auto run = Bilan({dir.Path().string(), "--image", file.string()});
        // The status is 1 and not 2: the arguments are well formed, and it is the writing that
        // fails. The report is printed all the same, so a lost image does not cost the numbers.
        EXPECT_EQ(run.Status, 1);
        ASSERT_EQ(run.ErrLines.size(), 1u);
        EXPECT_EQ(run.ErrLines[0],
                  "previsions-cli bilan : l'image « " + file.string() + " » n'a pas pu être écrite : " + reason);
        EXPECT_FALSE(run.OutLines.empty());
    }
    EXPECT_FALSE(fs::exists(absent));
}

} // namespace
