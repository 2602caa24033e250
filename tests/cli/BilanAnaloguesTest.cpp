/*
 * Runs the bilan command on a small archive of year folders and checks its exit status, csv,
 * table, error text and picture. Each test gets a new fixture, whose SetUp fills Folder through
 * Write before the test body starts; Bilan then runs the command and Rows picks the csv lines to
 * compare. The expected counts follow from the month lengths: a month of n days gives n - 1
 * forecasts.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QColor>
#include <QImage>
#include <QString>
#include <gtest/gtest.h>

#include "qt/BilanImage.h"
#include "support/CliRun.h"
#include "support/TempDir.h"
#include "support/TextLines.h"

namespace fs = std::filesystem;

namespace {

TCliRun Bilan(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "bilan");
    return RunCliCommand(arguments);
}

// Three years of a March of five days, and 2021 also an April of three.
class BilanAnaloguesTest : public testing::Test {
protected:
    void SetUp() override {
        const std::vector<std::string> days{
            "10 80 4 5.0 8.0 2.0 so fa pn 0.0 0.0", "15 90 7 6.0 9.0 3.0 oo mo co 0.0 2.0",
            "20 85 8 4.0 7.0 1.0 oo af tc 0.0 6.0", "8 75 2 7.0 12.0 2.5 ne fa so 0.0 0.0",
            "12 70 5 8.0 13.0 4.0 ee mo pn 0.0 0.0"};
        for (int year = 2019; year <= 2021; ++year) {
            std::string march;
            // The year shifts the starting row, so the same five days come in a different order
            // each year: 2019 % 5 = 4 starts with the last row, 2020 with the first, 2021 with the
            // second.
            for (std::size_t day = 0; day < days.size(); ++day)
                march +=
                    std::to_string(day + 1) + " " + days[(day + static_cast<std::size_t>(year)) % days.size()] + "\n";
            Write(year, "mars.dbf", march);
        }
        Write(2021, "avril.dbf", "1 " + days[0] + "\n2 " + days[1] + "\n3 " + days[2] + "\n");
    }

    void Write(int year, const std::string& name, const std::string& bytes) {
        const fs::path folder = Folder.Path() / std::to_string(year);
        fs::create_directories(folder);
        // Binary mode keeps each line end as one byte on every platform. The temporary stream
        // closes at the end of the statement, so the file is complete before a command reads it.
        std::ofstream(folder / name, std::ios::binary) << bytes;
    }

    // The csv rows of one score, by method.
    static std::vector<std::string> Rows(const std::string& csv, const std::string& variable,
                                         const std::string& score) {
        // The commas around the score make it match a whole field, so brier does not also pick up
        // brier_skill. Rows keep the order of the output, which the vector comparisons and the
        // back() calls below rely on.
        std::vector<std::string> rows;
        for (const std::string& line : SplitLines(csv))
            if (line.rfind("0," + variable + ",", 0) == 0 && line.find("," + score + ",") != std::string::npos)
                rows.push_back(line);
        return rows;
    }

    TTempDir Folder;
};

} // namespace

TEST_F(BilanAnaloguesTest, AnArchiveAddsTheAnaloguesScoredOnTheYearsAsked) {
    const TCliRun run = Bilan({Folder.Path().string(), "--from", "2021", "--format", "csv"});
    EXPECT_EQ(run.Status, 0) << run.Err;
    // 2021 alone: 4 forecasts in March and 2 in April, for every method.
    EXPECT_EQ(Rows(run.Out, "direction", "n"),
              (std::vector<std::string>{"0,direction,method,n,6,,", "0,direction,persistence,n,6,,",
                                        "0,direction,climatology,n,6,,", "0,direction,analogs,n,6,,",
                                        "0,direction,statistical,n,6,,", "0,direction,default,n,6,,"}));
    EXPECT_EQ(Rows(run.Out, "rain", "n"),
              (std::vector<std::string>{"0,rain,analogs,n,6,,", "0,rain,statistical,n,6,,", "0,rain,default,n,6,,"}));
    // Three rows each, as many as the methods with an n row for rain; direction counts forecasts
    // for six methods, but only three have Brier scores.
    for (const std::string variable : {"direction", "sky", "speed", "rain"})
        for (const std::string score : {"brier", "brier_reference", "brier_skill"})
            EXPECT_EQ(Rows(run.Out, variable, score).size(), 3u) << variable << " " << score;
    // Each stated probability's Brier decomposition and reliability table.
    for (const std::string score : {"brier_reliability", "brier_resolution", "brier_uncertainty",
                                    "reliability_01_count", "reliability_10_frequency"})
        EXPECT_EQ(Rows(run.Out, "rain", score).size(), 3u) << score;
    // The program's, the analogues', the learned method's and the default's.
    EXPECT_EQ(Rows(run.Out, "tmin", "skill_persistence").size(), 4u);

    // Without --from every year counts: 4 + 4 + 4 + 2 forecasts; --to 2019
    // keeps 2019's four.
    EXPECT_EQ(Rows(Bilan({Folder.Path().string(), "--format", "csv"}).Out, "sky", "n").back(), "0,sky,default,n,14,,");
    EXPECT_EQ(Rows(Bilan({Folder.Path().string(), "--to", "2019", "--format", "csv"}).Out, "sky", "n").back(),
              "0,sky,default,n,4,,");

    // The French table names the rain's block and what the probabilities are worth.
    const TCliRun table = Bilan({Folder.Path().string(), "--from", "2020", "--decimal-separator", ","});
    // at(0) throws on an empty table, so a run without output fails the test instead of reading
    // past the end. From 2020 on there are 4 + 4 + 2 = 10 forecasts, from March 2020, March 2021
    // and April 2021.
    const auto lines = SplitLines(table.Out);
    // The years counted are those scored, not those kept as history.
    EXPECT_EQ(lines.at(0), "Bilan des prévisions : 10 prévisions, sur 3 mois de 2 années.");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "pluie de 1 mm ou plus"), lines.end());
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.rfind("pluie de 1 mm ou plus : les probabilités de la méthode « analogues » ", 0) == 0;
    }));
}

TEST_F(BilanAnaloguesTest, OneYearFolderIsNoArchiveAndWrongYearsAreRefused) {
    // A single year's folder holds the month files directly, so the command must succeed with no
    // analogues anywhere in the csv.
    const TCliRun year = Bilan({(Folder.Path() / "2021").string(), "--format", "csv"});
    EXPECT_EQ(year.Status, 0) << year.Err;
    EXPECT_EQ(year.Out.find("analogs"), std::string::npos);

    const std::string see = " (voir previsions-cli bilan --help)\n";
    struct TCase {
        std::vector<std::string> Arguments;
        std::string Err;
    };
    // A reversed range, a year containing a letter and a year below 0001: each must give status 2,
    // its exact message and nothing on standard output.
    for (const TCase& c :
         {TCase{{"--from", "2021", "--to", "2020"}, "previsions-cli bilan : --from 2021 vient après --to 2020" + see},
          TCase{{"--from", "20x1"},
                "previsions-cli bilan : année « 20x1 » incorrecte pour --from : AAAA est attendu, de 0001 à 9999" +
                    see},
          TCase{{"--to", "0"},
                "previsions-cli bilan : année « 0 » incorrecte pour --to : AAAA est attendu, de 0001 à 9999" + see}}) {
        std::vector<std::string> arguments{Folder.Path().string()};
        arguments.insert(arguments.end(), c.Arguments.begin(), c.Arguments.end());
        const TCliRun run = Bilan(arguments);
        EXPECT_EQ(run.Status, 2);
        EXPECT_EQ(run.Err, c.Err);
        EXPECT_EQ(run.Out, "");
    }
}

TEST_F(BilanAnaloguesTest, ThePictureGainsTheReliabilityDiagrams) {
    const fs::path file = Folder.Path() / "bilan.png";
    const TCliRun run = Bilan({Folder.Path().string(), "--image", file.string(), "--format", "csv"});
    EXPECT_EQ(run.Status, 0) << run.Err;
    const QImage image(QString::fromStdString(file.string()));
    // ASSERT ends the test when the picture cannot be read, since the checks below need its
    // pixels.
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.height(), kBilanImageHeight + kBilanReliabilityHeight);
    // The top edge of the first diagram's frame.
    EXPECT_EQ(image.pixelColor(90, kBilanImageHeight + 100), QColor(Qt::black));
}
