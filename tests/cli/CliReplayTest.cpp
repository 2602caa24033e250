/*
 * Runs the command line's replay of actions in process and compares its exact text and status.
 * Actions such as month=, load and next run in the order given and share one state for the whole
 * run: the choices in the menus, the month loaded and the cursor. An action that fails is reported
 * and the replay goes on, with a failing status at the end, whereas a usage error is found before
 * the first action runs. The fixture gives each test an empty folder for its month files, and most
 * runs pass through In, which points the command at it.
 */
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/Cli.h"
#include "app/SystemLocale.h"
#include "support/CliRun.h"
#include "support/TempDir.h"
#include "support/TextLines.h"

namespace {

// The record of the viewer's own example.
constexpr const char* kExampleRecord = "1 12 80 5 12.5 18.0 7.5 so fa pn 0.0 2.5\n";

// A month whose forecast is known: yesterday "nord" matches days 1 and 3, both
// followed by "nord-est"; the "nord-est" days 2 and 4 are followed by "peu
// nuageux" and "nuageux, couvert", a tie that goes to "peu nuageux"; days 2
// and 4 are the "nord-est", "peu nuageux" days whose temperatures are averaged.
// The values are chosen so that every quotient of the means over the six
// records is exact. The speed is drawn among days 1 to 4: "faible" or "modéré".
constexpr const char* kForecastMonth = "1 0 0 0 0.0 0.0 0.0 nn fa co 0.0 6.0\n"
                                       "2 0 0 0 0.0 12.0 3.0 ne mo pn 0.0 0.0\n"
                                       "3 0 0 0 0.0 0.0 0.0 nn mo pn 0.0 0.0\n"
                                       "4 0 0 0 0.0 18.0 6.0 ne mo pn 0.0 12.0\n"
                                       "5 0 0 0 0.0 0.0 0.0 oo fa co 0.0 0.0\n"
                                       "6 0 0 0 0.0 0.0 0.0 oo fa so 0.0 0.0\n";

// The temperatures average days 2 and 4: (3 + 6) / 2 = 4.5 and (12 + 18) / 2 = 15. The monthly
// means divide by all six records: 9 / 6 = 1.5, 30 / 6 = 5 and, for the rain, 18 / 6 = 3.
const std::vector<std::string> kForecastLines{
    "direction du vent : nord-est :=: confiance 0,85",
    "", // the drawn speed, checked apart
    "Etat du ciel : peu nuageux :=: confiance 0,89",
    "suivant",
    "T° min(c) 4,5: T° max(c) 15",
    "Moyennes mensuelles : t° min(c) 1,5: t° max(c) 5: pluie(mm hauteur) 3",
};

// The size is asserted first because the loop indexes both lists. A failed ASSERT leaves this
// helper but not the test that called it.
void ExpectForecast(const std::vector<std::string>& lines) {
    ASSERT_EQ(lines.size(), kForecastLines.size());
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (i == 1)
            EXPECT_TRUE(lines[i] == "Vent faible" || lines[i] == "Vent modéré") << lines[i];
        else
            EXPECT_EQ(lines[i], kForecastLines[i]);
}

class CliReplayTest : public ::testing::Test {
protected:
    // Puts the options before the actions and fixes the decimal comma, so the expected texts do
    // not depend on the machine's locale.
    std::vector<std::string> In(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), {"--dir", Folder.Path().string(), "--decimal-separator", ","});
        return arguments;
    }

    TTempDir Folder;
};

TEST_F(CliReplayTest, NextPrintsTheRecordAndYesterdaysChoices) {
    Folder.Write("mars.dbf", kExampleRecord);
    const auto run = RunCliCommand(In({"month=mars", "sky=co", "direction=nord", "speed=fa", "load", "next"}));
    // The record prints its codes with their menu numbers, such as 1so and 2pn, and leaves out the
    // 0.0 before the rain. The second line is sky;direction;speed, whatever the order of the
    // arguments: co is 3, nord 4 and fa 1.
    EXPECT_EQ(run.Out, "1:12:80:5:12,5:18:7,5:1so:1fa:2pn:2,5\n3;4;1\n");
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(run.Status, kCliSuccess);
}

TEST_F(CliReplayTest, NextBeforeAnyLoadPrintsOnlyTheChoices) {
    const auto run = RunCliCommand(In({"direction=sud", "next"}));
    // With nothing loaded there is no record line and no error. A menu without a choice prints 0.
    EXPECT_EQ(run.Out, "0;8;0\n");
    EXPECT_EQ(run.Status, kCliSuccess);
}

TEST_F(CliReplayTest, DecimalSeparatorIsTheLocalesUnlessGiven) {
    Folder.Write("mars.dbf", kExampleRecord);
    const std::vector<std::string> actions{"--dir", Folder.Path().string(), "month=3", "load", "next"};

    const std::string separator = SystemDecimalSeparator();
    EXPECT_EQ(SplitLines(RunCliCommand(actions).Out).at(0),
              "1:12:80:5:12" + separator + "5:18:7" + separator + "5:1so:1fa:2pn:2" + separator + "5");

    // The middle dot takes two bytes in UTF-8, so the separator has to be handled as text and not
    // as a single char.
    auto withMiddleDot = actions;
    withMiddleDot.insert(withMiddleDot.begin(), {"--decimal-separator", "·"});
    EXPECT_EQ(SplitLines(RunCliCommand(withMiddleDot).Out).at(0), "1:12:80:5:12·5:18:7·5:1so:1fa:2pn:2·5");
}

TEST_F(CliReplayTest, ForecastPrintsTheSixReportLines) {
    Folder.Write("juin.dbf", kForecastMonth);
    // The second forecast must give the same report as the first: running one leaves the month and
    // the choices as they were.
    const auto run = RunCliCommand(In({"month=juin", "direction=nord", "load", "forecast", "forecast"}));
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(run.Status, kCliSuccess);
    const auto lines = SplitLines(run.Out);
    ASSERT_EQ(lines.size(), 12u);
    ExpectForecast(std::vector<std::string>(lines.begin(), lines.begin() + 6));
    ExpectForecast(std::vector<std::string>(lines.begin() + 6, lines.end()));
}

TEST_F(CliReplayTest, ForecastThatFailsInTheChartPrintsNoReportLine) {
    // Day 2's minimum is far beyond the 64-bit range: drawing its square fails.
    Folder.Write("decembre.dbf", std::string(kExampleRecord) + "2 0 0 0 0.0 0.0 1E300 nn fa co 0.0 0.0\n");
    const auto run = RunCliCommand(In({"month=décembre", "direction=nord", "load", "forecast", "next"}));
    // No line of the report comes out, not even those that do not need the bad value. The next
    // action still works, but the status stays that of a failure.
    EXPECT_EQ(run.Out, "1:12:80:5:12,5:18:7,5:1so:1fa:2pn:2,5\n0;4;0\n");
    EXPECT_EQ(run.Err, "Opération en virgule flottante incorrecte.\n");
    EXPECT_EQ(run.Status, kCliActionFailed);
}

TEST_F(CliReplayTest, FailingActionsReportTheBoxTextAndTheReplayGoesOn) {
    Folder.Write("mars.dbf", kExampleRecord);
    // The first load has no month chosen, the second names a file that does not exist, and the
    // third succeeds. One success does not clear the status.
    const auto run = RunCliCommand(In({"load", "month=avril", "load", "month=mars", "load", "next"}));
    EXPECT_EQ(run.Err, "Erreur E/S 102.\n"
                       "Impossible de trouver le fichier spécifié.\n");
    EXPECT_EQ(run.Out, "1:12:80:5:12,5:18:7,5:1so:1fa:2pn:2,5\n0;0;0\n");
    EXPECT_EQ(run.Status, kCliActionFailed);
}

TEST_F(CliReplayTest, OutputAndErrorsKeepTheOrderOfTheActions) {
    Folder.Write("mars.dbf", kExampleRecord);
    std::ostringstream both;
    // Both streams are the same object, so the text shows how output and errors interleave, which
    // two separate strings would hide.
    const int status = RunCli(In({"month=mars", "load", "next", "month=mai", "load", "next"}), both, both);
    // The failed load sent the cursor back to slot 1, which still holds March.
    EXPECT_EQ(both.str(), "1:12:80:5:12,5:18:7,5:1so:1fa:2pn:2,5\n0;0;0\n"
                          "Impossible de trouver le fichier spécifié.\n"
                          "1:12:80:5:12,5:18:7,5:1so:1fa:2pn:2,5\n0;0;0\n");
    EXPECT_EQ(status, kCliActionFailed);
}

TEST_F(CliReplayTest, MonthIsANumberACaptionOrAFileName) {
    // Each month file holds one record whose day number is the month's.
    Folder.Write("fevrier.dbf", "2 0 0 0 0.0 0.0 0.0 nn fa co 0.0 0.0\n");
    Folder.Write("aout.dbf", "8 0 0 0 0.0 0.0 0.0 nn fa co 0.0 0.0\n");
    Folder.Write("decembre.dbf", "12 0 0 0 0.0 0.0 0.0 nn fa co 0.0 0.0\n");
    const struct {
        const char* Value;
        const char* Day;
    } cases[] = {
        {"2", "2"},       {"02", "2"},       {"février", "2"},     {"fevrier", "2"},
        {"FÉVRIER", "2"}, {"Fevrier", "2"},  {"fevrier.dbf", "2"}, {"août", "8"},
        {"AOUT", "8"},    {"aout.dbf", "8"}, {"Décembre", "12"},   {"DECEMBRE.DBF", "12"},
        {"12", "12"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.Value);
        const auto run = RunCliCommand(In({std::string("month=") + row.Value, "load", "next"}));
        EXPECT_EQ(run.Err, "");
        // The first colon of the whole output lies in its first line, so its position also cuts
        // that line after the day. The whole day is compared, which keeps 2 and 12 apart.
        EXPECT_EQ(SplitLines(run.Out).at(0).substr(0, run.Out.find(':')), row.Day);
    }
}

TEST_F(CliReplayTest, ChoicesTakeNumbersCodesAndCaptionsInAnyCase) {
    // The code so exists in two menus, as a direction and as a sky; the name before the equals
    // sign decides. Captions match without their accents too, and commas and spaces inside one
    // belong to the value.
    const struct {
        const char* Argument;
        const char* Choices; // sky;direction;speed
    } cases[] = {
        {"direction=1", "0;1;0"},
        {"direction=sud-ouest", "0;1;0"},
        {"direction=SUD-OUEST", "0;1;0"},
        {"direction=so", "0;1;0"},
        {"direction=nord", "0;4;0"},
        {"direction=NN", "0;4;0"},
        {"direction=ee", "0;6;0"},
        {"direction=8", "0;8;0"},
        {"sky=so", "1;0;0"},
        {"sky=pn", "2;0;0"},
        {"sky=CO", "3;0;0"},
        {"sky=tc", "4;0;0"},
        {"sky=Peu nuageux", "2;0;0"},
        {"sky=tres couvert, orageux,tempetes,etc", "4;0;0"},
        {"speed=fa", "0;0;1"},
        {"speed=mo", "0;0;2"},
        {"speed=modéré", "0;0;2"},
        {"speed=MODERE", "0;0;2"},
        {"speed=af", "0;0;3"},
        {"speed=4", "0;0;4"},
        {"speed=Très forte, violente", "0;0;4"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.Argument);
        const auto run = RunCliCommand(In({row.Argument, "next"}));
        EXPECT_EQ(run.Out, std::string(row.Choices) + "\n");
        EXPECT_EQ(run.Status, kCliSuccess);
    }
    // A later choice in the same menu replaces the earlier one.
    EXPECT_EQ(RunCliCommand(In({"sky=1", "sky=3", "direction=2", "speed=1", "speed=2", "next"})).Out, "3;2;2\n");
}

TEST_F(CliReplayTest, UsageErrorsNameTheFaultAndRunNoAction) {
    // In most rows a valid next stands beside the fault: it would print if actions ran before the
    // whole line had been checked. Names of actions keep their case, so Next is refused although
    // values are taken in any case. 99999999999 does not fit in 32 bits, and 18446744073709551616
    // is 2^64, one more than the largest seed; both must be refused, not wrapped round.
    const struct {
        std::vector<std::string> Arguments;
        const char* Named;
    } cases[] = {
        {{"--bogus", "next"}, "--bogus"},
        {{"-x", "next"}, "-x"},
        {{"next", "jump"}, "jump"},
        {{"next", "Next"}, "Next"},
        {{"next", "load=3"}, "load=3"},
        {{"next", "month=13"}, "month=13"},
        {{"next", "month=0"}, "month=0"},
        {{"next", "month=99999999999"}, "month=99999999999"},
        {{"next", "month=treize"}, "month=treize"},
        {{"next", "month="}, "month="},
        {{"next", "direction=9"}, "direction=9"},
        {{"next", "direction=-1"}, "direction=-1"},
        {{"next", "sky=nn"}, "sky=nn"},
        {{"next", "speed=5"}, "speed=5"},
        {{"next", "speed=rapide"}, "speed=rapide"},
        {{"--seed", "-1", "next"}, "--seed"},
        {{"--seed", "douze", "next"}, "douze"},
        {{"--seed", "18446744073709551616", "next"}, "18446744073709551616"},
        {{"--decimal-separator", "", "next"}, "--decimal-separator"},
        {{"--decimal-separator", ",,", "next"}, ",,"},
        {{"next", "--dir"}, "--dir"},
        {{"--help=1"}, "--help"},
        {{"--dir", "."}, "aucune action"},
        {{}, "aucune action"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.Named);
        const auto run = RunCliCommand(row.Arguments);
        EXPECT_EQ(run.Status, kCliUsageError);
        EXPECT_EQ(run.Out, "");
        // One fault gives one line, ended by a newline, with no help text after it.
        EXPECT_EQ(SplitLines(run.Err).size(), 1u) << run.Err;
        EXPECT_NE(run.Err.find(row.Named), std::string::npos) << run.Err;
        EXPECT_EQ(run.Err.back(), '\n');
    }
}

TEST_F(CliReplayTest, SeedMakesTheSpeedDrawReproducible) {
    Folder.Write("juin.dbf", kForecastMonth);
    const auto forecast = [&](const std::string& seed) {
        return RunCliCommand(In({"--seed", seed, "month=juin", "direction=nord", "load", "forecast", "forecast"})).Out;
    };

    const std::string first = forecast("42");
    EXPECT_EQ(forecast("42"), first);
    // The same seed gives the same speed at every forecast of one replay too.
    const auto lines = SplitLines(first);
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[1], lines[7]);

    // The seed does reach the draw: among a few seeds both speeds come out.
    std::set<std::string> speeds;
    for (int seed = 0; seed < 40; ++seed)
        speeds.insert(SplitLines(forecast(std::to_string(seed))).at(1));
    // Comparing the whole set also shows that no third text ever comes out of the draw.
    EXPECT_EQ(speeds, (std::set<std::string>{"Vent faible", "Vent modéré"}));
}

TEST_F(CliReplayTest, HelpAndVersion) {
    for (const char* option : {"--help", "-h"}) {
        SCOPED_TRACE(option);
        const auto run = RunCliCommand({option, "next"});
        EXPECT_EQ(run.Status, kCliSuccess);
        EXPECT_EQ(run.Err, "");
        for (const char* word : {"month=", "direction=", "sky=", "speed=", "load", "next", "forecast", "--dir",
                                 "--seed", "--decimal-separator", "Exemple"})
            EXPECT_NE(run.Out.find(word), std::string::npos) << word;
    }
    const auto run = RunCliCommand({"--version"});
    // The version is joined to its neighbours as adjacent literals, so the build must define the
    // macro as a quoted string.
    EXPECT_EQ(run.Out, "previsions-cli " PREVISIONS_VERSION "\n");
    EXPECT_EQ(run.Status, kCliSuccess);
}

} // namespace
