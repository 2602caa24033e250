/*
 * Runs previsions-cli prevision with --soir, an evening described on the command line, and checks
 * the forecast, the exit status and the bytes of soirs.csv, where such evenings are kept. SetUp
 * builds a fresh archive for each test; Soir states an evening in it and EveningsText reads back
 * what was kept. Evenings add up within a test, so the order of the calls matters. Three statuses
 * recur: 0 when the evening is forecast and kept, 1 when it is forecast but could not be kept, 2
 * when it is refused and nothing is written.
 */
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/CliRun.h"
#include "support/TempDir.h"
#include "support/TextLines.h"
#include "support/Unprivileged.h"

namespace fs = std::filesystem;

namespace {

// Six years of the first twelve days of March, every value varying from day
// to day and year to year, with their pressures, enough pairs of days for the
// learned method to fit its models; 2025 up to 4 March. The evening of 5
// March 2025 is the one stated.
class StatedEveningTest : public testing::Test {
protected:
    // Writes one mars.dbf for each year and a single complements.csv for all of them, since the
    // month files have no column for the pressure. Everything comes from the year and the day,
    // with no random draw, so the counts and lines the tests expect do not change from one run to
    // the next.
    void SetUp() override {
        std::string complements = "date,pression\n";
        for (int year = 2019; year <= 2025; ++year) {
            std::string month;
            // Six years of 12 days and one of 4 make 76 days. The tests state evenings from 5
            // March 2025 on, so lengthening 2025 would have them refused as days the record
            // already holds.
            for (int day = 1; day <= (year == 2025 ? 4 : 12); ++day) {
                // k runs from 0 to 10. It moves by 3 from one day to the next, modulo 11, so
                // eleven days in a row take eleven different values and the twelfth is back at the
                // first.
                const int k = (year * 7 + day * 3) % 11;
                const char* directions[] = {"so", "oo", "no", "nn", "ne", "ee", "se", "ss"};
                const char* speeds[] = {"fa", "mo", "af", "tf"};
                const char* skies[] = {"so", "pn", "co", "tc"};
                std::ostringstream line;
                // The columns are day, wind, humidity, oktas, mean, maximum, minimum, direction,
                // speed, sky, sunshine and rain: the maximum comes before the minimum. On 1 March
                // 2019, k is 14136 % 11 = 1, which gives "1 7 63 1 4.3 8.5 1.2 oo mo co 1.0 1.5".
                // The minimum stays below the mean and the mean below the maximum for every k.
                line << day << ' ' << 5 + 2 * k << ' ' << 60 + 3 * k << ' ' << k % 9 << ' ' << 4 + k * 0.3 << ' '
                     << 8 + k * 0.5 << ' ' << 1 + k * 0.2 << ' ' << directions[k % 8] << ' ' << speeds[k % 4] << ' '
                     << skies[(k + day) % 4] << " 1.0 " << (k % 3) * 1.5 << "\n";
                month += line.str();
                // The day is padded to two digits by hand, to give 2019-03-01 and not 2019-03-1.
                // The pressures go from 1000.4 to 1020.4.
                complements += std::to_string(year) + (day < 10 ? "-03-0" : "-03-") + std::to_string(day) + "," +
                               std::to_string(1000 + k * 2) + ".4\n";
            }
            Write(year, month);
        }
        std::ofstream(Folder.Path() / "complements.csv", std::ios::binary) << complements;
    }

    // Replaces the whole month of March of that year, and makes the year's folder if it is not
    // there yet.
    void Write(int year, const std::string& bytes) const {
        const fs::path folder = Folder.Path() / std::to_string(year);
        fs::create_directories(folder);
        std::ofstream(folder / "mars.dbf", std::ios::binary) << bytes;
    }

    std::string Archive() const { return Folder.Path().string(); }
    fs::path Evenings() const { return Folder.Path() / "soirs.csv"; }
    // Gives an empty text for a missing file as well as for an empty one, so the tests that care
    // about the difference also ask whether the file exists.
    std::string EveningsText() const {
        std::ifstream in(Evenings(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    // All the fields travel as one argument, separated by spaces, as a quoted string would in a
    // shell. The decimal separator is set to a comma, so the expected output does not hang on the
    // machine's locale.
    TCliRun Soir(const std::string& fields, const std::string& method = "analogs") const {
        return RunCliCommand(
            {"prevision", "--archive", Archive(), "--method", method, "--decimal-separator", ",", "--soir", fields});
    }

    // Google Test builds a new fixture object for each test, so no evening or cache passes from
    // one test to another.
    TTempDir Folder;
};

// Thirteen fields, and the line end is part of the constant. A test that quotes the heading inside
// a message has to cut that last character off.
const std::string kHeader =
    "date,direction,vitesse,ciel,tmin,tmax,pluie,vent,nebulosite,tmoy,pression,humidite,insolation\n";
// Ends the messages about a badly written command. The refusal of a day that the record holds does
// not carry it, the command being well formed.
const std::string kSee = " (voir previsions-cli prevision --help)\n";
// Every required field but the direction, which each test adds for itself; giving it here would
// make it a field given twice. The comma and the point are mixed on purpose: both are read, and
// soirs.csv keeps 3.5, 9.1 and 1.2.
const std::string kRequired = "vitesse=mo ciel=co tmin=3,5 tmax=9.1 pluie=1,2";

// The day in local time, as the command takes it when no date is given. The text needs ten
// characters and its final NUL, well within the sixteen.
std::string Today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

} // namespace

TEST_F(StatedEveningTest, FieldsAreReadAsTheReplayReadsThemAndAnyFaultIsRefusedWithNothingWritten) {
    // An empty Line is what marks a refusal and picks the branch in the loop, so a case fills
    // either Line or Err and leaves the other empty.
    struct TCase {
        const char* Name;
        std::string Fields;
        std::string Line; // kept in soirs.csv; empty for a refusal
        std::string Err;  // the refusal's message, after "--soir : "
    };
    // A number is a rank in the list of file codes: direction=6 is ee, the sixth, kept as est.
    // Directions are kept by name, speeds and skies by code, so Modéré becomes mo. Limits belong
    // to the range: pressure 1100 passes and 1100,1 does not, 8 oktas pass and 9 do not, and tmin
    // may equal tmax. A refused value is quoted with each control byte shown as a question mark
    // and cut after 24 characters, so it cannot disturb the terminal.
    const std::vector<TCase> cases{
        {"names, accents and case folded",
         "date=2025-03-05 direction=SUD-OUEST vitesse=Modéré ciel=3 tmin=-2,5 tmax=4 pluie=0",
         "2025-03-05,sud-ouest,mo,co,-2.5,4,0,,,,,,", ""},
        {"file codes and numbers, every optional field",
         "date=2025-03-05 direction=nn vitesse=tf ciel=tc tmin=1 tmax=1 pluie=12.25 vent=30,5 nebulosite=8 "
         "tmoy=1,0 pression=1100 humidite=0 insolation=24",
         "2025-03-05,nord,tf,tc,1,1,12.25,30.5,8,1,1100,0,24", ""},
        {"numbers 1 to 8, and a calm evening",
         "date=2025-03-05 direction=calme vitesse=1 ciel=4 tmin=3,5 tmax=9.1 pluie=1,2",
         "2025-03-05,calme,fa,tc,3.5,9.1,1.2,,,,,,", ""},
        {"today by default", "direction=6 " + kRequired, Today() + ",est,mo,co,3.5,9.1,1.2,,,,,,", ""},
        {"a missing required field", "direction=nord vitesse=mo ciel=co tmin=3 tmax=9", "",
         "champ « pluie » absent (obligatoires : direction, vitesse, ciel, tmin, tmax, pluie)"},
        {"an unknown name", "direction=nord " + kRequired + " vents=12", "",
         "champ inconnu « vents » (les champs : date, direction, vitesse, ciel, tmin, tmax, pluie, vent, "
         "nebulosite, tmoy, pression, humidite, insolation)"},
        {"a field twice", "direction=nord " + kRequired + " tmin=2", "", "champ « tmin » donné deux fois"},
        {"no equals sign", "direction=nord " + kRequired + " calme", "",
         "« calme » n'est pas de la forme CHAMP=VALEUR"},
        {"an unknown direction", "direction=nordique " + kRequired, "",
         "valeur « nordique » incorrecte pour direction : 1 à 8, le nom (nord, sud-ouest…), le code du fichier (so, "
         "oo, no, nn, ne, ee, se, ss) ou calme est attendu"},
        {"a direction 9", "direction=9 " + kRequired, "",
         "valeur « 9 » incorrecte pour direction : 1 à 8, le nom (nord, sud-ouest…), le code du fichier (so, oo, no, "
         "nn, ne, ee, se, ss) ou calme est attendu"},
        {"a speed 0", "direction=nord vitesse=0 ciel=co tmin=3 tmax=9 pluie=0", "",
         "valeur « 0 » incorrecte pour vitesse : 1 à 4, le nom (faible, modéré…) ou le code du fichier (fa, mo, af, "
         "tf) est attendu"},
        {"a sky that is a speed's code", "direction=nord vitesse=mo ciel=fa tmin=3 tmax=9 pluie=0", "",
         "valeur « fa » incorrecte pour ciel : 1 à 4 ou le code du fichier (so, pn, co, tc) est attendu"},
        {"tmin above tmax", "direction=nord vitesse=mo ciel=co tmin=12 tmax=9,5 pluie=0", "",
         "tmin « 12 » au-dessus de tmax « 9,5 »"},
        {"a negative rain", "direction=nord vitesse=mo ciel=co tmin=3 tmax=9 pluie=-0,1", "",
         "valeur « -0,1 » hors limites pour pluie : de 0 à 2000 mm attendu"},
        {"a pressure outside the import's", "direction=nord " + kRequired + " pression=1100,1", "",
         "valeur « 1100,1 » hors limites pour pression : de 800 à 1100 hPa attendu"},
        {"a temperature that is no number", "direction=nord vitesse=mo ciel=co tmin=3 tmax=9° pluie=0", "",
         "valeur « 9° » incorrecte pour tmax : un nombre est attendu (de -90 à 60 °C)"},
        {"an exponent", "direction=nord vitesse=mo ciel=co tmin=3 tmax=9e0 pluie=0", "",
         "valeur « 9e0 » incorrecte pour tmax : un nombre est attendu (de -90 à 60 °C)"},
        {"oktas not whole", "direction=nord " + kRequired + " nebulosite=4,5", "",
         "valeur « 4,5 » incorrecte pour nebulosite : un nombre entier d'octas de 0 à 8 est attendu"},
        {"oktas beyond 8", "direction=nord " + kRequired + " nebulosite=9", "",
         "valeur « 9 » hors limites pour nebulosite : de 0 à 8 octas attendu"},
        {"a humidity beyond 100", "direction=nord " + kRequired + " humidite=101", "",
         "valeur « 101 » hors limites pour humidite : de 0 à 100 % attendu"},
        {"a day not in the calendar", "date=2025-02-29 direction=nord " + kRequired, "",
         "valeur « 2025-02-29 » incorrecte pour date : un jour AAAA-MM-JJ du calendrier est attendu"},
        {"a value shown without its control bytes, cut short",
         "direction=nord\x1b[2J\x7f-et-encore-bien-plus-loin " + kRequired, "",
         "valeur « nord?[2J?-et-encore-bien… » incorrecte pour direction : 1 à 8, le nom (nord, sud-ouest…), le code "
         "du fichier (so, oo, no, nn, ne, ee, se, ss) ou calme est attendu"},
        {"a date not written AAAA-MM-JJ", "date=5/3/2025 direction=nord " + kRequired, "",
         "valeur « 5/3/2025 » incorrecte pour date : un jour AAAA-MM-JJ du calendrier est attendu"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Without this, the evening kept by one case would still be in the file for the next, and
        // neither the single expected line nor the absence of the file could be checked.
        fs::remove(Evenings());
        const TCliRun run = Soir(c.Fields);
        if (c.Line.empty()) {
            EXPECT_EQ(run.Status, 2);
            EXPECT_EQ(run.Out, "");
            // The whole of the error output is compared, so a second message, or a forecast begun
            // before the refusal, would fail the case.
            EXPECT_EQ(run.Err, "previsions-cli prevision : --soir : " + c.Err + kSee);
            EXPECT_FALSE(fs::exists(Evenings()));
        } else {
            EXPECT_EQ(run.Status, 0) << run.Err;
            // The file did not exist, so the command has to write the heading itself before the
            // first evening.
            EXPECT_EQ(EveningsText(), kHeader + c.Line + "\n");
            // This has to stop the case, because back() on an empty vector is undefined.
            ASSERT_FALSE(run.OutLines.empty());
            // rfind from position 0 can match only at the start, which makes it a test of the
            // prefix. The last line is the one that says where the evening was kept.
            EXPECT_EQ(run.OutLines.back().rfind("Soir du ", 0), 0u) << run.OutLines.back();
        }
    }
}

// The same evening is given twice, once on the command line and once as the last day of a copied
// archive. With every optional field filled in, the two forecasts must agree line for line.
TEST_F(StatedEveningTest, AnEveningWithEveryFieldForecastsAsTheArchiveWhoseLastDayItIs) {
    const TCliRun stated =
        Soir("date=2025-03-05 direction=ouest vitesse=mo ciel=co tmin=3.5 tmax=9.1 pluie=1.2 vent=14 "
             "nebulosite=6 tmoy=6.3 pression=1008.4 humidite=85 insolation=2.5");
    ASSERT_EQ(stated.Status, 0) << stated.Err;
    EXPECT_EQ(stated.Err, "");

    // The same evening as the record's own last day, in another archive.
    TTempDir other;
    fs::copy(Folder.Path(), other.Path(), fs::copy_options::recursive);
    // The copy was made after the evening was stated, so it holds that evening too. Removing it
    // leaves the month file as the only source in the second archive.
    fs::remove(other.Path() / "soirs.csv");
    // These are the stated values in the order of the file's columns: wind 14, humidity 85, 6
    // oktas, mean 6.3, maximum 9.1, minimum 3.5, then the three codes, sunshine 2.5 and rain 1.2.
    std::ofstream(other.Path() / "2025" / "mars.dbf", std::ios::binary | std::ios::app)
        << "5 14 85 6 6.3 9.1 3.5 oo mo co 2.5 1.2\n";
    // The pressure has no column in mars.dbf. Left out here, the second archive would know less
    // about the evening than the first.
    std::ofstream(other.Path() / "complements.csv", std::ios::binary | std::ios::app) << "2025-03-05,1008.4\n";
    // No --date is given: the forecast then starts from the last day of the archive, which is now
    // 5 March.
    const TCliRun record = RunCliCommand(
        {"prevision", "--archive", other.Path().string(), "--method", "analogs", "--decimal-separator", ","});
    ASSERT_EQ(record.Status, 0) << record.Err;

    std::vector<std::string> expected = record.OutLines;
    ASSERT_GE(expected.size(), 10u);
    EXPECT_EQ(expected[0], "Prévision par analogues pour le 6 mars 2025, depuis le soir du 5 mars 2025");
    EXPECT_EQ(expected[2], "Analogues : les 63 soirs les plus proches parmi 63 jours candidats");
    // Two differences are expected and no more: the mark at the end of the title, and the closing
    // line that names the file. Both are added to the record's output before the comparison.
    expected[0] += " (indiqué)";
    expected.push_back("Soir du 5 mars 2025 gardé dans « " + Evenings().string() + " ».");
    EXPECT_EQ(stated.OutLines, expected);
}

TEST_F(StatedEveningTest, EveryMethodForecastsACalmEveningWithoutItsOptionalValues) {
    // The analogues, the learned method and the default one all have to cope with a calm evening,
    // which has no direction, and with an evening that lacks its six optional values.
    for (const std::string method : {"analogs", "statistical", "default"}) {
        SCOPED_TRACE(method);
        const TCliRun run = Soir("date=2025-03-05 direction=calme " + kRequired, method);
        EXPECT_EQ(run.Status, 0) << run.Err;
        ASSERT_GE(run.OutLines.size(), 10u);
        // The title opens with words that depend on the method, so only the part shared by the
        // three is looked for.
        EXPECT_NE(run.OutLines[0].find("pour le 6 mars 2025, depuis le soir du 5 mars 2025 (indiqué)"),
                  std::string::npos);
        EXPECT_EQ(run.OutLines[1],
                  "Le soir : vent calme, modéré ; ciel nuageux, couvert ; T° min 3,5 ; T° max 9,1 ; pluie 1,2 mm");
        // Every direction's share is there, and they make a whole.
        EXPECT_NE(run.Out.find("\nDirection du vent : "), std::string::npos);
    }
}

// What an earlier stated evening changes depends on the method: the learned forecast must differ
// once the day before is known, while the analogue forecast must stay the same to the byte.
TEST_F(StatedEveningTest, TheLearnedMethodReadsTheEarlierStatedEveningsAndTheAnaloguesTheRecord) {
    // 6 March, when the record stops on the 4th: the day before is neither in the record nor
    // stated yet. That gap is what the test fills later.
    const std::string tomorrow = "date=2025-03-06 direction=nord " + kRequired;
    const TCliRun alone = Soir(tomorrow, "statistical");
    ASSERT_EQ(alone.Status, 0) << alone.Err;
    ASSERT_GE(alone.OutLines.size(), 3u);
    // Twelve days in a row make 11 pairs and four make 3, so 6 × 11 + 3 = 69. The evening of the
    // 6th adds none, since the 5th is missing.
    EXPECT_EQ(alone.OutLines[2],
              "Méthode statistique : modèles ajustés sur 69 couples de jours consécutifs jusqu'au soir");
    // Taken before the 5th is stated, to be compared with the same request made afterwards.
    const TCliRun analogues = Soir(tomorrow, "analogs");

    // Tonight's evening stated, tomorrow's learned forecast reads it as its
    // day before; the analogues compare the evening with the record's alone.
    ASSERT_EQ(Soir("date=2025-03-05 direction=sud vitesse=tf ciel=so tmin=-4 tmax=0 pluie=20", "analogs").Status, 0);
    const TCliRun after = Soir(tomorrow, "statistical");
    EXPECT_EQ(after.Status, 0) << after.Err;
    EXPECT_NE(after.Out, alone.Out);
    // Asked again, it is read from the archive's cache, the same to the byte.
    EXPECT_TRUE(fs::exists(Folder.Path() / ".cache" / "soir.bin"));
    // Stating the 6th once more replaces its line by the same one, so the evenings have not
    // changed and the answer may come from the cache.
    EXPECT_EQ(Soir(tomorrow, "statistical").Out, after.Out);
    EXPECT_EQ(Soir(tomorrow, "analogs").Out, analogues.Out);
    // Six requests leave two lines, five of them being for the same 6 March. The 5th, stated after
    // the 6th, is placed before it.
    EXPECT_EQ(EveningsText(),
              kHeader + "2025-03-05,sud,tf,so,-4,0,20,,,,,,\n2025-03-06,nord,mo,co,3.5,9.1,1.2,,,,,,\n");
}

TEST_F(StatedEveningTest, TheSameDateAgainReplacesItsLineAndEveningsStayInDateOrder) {
    // The later date is stated first, so keeping the lines in order takes an insertion and not a
    // mere append.
    ASSERT_EQ(Soir("date=2025-03-07 direction=nord " + kRequired).Status, 0);
    ASSERT_EQ(Soir("date=2025-03-05 direction=sud " + kRequired).Status, 0);
    // The new line replaces the old one whole and is not merged with it. The pressure lands in the
    // eleventh field, after three empty ones for wind, oktas and mean.
    const TCliRun again = Soir("date=2025-03-07 direction=est " + kRequired + " pression=1020");
    EXPECT_EQ(again.Status, 0) << again.Err;
    // The closing line tells a replacement from a first entry, so a date typed by mistake over
    // another evening is noticed.
    EXPECT_EQ(again.OutLines.back(), "Soir du 7 mars 2025 gardé dans « " + Evenings().string() +
                                         " », à la place de celui indiqué avant pour ce jour.");
    EXPECT_EQ(EveningsText(), kHeader + "2025-03-05,sud,mo,co,3.5,9.1,1.2,,,,,,\n"
                                        "2025-03-07,est,mo,co,3.5,9.1,1.2,,,,1020,,\n");
}

TEST_F(StatedEveningTest, ADayTheRecordHoldsIsRefusedAndDatesAndOptionsAreNotMixed) {
    // 4 March is the last day of the 2025 file. The record wins over what is typed, and the
    // message gives the option that forecasts from that day.
    const TCliRun held = Soir("date=2025-03-04 direction=nord " + kRequired);
    EXPECT_EQ(held.Status, 2);
    EXPECT_EQ(held.Out, "");
    EXPECT_EQ(held.Err, "previsions-cli prevision : le 4 mars 2025 est dans l'archive « " + Archive() +
                            " » : le relevé y fait foi (--date 2025-03-04 le prévoit)\n");
    // Called directly because Soir has no place for --date. The date is one that --date would
    // accept alone, so the refusal comes from the mixture.
    const TCliRun both = RunCliCommand(
        {"prevision", "--archive", Archive(), "--date", "2025-03-04", "--soir", "direction=nord " + kRequired});
    EXPECT_EQ(both.Status, 2);
    EXPECT_EQ(both.Err, "previsions-cli prevision : --date et --soir ne vont pas ensemble : la date du soir indiqué "
                        "est son champ date=AAAA-MM-JJ" +
                            kSee);
    // Covers the two refusals above, neither of which may create the file. It has to come before
    // the next call, which does create it.
    EXPECT_FALSE(fs::exists(Evenings()));

    // Once the record has the day, the line stays and is no longer read.
    ASSERT_EQ(Soir("date=2025-03-05 direction=nord " + kRequired).Status, 0);
    // The record now catches up with the stated evening, with other values for the same day:
    // direction oo where nord was stated.
    std::ofstream(Folder.Path() / "2025" / "mars.dbf", std::ios::binary | std::ios::app)
        << "5 14 85 6 6.3 9.1 3.5 oo mo co 2.5 1.2\n";
    const TCliRun later = Soir("date=2025-03-06 direction=nord " + kRequired, "statistical");
    EXPECT_EQ(later.Status, 0) << later.Err;
    EXPECT_EQ(EveningsText(),
              kHeader + "2025-03-05,nord,mo,co,3.5,9.1,1.2,,,,,,\n2025-03-06,nord,mo,co,3.5,9.1,1.2,,,,,,\n");
}

TEST_F(StatedEveningTest, AnArchiveThatCannotBeWrittenStillForecastsAndSaysTheEveningWasNotKept) {
    // The same request while the folder can still be written gives the lines to expect later. The
    // file it leaves is removed next, so that its absence can be checked at the end.
    const TCliRun writable = Soir("date=2025-03-05 direction=nord " + kRequired);
    ASSERT_EQ(writable.Status, 0) << writable.Err;
    fs::remove(Evenings());
    // Permission bits do not hold back the superuser, so under root the folder would still be
    // writable and the test would prove nothing.
    RunUnprivileged(Folder.Path(), [&] {
        ::chmod(Folder.Path().c_str(), 0555);
        const TCliRun run = Soir("date=2025-03-05 direction=nord " + kRequired);
        EXPECT_EQ(run.Status, 1);
        // Only the start of the message is compared; the cause given after the colon is left open.
        EXPECT_EQ(run.Err.rfind("previsions-cli prevision : le soir du 5 mars 2025 n'est pas gardé : ", 0), 0u)
            << run.Err;
        std::vector<std::string> expected = writable.OutLines;
        // Takes off the closing line that says the evening was kept. All the rest of the forecast
        // must be the same as in a folder that can be written.
        expected.pop_back();
        EXPECT_EQ(run.OutLines, expected);
        EXPECT_FALSE(fs::exists(Evenings()));
    });
}

// A damaged soirs.csv costs the keeping of the evening, not its forecast: status 1, the fault on
// the error output and the forecast on the other. The file is left to its owner to repair, as
// rewriting it could lose evenings.
TEST_F(StatedEveningTest, ADamagedFileIsNamedWithItsLineAndNeverRewritten) {
    struct TCase {
        const char* Name;
        std::string Text;
        std::string Fault;
    };
    // A correct line that the cases reuse, so that each has a single fault. Put after 7 March, it
    // becomes the one that is out of order.
    const std::string line = "2025-03-05,nord,mo,co,3.5,9.1,1.2,,,,,,\n";
    const std::vector<TCase> cases{
        {"another header", "date,direction\n" + line,
         "ligne 1 : l'en-tête « " + kHeader.substr(0, kHeader.size() - 1) + " » est attendu"},
        {"empty", "", "ligne 1 : le fichier est vide (l'en-tête manque)"},
        {"a field short", kHeader + "2025-03-05,nord,mo,co,3.5,9.1,1.2,,,,,\n",
         "ligne 2 : 13 champs séparés par des virgules sont attendus"},
        {"no date", kHeader + ",nord,mo,co,3.5,9.1,1.2,,,,,,\n", "ligne 2 : la date manque"},
        {"a value out of range", kHeader + "2025-03-05,nord,mo,co,3.5,9.1,1.2,,,,700,,\n",
         "ligne 2 : valeur « 700 » hors limites pour pression : de 800 à 1100 hPa attendu"},
        {"dates out of order", kHeader + "2025-03-07,nord,mo,co,3.5,9.1,1.2,,,,,,\n" + line,
         "ligne 3 : le 5 mars 2025 ne suit pas le 7 mars 2025 (les soirs vont dans l'ordre des dates, chacun une "
         "fois)"},
        {"cut short", kHeader + line.substr(0, 20), "ligne 2 : ligne sans fin (le fichier est tronqué)"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Replaces what the case before left, since the command itself never touches a damaged
        // file.
        std::ofstream(Evenings(), std::ios::binary | std::ios::trunc) << c.Text;
        // The learned method is asked for because it is the one that reads earlier evenings.
        // Unable to read them, it still has to give its forecast.
        const TCliRun run = Soir("date=2025-03-06 direction=nord " + kRequired, "statistical");
        EXPECT_EQ(run.Status, 1);
        EXPECT_EQ(run.Err, "previsions-cli prevision : le soir du 6 mars 2025 n'est pas gardé : « " +
                               Evenings().string() + " », " + c.Fault + "\n");
        // Compared byte for byte: no heading put right, no line added or cut.
        EXPECT_EQ(EveningsText(), c.Text);
        ASSERT_FALSE(run.OutLines.empty());
        EXPECT_EQ(run.OutLines[0],
                  "Prévision statistique pour le 7 mars 2025, depuis le soir du 6 mars 2025 (indiqué)");
    }
    // Nor is anything that is no regular file read.
    fs::remove(Evenings());
    // The folder takes the very name of the file. The message then has no line number, as nothing
    // was read, and says instead what stands there.
    fs::create_directory(Evenings());
    const TCliRun folder = Soir("date=2025-03-06 direction=nord " + kRequired);
    EXPECT_EQ(folder.Status, 1);
    EXPECT_EQ(folder.Err, "previsions-cli prevision : le soir du 6 mars 2025 n'est pas gardé : « " +
                              Evenings().string() + " » : lecture impossible (c'est un dossier)\n");
}
