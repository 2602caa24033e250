/*
 * Runs the prevision command in process on a small archive whose forecasts can be worked out by
 * hand, and compares its text, errors and exit status. The fixture writes the year folders afresh
 * for each test; a test may then add a faulty file before it runs the command. Status 0 goes with
 * a plain forecast, 1 with a forecast made without a file that could not be read, and 2 with a
 * command line or a day that allows no forecast at all.
 */
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/CliRun.h"
#include "support/TempDir.h"
#include "support/TextLines.h"

namespace fs = std::filesystem;

namespace {

// Puts the subcommand name first, so that the tests list only its options; the vector is a copy
// and the caller's stays unchanged.
TCliRun Prevision(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "prevision");
    return RunCliCommand(arguments);
}

// Six years whose March holds two days, the same evening (south-west, light
// wind, few clouds) followed each time by the same change (west, moderate,
// cloudy, one degree warmer), with 2 mm of rain every other year; and 2025,
// whose 1 March is that evening again and the archive's last day. Every
// candidate is at distance 0, so all six weigh the same, and the evening's
// own codes make the tenth that persistence adds.
class PrevisionCommandTest : public testing::Test {
protected:
    // This gives thirteen days, 6 x 2 + 1. The odd years 2019, 2021 and 2023 have the rain, three
    // changes out of six, hence the 50 % expected for rain.
    void SetUp() override {
        for (int year = 2019; year <= 2024; ++year)
            Write(year, "mars.dbf",
                  "1 10 80 4 5.0 8.0 2.0 so fa pn 0.0 0.0\n"
                  "2 15 90 7 6.0 9.0 3.0 oo mo co 0.0 " +
                      std::string(year % 2 == 1 ? "2.0" : "0.0") + "\n");
        Write(2025, "mars.dbf", "1 10 80 4 5.0 8.0 2.0 so fa pn 0.0 0.0\n");
    }

    // Can be called again for a year that exists, since creating a folder already there is no
    // error. The bytes go out in binary mode, and the unnamed stream closes the file before the
    // command reads it.
    void Write(int year, const std::string& name, const std::string& bytes) {
        const fs::path folder = Folder.Path() / std::to_string(year);
        fs::create_directories(folder);
        std::ofstream(folder / name, std::ios::binary) << bytes;
    }

    std::string Archive() const { return Folder.Path().string(); }

    TTempDir Folder;
};

// The end shared by the lines of the five nearest days, whose weather is the same. As a
// std::string rather than a literal, it can be joined to literals with +.
const std::string kAnalogueLines = "T° min 2,0 ; T° max 8,0 ; pluie 0,0 mm";

} // namespace

// The whole output is compared line by line, so the order of the lines counts as much as their
// numbers.
TEST_F(PrevisionCommandTest, PrintsEachVariableWithItsProbabilityAndTheNearestDays) {
    const TCliRun run = Prevision({"--archive", Archive(), "--method", "analogs", "--decimal-separator", ","});
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Err, "");
    // The six candidates are the 1 March days of 2019 to 2024; each 2 March has no day after it in
    // the archive, so it cannot show what followed. All six agree on the change, which gives 90 %
    // once persistence has its tenth. The two temperatures have ranges of no width for the same
    // reason. With every distance equal, the five days listed are the earliest, and 2024 is the
    // one left out.
    const std::vector<std::string> expected{
        "Prévision par analogues pour le 2 mars 2025, depuis le soir du 1er mars 2025",
        "Le soir : vent sud-ouest, faible ; ciel peu nuageux ; T° min 2,0 ; T° max 8,0 ; pluie 0,0 mm",
        "Analogues : les 6 soirs les plus proches parmi 6 jours candidats",
        "Direction du vent : ouest (90 %) ; puis sud-ouest (10 %)",
        "Vitesse du vent : modéré (90 %) ; puis faible (10 %)",
        "État du ciel : nuageux, couvert (90 %) ; puis peu nuageux (10 %)",
        "T° min : 3,0 °C (de 3,0 à 3,0)",
        "T° max : 9,0 °C (de 9,0 à 9,0)",
        "Pluie d'au moins 1 mm : 50 %",
        "Les cinq jours les plus proches du soir, et leur lendemain :",
        "  1er mars 2019 (distance 0,00) : vent sud-ouest, faible ; ciel peu nuageux ; " + kAnalogueLines,
        "    lendemain : vent ouest, modéré ; ciel nuageux, couvert ; T° min 3,0 ; T° max 9,0 ; pluie 2,0 mm",
        "  1er mars 2020 (distance 0,00) : vent sud-ouest, faible ; ciel peu nuageux ; " + kAnalogueLines,
        "    lendemain : vent ouest, modéré ; ciel nuageux, couvert ; T° min 3,0 ; T° max 9,0 ; pluie 0,0 mm",
        "  1er mars 2021 (distance 0,00) : vent sud-ouest, faible ; ciel peu nuageux ; " + kAnalogueLines,
        "    lendemain : vent ouest, modéré ; ciel nuageux, couvert ; T° min 3,0 ; T° max 9,0 ; pluie 2,0 mm",
        "  1er mars 2022 (distance 0,00) : vent sud-ouest, faible ; ciel peu nuageux ; " + kAnalogueLines,
        "    lendemain : vent ouest, modéré ; ciel nuageux, couvert ; T° min 3,0 ; T° max 9,0 ; pluie 0,0 mm",
        "  1er mars 2023 (distance 0,00) : vent sud-ouest, faible ; ciel peu nuageux ; " + kAnalogueLines,
        "    lendemain : vent ouest, modéré ; ciel nuageux, couvert ; T° min 3,0 ; T° max 9,0 ; pluie 2,0 mm",
    };
    EXPECT_EQ(SplitLines(run.Out), expected);

    // The same evening named by its date gives the same bytes.
    EXPECT_EQ(
        Prevision({"--archive", Archive(), "--decimal-separator", ",", "--date", "2025-03-01", "--method", "analogs"})
            .Out,
        run.Out);
}

TEST_F(PrevisionCommandTest, TheDefaultAndTheLearnedMethodNameTheirFitAndShowTheAnalogues) {
    // Thirteen days are too few pairs to fit: the learned method forecasts
    // the evening's weather, and the default averages it with the analogues.
    const TCliRun run = Prevision({"--archive", Archive(), "--decimal-separator", ","});
    EXPECT_EQ(run.Status, 0) << run.Err;
    const auto lines = SplitLines(run.Out);
    ASSERT_GE(lines.size(), 11u);
    EXPECT_EQ(lines[0],
              "Prévision (analogues et méthode statistique) pour le 2 mars 2025, depuis le soir du 1er mars 2025");
    EXPECT_EQ(lines[2], "Analogues : les 6 soirs les plus proches parmi 6 jours candidats");
    // The six pairs are each year's 1 and 2 March. This line has no counterpart in the analogues'
    // own output, so what follows stands one line lower than there.
    EXPECT_EQ(lines[3], "Méthode statistique : trop peu de couples de jours avant ce soir (6) : elle prévoit le temps "
                        "du soir (persistance).");
    // The mean of the two methods: the analogues give south-west 10 % and west 90 %, persistence
    // gives south-west 100 %. So (10 + 100) / 2 = 55 and (90 + 0) / 2 = 45.
    EXPECT_EQ(lines[4], "Direction du vent : sud-ouest (55 %) ; puis ouest (45 %)");
    // 0.3 x 3.0 + 0.7 x 2.0.
    EXPECT_EQ(lines[7], "T° min : 2,3 °C (de 2,3 à 2,3)");
    EXPECT_EQ(lines[10], "Les cinq jours les plus proches du soir, et leur lendemain :");

    const TCliRun statistical =
        Prevision({"--archive", Archive(), "--method", "statistical", "--decimal-separator", ","});
    EXPECT_EQ(statistical.Status, 0) << statistical.Err;
    const auto learned = SplitLines(statistical.Out);
    ASSERT_GE(learned.size(), 10u);
    EXPECT_EQ(learned[0], "Prévision statistique pour le 2 mars 2025, depuis le soir du 1er mars 2025");
    // With too few pairs the forecast is the evening's own code, with no share left for another
    // direction.
    EXPECT_EQ(learned[3], "Direction du vent : sud-ouest (100 %)");
    EXPECT_EQ(learned[9], "Les cinq jours les plus proches du soir, et leur lendemain :");
    // The models were kept where the archive keeps what goes faster.
    EXPECT_TRUE(fs::exists(Folder.Path() / ".cache" / "statistique.bin"));
    // The models file exists by now, so this run may read it back; the text must not depend on
    // whether the models were fitted or reloaded.
    EXPECT_EQ(Prevision({"--archive", Archive(), "--method", "statistical", "--decimal-separator", ","}).Out,
              statistical.Out);
}

// Later years hold six evenings just like this one, yet none is used: only days before the evening
// may serve, as they would have in a real forecast.
TEST_F(PrevisionCommandTest, TheFirstEveningHasNoAnalogueAndSaysSo) {
    const TCliRun run =
        Prevision({"--archive", Archive(), "--date", "2019-03-01", "--method", "analogs", "--decimal-separator", ","});
    EXPECT_EQ(run.Status, 0) << run.Err;
    const auto lines = SplitLines(run.Out);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[2], "Aucun jour analogue avant ce soir : la prévision est le temps du soir (persistance).");
    EXPECT_EQ(lines[3], "Direction du vent : sud-ouest (100 %)");
    // Rain is the last line, so no list of nearest days follows; 0 % is the evening's own dry
    // weather carried over.
    EXPECT_EQ(lines.back(), "Pluie d'au moins 1 mm : 0 %");
}

TEST_F(PrevisionCommandTest, AFileThatDoesNotLoadIsNamedAndLeftOut) {
    // A folder of its own, earlier than the others, so the bad file takes no good day away: the
    // analogues found must still be six.
    Write(2018, "mars.dbf", "1 x\n");
    const TCliRun run = Prevision({"--archive", Archive(), "--decimal-separator", ","});
    // Status 1 rather than 2: the forecast is still printed, and the error names the file it did
    // without.
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Err, "previsions-cli prevision : « " + (Folder.Path() / "2018" / "mars.dbf").string() +
                           " » laissé de côté : Saisie numérique incorrecte.\n");
    EXPECT_NE(run.Out.find("Analogues : les 6 soirs"), std::string::npos);
}

TEST_F(PrevisionCommandTest, WrongCommandLinesAndMissingDaysStopBeforeAnyForecast) {
    struct TCase {
        const char* Name;
        std::vector<std::string> Arguments;
        std::string Err;
    };
    const std::string archive = Archive();
    // Faults in the way the command was typed end with this pointer to the help; a day or a folder
    // that does not exist has a message without it.
    const std::string see = " (voir previsions-cli prevision --help)\n";
    // The two dates fail at different stages: 29 February 2025 is not in the calendar, while 2
    // March 2025 is a real day that the archive, which ends on the 1st, does not hold.
    const std::vector<TCase> cases{
        {"no archive", {}, "previsions-cli prevision : l'option --archive DOSSIER est obligatoire" + see},
        {"impossible date",
         {"--archive", archive, "--date", "2025-02-29"},
         "previsions-cli prevision : date « 2025-02-29 » incorrecte pour --date : un jour AAAA-MM-JJ du calendrier "
         "est attendu" +
             see},
        {"day not in the archive",
         {"--archive", archive, "--date", "2025-03-02"},
         "previsions-cli prevision : le 2 mars 2025 n'est pas dans l'archive « " + archive + " »\n"},
        {"missing folder",
         {"--archive", archive + "/nulle-part"},
         "previsions-cli prevision : le dossier « " + archive + "/nulle-part » n'existe pas\n"},
        {"extra argument",
         {"--archive", archive, "2025"},
         "previsions-cli prevision : argument en trop « 2025 »" + see},
        {"unknown method",
         {"--archive", archive, "--method", "neural"},
         "previsions-cli prevision : méthode « neural » inconnue pour --method : analogs, statistical ou default" +
             see},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TCliRun run = Prevision(c.Arguments);
        EXPECT_EQ(run.Status, 2);
        // Nothing may reach the output, so a script cannot take a partial text for a forecast.
        EXPECT_EQ(run.Out, "");
        EXPECT_EQ(run.Err, c.Err);
    }
}

TEST_F(PrevisionCommandTest, AComplementsFileThatDoesNotReadIsNamedAndTheForecastDoesWithout) {
    std::ofstream(Folder.Path() / "complements.csv", std::ios::binary) << "date,pression\n2025-03-01,1013,2\n";
    const TCliRun run = Prevision({"--archive", Archive(), "--method", "analogs", "--decimal-separator", ","});
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Err, "previsions-cli prevision : « " + (Folder.Path() / "complements.csv").string() +
                           " », ligne 2 : deux champs séparés par une virgule sont attendus (date,pression) "
                           "(pression laissée de côté)\n");
    // Only the pressure is lost: the month files still give their six analogues.
    EXPECT_NE(run.Out.find("Analogues : les 6 soirs"), std::string::npos);
}
