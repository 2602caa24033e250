// station.txt, what an archive says of its station: written and read back,
// its faults named, and the year folders' names.

#include <string>

#include <gtest/gtest.h>

#include "data/ArchiveStation.h"
#include "data/Calendar.h"
#include "data/Errors.h"
#include "support/TempDir.h"

namespace {

// The expected text is spelled out because a round trip alone would still pass if writer and
// parser changed together. Fields left unset here, such as the latitude or the conventions, give
// no line at all.
TEST(ArchiveStationTest, TextIsReadBackAsWritten) {
    TArchiveStation station;
    station.Number = 269;
    station.Name = "LELYSTAD";
    station.Source = "KNMI";
    station.File = "etmgeg_269.txt";
    station.FirstDay = "1990-01-01";
    station.LastDay = "2026-06-25";
    station.ImportedOn = "2026-12-22";
    // Three values make a single month: the end of the run keeps its default, and the line names
    // only 1990-02.
    station.LeftOut = {{1990, 2, "jours 1 et 2 sans NG"}, {2001, 11, "jour 3 absent"}};
    const std::string text = ArchiveStationText(station);
    EXPECT_EQ(text, "station = 269\nnom = LELYSTAD\nsource = KNMI\nfichier = etmgeg_269.txt\npremier jour = "
                    "1990-01-01\ndernier jour = 2026-06-25\nimporté le = 2026-12-22\nmois laissé de côté = 1990-02 : "
                    "jours 1 et 2 sans NG\nmois laissé de côté = 2001-11 : jour 3 absent\n");
    EXPECT_EQ(ParseArchiveStation(text, "station.txt"), station);
    // CR LF, blanks, keys this version does not know.
    EXPECT_EQ(ParseArchiveStation("station=7\r\n\r\n  nom =  De Bilt \r\naltitude = 2\r\n", "s").Name, "De Bilt");
}

TEST(ArchiveStationTest, RunsOfMonthsAndConventionsAreReadBackAsWritten) {
    TArchiveStation station;
    // Written as 01014002, padded to eight digits, whereas 269 above stays as it is. The
    // comparison below also needs the leading zero read as decimal, not octal.
    station.Number = 1014002;
    station.Name = "AMBERIEU";
    station.Source = "Météo-France";
    // Coordinates are kept as text, so the final zeros of 45.976500 survive the round trip.
    station.Latitude = "45.976500";
    station.Longitude = "5.329333";
    station.Altitude = "250";
    // Each convention gets its own line under a repeated key, in order, and may itself contain " :
    // " without being split.
    station.Conventions = {"pluie : le RR de la veille", "nébulosité : écrite -1"};
    station.LeftOut = {{1901, 1, "pas de nébulosité (CC)", 1950, 12}, {1951, 3, "jour 2 absent"}};
    const std::string text = ArchiveStationText(station);
    EXPECT_EQ(text, "station = 01014002\nnom = AMBERIEU\nsource = Météo-France\nlatitude = 45.976500\nlongitude = "
                    "5.329333\naltitude = 250\nconvention = pluie : le RR de la veille\nconvention = nébulosité : "
                    "écrite -1\nmois laissés de côté = 1901-01 à 1950-12 : pas de nébulosité (CC)\nmois laissé de "
                    "côté = 1951-03 : jour 2 absent\n");
    EXPECT_EQ(ParseArchiveStation(text, "station.txt"), station);
    // Both ends of a run belong to it: 1950-12 is held and 1951-01 is not. An entry without an end
    // holds its own month alone.
    EXPECT_TRUE(station.LeftOut[0].Holds(1901, 1));
    EXPECT_TRUE(station.LeftOut[0].Holds(1950, 12));
    EXPECT_FALSE(station.LeftOut[0].Holds(1951, 1));
    EXPECT_TRUE(station.LeftOut[1].Holds(1951, 3));
    EXPECT_FALSE(station.LeftOut[1].Holds(1951, 4));

    // The lines of earlier versions, a month each, and a run under either
    // key; a run of one month is that month.
    const TArchiveStation old = ParseArchiveStation("station = 260\nmois laissé de côté = 1990-02 : jour 1 sans NG\n"
                                                    "mois laissé de côté = 1990-03 à 1990-05 : pas de NG\n"
                                                    "mois laissés de côté = 1991-01 à 1991-01 : pas de UG\n",
                                                    "s");
    // The last entry is built without an end, so equality holds only if the parser reduces 1991-01
    // à 1991-01 to a single month.
    EXPECT_EQ(old.LeftOut, (std::vector<TArchiveLeftOut>{
                               {1990, 2, "jour 1 sans NG"}, {1990, 3, "pas de NG", 1990, 5}, {1991, 1, "pas de UG"}}));
}

TEST(ArchiveStationTest, FaultsNameTheFileAndTheLine) {
    struct TCase {
        const char* Name;
        const char* Text;
        const char* Message;
    };
    // A fault within a line gives its number, counted from 1, and quotes the rejected value whole.
    // A missing station belongs to no line, so that message names only the file.
    const TCase cases[] = {
        {"no_equals", "station = 1\nLELYSTAD\n", "« s », ligne 2 : « clé = valeur » est attendu"},
        {"station_not_a_number", "station = 26a\n", "« s », ligne 1 : numéro de station « 26a » incorrect"},
        {"negative_station", "station = -1\n", "« s », ligne 1 : numéro de station « -1 » incorrect"},
        {"bad_month", "station = 1\nmois laissé de côté = 1990-13 : x\n",
         "« s », ligne 2 : mois « 1990-13 : x » incorrect : « AAAA-MM : raison » ou « AAAA-MM à AAAA-MM : raison » est "
         "attendu"},
        {"run_backwards", "station = 1\nmois laissés de côté = 1990-05 à 1990-03 : x\n",
         "« s », ligne 2 : mois « 1990-05 à 1990-03 : x » incorrect : « AAAA-MM : raison » ou « AAAA-MM à AAAA-MM : "
         "raison » est attendu"},
        {"run_to_no_month", "station = 1\nmois laissés de côté = 1990-05 à 1990 : x\n",
         "« s », ligne 2 : mois « 1990-05 à 1990 : x » incorrect : « AAAA-MM : raison » ou « AAAA-MM à AAAA-MM : "
         "raison » est attendu"},
        {"no_station", "nom = X\n", "« s » : la ligne « station = N » manque"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        try {
            ParseArchiveStation(c.Text, "s");
            // Reached only when the parser accepts the text. An exception of another type is not
            // caught here and fails the test too.
            ADD_FAILURE() << "accepted";
        } catch (const TProgramError& error) {
            // Compares the characters; EXPECT_EQ on two C strings would compare their addresses.
            EXPECT_STREQ(error.what(), c.Message);
        }
    }
}

TEST(ArchiveStationTest, AnArchiveWithoutOneHasNone) {
    TTempDir dir;
    // A folder without station.txt is no error: the result is empty.
    EXPECT_FALSE(ReadArchiveStation(dir.Path()));
    dir.Write("station.txt", "station = 12\n");
    // One line is enough, since the station number is the only key required.
    EXPECT_EQ(ReadArchiveStation(dir.Path())->Number, 12);
}

TEST(ArchiveStationTest, AYearIsFourDigits) {
    EXPECT_EQ(ParseYear("2025"), 2025);
    EXPECT_EQ(ParseYear("0825"), 825);
    // "0000" has the right width but is refused as a year, "000000001" fails by its length despite
    // its small value, and a sign does not count as a digit. The last text uses full-width digits,
    // which take several bytes each in UTF-8.
    for (const char* text : {"", "825", "20250", "000000001", "0000", "-202", "+202", "20 5", "２０２５"})
        EXPECT_FALSE(ParseYear(text)) << text;
    EXPECT_TRUE(IsHiddenName(".previsions-import-x"));
    EXPECT_TRUE(IsHiddenName(".cache"));
    EXPECT_FALSE(IsHiddenName("2025"));
}

} // namespace
