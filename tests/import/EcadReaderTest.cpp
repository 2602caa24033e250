// The reading of ECA&D element files: both layouts, quality codes and
// ranges, and every fault refused with one line naming the file and line.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "import/EcadReader.h"
#include "support/EcadFixture.h"
#include "support/ReaderFaults.h"

namespace {

// The days of a file as "date:value" for a value used, "date:-" otherwise.
std::string Days(const TEcadSeries& series) {
    // Joins the days with single spaces, so one string comparison checks dates, order, values and
    // count together. A series with no days gives an empty string.
    std::string text;
    for (const TEcadDay& day : series.Days)
        text += (text.empty() ? "" : " ") + std::to_string(day.Date) + ":" +
                (day.Used ? std::to_string(day.Value) : std::string("-"));
    return text;
}

// The cases hold the same two days, -12 on 19610101 and 30 on 19610102, so one set of expectations
// serves them whatever the layout. What varies is where the station number and its name come from.
TEST(EcadReaderTest, ReadsBothLayouts) {
    struct TCase {
        const char* Name;
        std::string File;
        std::string Text;
        int Station;
        // Expected in UTF-8 whatever the encoding of the file, and empty when the file has no
        // header sentence to take a name from.
        std::string StationName;
    };
    // These columns have no STAID, so the number can come only from the "(STAID:   162)" of the
    // sentence: the file name of this case carries the SOUID 100162, which must not be taken for
    // the station.
    const std::string older = "This is the blended series of station ORLEANS, FRANCE (STAID:   162)\n"
                              "\n"
                              "SOUID,    DATE,   TG, Q_TG\n"
                              "100162,19610101,  -12,    0\n"
                              "100162,19610102,   30,    0\n";
    // The station number has three sources: the STAID column, the header sentence and the file
    // name. x.txt leaves only the column, which gives 7; the case without a sentence or a STAID
    // column leaves only TG_STAID000162.txt, which gives 162. That case also has spaces around its
    // fields and no newline at the end. In the Latin-1 name the literal is split after \xC9,
    // because the A that follows is a hex digit and would be read as part of the escape.
    const TCase cases[] = {
        {"newer_layout_crlf", "TG_STAID000011.txt",
         EcadFileText("TG", 11, EcadLine(11, 19610101, -12) + EcadLine(11, 19610102, 30)), 11, "TESTVILLE, FRANCE"},
        {"non_blended_station_from_the_column", "TG_SOUID132733.txt",
         "This is the non-blended series (SOUID: 132733) of station Deuselbach, GERMANY (STAID:   4970)\n\n"
         " STAID,    SOUID,    DATE,   TG, Q_TG\n"
         "  4970,132733,19610101,  -12,    0\n  4970,132733,19610102,   30,    0\n",
         4970, "Deuselbach, GERMANY"},
        {"older_layout_station_from_the_header", "TG_SOUID100162.txt", older, 162, "ORLEANS, FRANCE"},
        {"older_layout_station_from_the_name", "TG_STAID000162.txt",
         "SOUID, DATE, TG, Q_TG\n100162,19610101,-12,0\n100162, 19610102 ,30 , 0", 162, ""},
        {"latin1_name", "TG_STAID000162.txt",
         "This is the blended series of station ORL\xC9"
         "ANS, FRANCE (STAID: 162)\nSOUID,DATE,TG,Q_TG\n"
         "1,19610101,-12,0\n1,19610102,30,0\n",
         162, "ORLÉANS, FRANCE"},
        {"utf8_name", "TG_STAID000162.txt",
         "This is the blended series of station ORLÉANS, FRANCE (STAID: 162)\nSOUID,DATE,TG,Q_TG\n"
         "1,19610101,-12,0\n1,19610102,30,0\n",
         162, "ORLÉANS, FRANCE"},
        {"columns_in_another_order", "x.txt",
         "DATE,TG,Q_TG,SOUID,STAID\r\n19610101,-12,0,1,7\r\n19610102,30,0,1,7\r\n\r\n", 7, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TEcadSeries series = ParseEcadFile(c.Text, c.File);
        EXPECT_EQ(series.Header.Element, "TG");
        EXPECT_EQ(series.Header.Station, c.Station);
        EXPECT_EQ(series.Header.StationName, c.StationName);
        // Fatal because the next line dereferences the pointer. It ends the whole test, so later
        // cases do not run after such a failure.
        ASSERT_NE(series.Element, nullptr);
        EXPECT_EQ(series.Element->Column, TStationColumn::Tg);
        EXPECT_EQ(Days(series), "19610101:-12 19610102:30");
    }
}

// Quality code and range are judged separately. A value is used, or suspect (code 1), or out of
// range, or else missing, which sets none of the three. Missing means code 9 or the value -9999,
// even when that value comes with code 0.
TEST(EcadReaderTest, OnlyValidValuesWithinTheirRangeAreUsed) {
    struct TCase {
        const char* Element;
        int Value;
        int Quality;
        bool Used;
        bool Suspect;
        bool OutOfRange;
    };
    // Limits are inclusive and tested from both sides: DD takes 360 and refuses 361, CC takes 8
    // and refuses 9, HU 100 and 101, SS 240 and 241. A negative number is good for TG but out of
    // range for FG, RR and SS. The -9999 rows expect no out-of-range count, so the missing value
    // has to be recognised before the range is checked.
    const TCase cases[] = {
        {"TG", -123, 0, true, false, false},   {"TG", -123, 1, false, true, false},
        {"TG", -123, 9, false, false, false},  {"TG", -9999, 0, false, false, false},
        {"TG", -9999, 9, false, false, false}, {"DD", 0, 0, true, false, false},
        {"DD", 360, 0, true, false, false},    {"DD", 361, 0, false, false, true},
        {"CC", 8, 0, true, false, false},      {"CC", 9, 0, false, false, true},
        {"HU", 100, 0, true, false, false},    {"HU", 101, 0, false, false, true},
        {"FG", -1, 0, false, false, true},     {"RR", -1, 0, false, false, true},
        {"SS", 240, 0, true, false, false},    {"SS", 241, 0, false, false, true},
        {"SS", -1, 0, false, false, true},     {"PP", 10132, 0, true, false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Element) + " " + std::to_string(c.Value) + " q" + std::to_string(c.Quality));
        const TEcadSeries series =
            ParseEcadFile(EcadFileText(c.Element, 1, EcadLine(1, 20250101, c.Value, c.Quality)), "f.txt");
        // The day stays in the series even when its value is not used. Only the Used flag tells
        // the two apart, and the reading of Days[0] below relies on the day being there.
        ASSERT_EQ(series.Days.size(), 1u);
        EXPECT_EQ(series.Days[0].Used, c.Used);
        // Suspect and OutOfRange are counts over the series, and one day can bring each of them to
        // 1 at most.
        EXPECT_EQ(series.Suspect, c.Suspect ? 1u : 0u);
        EXPECT_EQ(series.OutOfRange, c.OutOfRange ? 1u : 0u);
    }
}

TEST(EcadReaderTest, RefusesEachFaultNamingItsLine) {
    const auto file = [](const std::string& lines) { return EcadFileText("TG", 1, lines); };
    // 9 + 1 lines come before the data, so the first data line is 11 and the second 12. The
    // messages below also spell out "ligne 11", so a change in the length of the fixture's header
    // has to be carried there too.
    const int first = 11; // the header's 9 lines, the column line
    const std::string day1 = EcadLine(1, 20250101, 5);
    const TReaderFault cases[] = {
        {"no_column_line", "STAID, DATE, TG\n1,20250101,5\n", 0,
         "aucune ligne des colonnes « SOUID, DATE, XX, Q_XX » : ce n'est pas un fichier d'élément d'ECA&D"},
        {"field_missing", file(day1 + "     1,900001,20250102,    5\r\n"), first + 1,
         "4 champs au lieu de 5 : une date et deux nombres entiers sont attendus"},
        {"field_too_many", file(day1 + "     1,900001,20250102,    5,0,0\r\n"), first + 1,
         "6 champs au lieu de 5 : une date et deux nombres entiers sont attendus"},
        {"letters", file("     1,900001,20250101,   5a,    0\r\n"), first,
         "colonne TG : « 5a » n'est pas un nombre entier"},
        {"blank_value", file("     1,900001,20250101,     ,    0\r\n"), first,
         "colonne TG : «  » n'est pas un nombre entier"},
        {"decimal_quality", file("     1,900001,20250101,    5,  0.0\r\n"), first,
         "colonne Q_TG : « 0.0 » n'est pas un nombre entier"},
        {"unknown_quality", file("     1,900001,20250101,    5,    2\r\n"), first,
         "colonne Q_TG : code de qualité « 2 » inconnu (0 valide, 1 douteux, 9 manquant)"},
        {"impossible_date", file(EcadLine(1, 20250230, 5)), first, "date impossible « 20250230 »"},
        {"out_of_order", file(EcadLine(1, 20250103, 5) + EcadLine(1, 20250102, 5)), first + 1,
         "le 02/01/2025 ne vient pas après le 03/01/2025 de la ligne 11"},
        {"two_stations", file(day1 + EcadLine(2, 20250102, 5)), first + 1,
         "station 2, alors que la ligne 11 est de la station 1 : un fichier ne doit tenir qu'une station"},
        {"beyond_32_bits", file("     1,900001,20250101,99999999999,    0\r\n"), first,
         "colonne TG : « 99999999999 » est hors des limites d'un entier"},
    };
    for (const TReaderFault& c : cases) {
        SCOPED_TRACE(c.Name);
        try {
            ParseEcadFile(c.Text, "TG_STAID000001.txt");
            // Reached only when nothing was thrown. An exception of another type is not caught
            // here and fails the test through GoogleTest.
            ADD_FAILURE() << "accepted";
        } catch (const TStationFileError& error) {
            EXPECT_EQ(error.Line(), c.Line);
            // A fault of the whole file has no line to name, so its message goes straight from the
            // file name to the colon.
            const std::string where = c.Line > 0 ? "« TG_STAID000001.txt », ligne " + std::to_string(c.Line) + " : "
                                                 : "« TG_STAID000001.txt » : ";
            EXPECT_EQ(error.what(), where + c.Fault);
        }
    }
}

TEST(EcadReaderTest, AStationIsTheDaysEveryNeededElementLists) {
    // TG lacks 2 January; SS and HU, optional, lack the 3rd and the 1st.
    std::vector<TEcadSeries> files;
    // Builds one file per element for days 1 to 4, leaving out the lines named above. The CC line
    // of the 4th is present but has quality 1, which is a different case from a line that is
    // absent.
    for (const TEcadGoodValue& good : kEcadGoodValues) {
        const std::string element = good.Element;
        std::string lines;
        for (int day = 1; day <= 4; ++day)
            if (!(element == "TG" && day == 2) && !(element == "SS" && day == 3) && !(element == "HU" && day == 1))
                lines += EcadLine(5, 20250100 + day, good.Value, element == "CC" && day == 4 ? 1 : 0);
        files.push_back(ParseEcadFile(EcadFileText(element, 5, lines), element + "_STAID000005.txt"));
    }
    // Pointers are taken only once the vector is full, since a push_back that reallocates would
    // leave earlier ones dangling. The series stay owned by files.
    std::vector<const TEcadSeries*> all;
    for (const TEcadSeries& one : files)
        all.push_back(&one);
    const TStationRecord record = AssembleEcadStation(all, "in");
    EXPECT_EQ(record.Station, 5);
    EXPECT_EQ(record.Name, "TESTVILLE, FRANCE");
    // Days 1, 3 and 4 remain: the missing TG line removes the 2nd, while a missing SS or HU line
    // removes only that value from its day.
    ASSERT_EQ(record.Days.size(), 3u);
    EXPECT_EQ(record.Days[0].Day, 1);
    EXPECT_FALSE(record.Days[0].Has(TStationColumn::Ug));
    EXPECT_TRUE(record.Days[0].Has(TStationColumn::Sq));
    EXPECT_EQ(record.Days[1].Day, 3);
    EXPECT_FALSE(record.Days[1].Has(TStationColumn::Sq));
    EXPECT_EQ(record.Days[1].Value(TStationColumn::Ug), 86);
    EXPECT_EQ(record.Days[2].Day, 4);
    // The 4th is kept although its CC value is suspect. The day simply has no Ng.
    EXPECT_FALSE(record.Days[2].Has(TStationColumn::Ng)) << "a suspect cloud cover";
    EXPECT_EQ(record.Days[2].Value(TStationColumn::Rh), 158);

    // The higher index goes first, because erasing the front would move TG from 3 to 2. Both
    // indexes depend on the order of kEcadGoodValues.
    all.erase(all.begin() + 3); // TG
    all.erase(all.begin());     // DD
    try {
        // The missing elements are gathered into one message instead of stopping at the first, and
        // the station is refused as a whole.
        AssembleEcadStation(all, "in");
        ADD_FAILURE() << "accepted";
    } catch (const TStationFileError& error) {
        // Both sides are C strings here, so EXPECT_EQ would compare their addresses and not their
        // text.
        EXPECT_STREQ(error.what(), "« in » : station 5 (TESTVILLE, FRANCE) : il manque les éléments DD, TG (direction "
                                   "du vent, température moyenne) ; rien n'a été écrit");
    }
}

} // namespace
