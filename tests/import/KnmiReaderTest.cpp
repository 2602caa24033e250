// The reading of a KNMI daily station file: what is accepted, and every
// fault refused with one line naming the file, the line and the fault.

#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "import/KnmiReader.h"
#include "support/ReaderFaults.h"
#include "support/StationFixture.h"
#include "support/TempDir.h"
#include "support/Unprivileged.h"

namespace {

// What ParseKnmiFile raised, or "" when it accepted the text.
std::string Refusal(const std::string& text, int* line = nullptr) {
    // The parsed record is thrown away, since a caller wants the message alone. Another exception
    // type is not caught here and fails the test that called. An accepted text leaves *line as the
    // caller set it.
    try {
        ParseKnmiFile(text, "etmgeg_999.txt");
    } catch (const TStationFileError& error) {
        // The pointer is null by default, so a test that checks the message alone can leave the
        // argument out.
        if (line)
            *line = error.Line();
        return error.what();
    }
    return {};
}

constexpr std::string_view kShortColumns = "# STN,YYYYMMDD,DDVEC,   FG,   TG,   TN,   TX,   SQ,   RH,   NG,   UG\n";

TEST(KnmiReaderTest, RefusesEachFaultNamingItsLine) {
    const std::string day1 = StationLine(20250101);
    const TReaderFault cases[] = {
        {"empty_file", "", 0,
         "aucune ligne des colonnes « # STN,YYYYMMDD,… » : ce n'est pas un fichier journalier de "
         "station du KNMI"},
        {"data_without_column_line", "STN,YYYYMMDD,DDVEC\n  269,20250101,  225\n", 0,
         "aucune ligne des colonnes « # STN,YYYYMMDD,… » : ce n'est pas un fichier journalier de station du KNMI"},
        {"needed_column_absent", "# STN,YYYYMMDD,DDVEC,FG,TG,TN,TX,SQ,RH,UG\n", 1,
         "la colonne NG manque dans la ligne des colonnes"},
        {"needed_column_twice", "# STN,YYYYMMDD,DDVEC,FG,TG,TN,TX,SQ,RH,NG,UG,TG\n", 1,
         "la colonne TG est nommée deux fois dans la ligne des colonnes"},
        {"date_column_twice", "# STN,YYYYMMDD,DDVEC,FG,TG,TN,TX,SQ,RH,NG,UG, YYYYMMDD\n", 1,
         "la colonne YYYYMMDD est nommée deux fois dans la ligne des colonnes"},
        {"too_few_fields", StationFileText(day1 + "  269,20250102,  225,   30\r\n"), kFirstDataLine + 1,
         "4 champs au lieu de 12"},
        {"too_many_fields", StationFileText("  269,20250101," + std::string(kGoodValues) + ",  7\n"), kFirstDataLine,
         "13 champs au lieu de 12"},
        {"letters",
         StationFileText(StationLine(20250101, "  225,   30,   4a,   76,   51,   94,   -1,  158,    8,   86")),
         kFirstDataLine, "colonne FG : « 4a » n'est pas un nombre entier"},
        {"decimal",
         StationFileText(StationLine(20250101, "  225,   30,   42,  7.6,   51,   94,   -1,  158,    8,   86")),
         kFirstDataLine, "colonne TG : « 7.6 » n'est pas un nombre entier"},
        {"two_numbers",
         StationFileText(StationLine(20250101, "  225,   30,   42,   76,   51,   94,   -1,  158,  8 8,   86")),
         kFirstDataLine, "colonne NG : « 8 8 » n'est pas un nombre entier"},
        {"sign_alone",
         StationFileText(StationLine(20250101, "  225,    -,   42,   76,   51,   94,   -1,  158,    8,   86")),
         kFirstDataLine, "colonne FHVEC : « - » n'est pas un nombre entier"},
        {"beyond_32_bits",
         StationFileText(StationLine(20250101, "  225,   30,   42,   76,   51,   94,   -1, 99999999999,    8,   86")),
         kFirstDataLine, "colonne RH : « 99999999999 » est hors des limites d'un entier"},
        {"month_13", StationFileText(day1 + StationLine(20251301)), kFirstDataLine + 1, "date impossible « 20251301 »"},
        {"february_30", StationFileText(StationLine(20250230)), kFirstDataLine, "date impossible « 20250230 »"},
        {"february_29_of_2025", StationFileText(StationLine(20250229)), kFirstDataLine, "date impossible « 20250229 »"},
        {"year_beyond_9999", StationFileText(StationLine(2027250103)), kFirstDataLine,
         "date impossible « 2027250103 »"},
        {"day_0", StationFileText(StationLine(20250100)), kFirstDataLine, "date impossible « 20250100 »"},
        {"no_date", "# STN,YYYYMMDD,DDVEC,FG,TG,TN,TX,SQ,RH,NG,UG\n269,,1,2,3,4,5,6,7,8,9\n", 2,
         "la date (YYYYMMDD) manque"},
        {"duplicate_date", StationFileText(day1 + day1), kFirstDataLine + 1,
         "le 01/01/2025 ne vient pas après le 01/01/2025 de la ligne 6"},
        {"out_of_order", StationFileText(StationLine(20250103) + StationLine(20250102)), kFirstDataLine + 1,
         "le 02/01/2025 ne vient pas après le 03/01/2025 de la ligne 6"},
        {"two_stations", StationFileText(day1 + StationLine(20250102, kGoodValues, "278")), kFirstDataLine + 1,
         "station 278, alors que la ligne 6 est de la station 269 : un fichier ne doit tenir qu'une station"},
        {"no_station", StationFileText(StationLine(20250101, kGoodValues, "   ")), kFirstDataLine,
         "le numéro de station (STN) manque"},
        {"binary_bytes",
         StationFileText("  269,2025\x01\xff"
                         "0101," +
                         std::string(kGoodValues)),
         kFirstDataLine, "colonne YYYYMMDD : « 2025??0101 » n'est pas un nombre entier"},
    };
    for (const TReaderFault& c : cases) {
        SCOPED_TRACE(c.Name);
        int line = -1;
        const std::string message = Refusal(c.Text, &line);
        EXPECT_EQ(line, c.Line);
        const std::string where =
            c.Line > 0 ? "« etmgeg_999.txt », ligne " + std::to_string(c.Line) + " : " : "« etmgeg_999.txt » : ";
        EXPECT_EQ(message, where + c.Fault);
    }
}

TEST(KnmiReaderTest, AcceptsKnmisLayoutAndItsVariants) {
    // LF and CR LF mixed, a last line without a line end, blank and comment
    // lines among the data, signs, tabs, blank fields, 29 February of 2024.
    const std::string text =
        std::string(kShortColumns) + "\n# a comment\n" + "269,20240228,\t+90 ,12,-5,0,+7,-1,-1,9,100\r\n" + "\r\n" +
        "  269,20240229,    ,   ,   ,   ,   ,   ,   ,  ,   \n" + "269,20240301,360,0,0,0,0,0,0,0,0";
    // Counting the text's lines gives the numbers checked below: 1 the columns, 2 blank, 3 the
    // comment, 4 the first day, 5 blank, 6 the second day, 7 the third. Skipped lines still count,
    // so a message can be matched with what an editor shows.
    const TStationRecord record = ParseKnmiFile(text, "f");
    EXPECT_EQ(record.Station, 269);
    ASSERT_EQ(record.Days.size(), 3u);
    const TStationDay& first = record.Days[0];
    EXPECT_EQ(first.Year, 2024);
    EXPECT_EQ(first.Month, 2);
    EXPECT_EQ(first.Day, 28);
    EXPECT_EQ(first.Line, 4);
    // The field is a tab, "+90" and a space, so white space on both sides and a plus sign are
    // dropped before the number is read.
    EXPECT_EQ(first.Value(TStationColumn::Ddvec), 90);
    EXPECT_EQ(first.Value(TStationColumn::Tg), -5);
    EXPECT_EQ(first.Value(TStationColumn::Ug), 100);
    // Zero and -1 are measured values like the others: TN is 0 here, SQ and RH are -1, and Has
    // must still be true for them. A blank field is what makes a value absent.
    for (std::size_t k = 0; k < kStationColumnCount; ++k)
        EXPECT_TRUE(first.Has(static_cast<TStationColumn>(k)));
    EXPECT_EQ(record.Days[1].Day, 29);
    EXPECT_EQ(record.Days[1].Line, 6);
    // A day whose values are all blank stays in the record with its date and nothing measured.
    // Dropping it would turn a day without measurements into an absent day.
    EXPECT_EQ(record.Days[1].Measured, 0u);
    EXPECT_EQ(record.Days[2].Line, 7);
}

// KNMI's files of about 2014: an old legend, every data line ending with a
// comma. Read as the same file without the commas, through every reader
// (the general one, the line at a time, the template of a fixed width).
TEST(KnmiReaderTest, ATrailingCommaOnEveryLineIsAccepted) {
    const std::string legend = "# BRON: KONINKLIJK NEDERLANDS METEOROLOGISCH INSTITUUT (KNMI)\r\n"
                               "# STN         LON(east)   LAT(north)     ALT(m)  NAME\r\n"
                               "# 269:         5.526       52.458      -3.70  LELYSTAD\r\n"
                               "# YYYYMMDD = Datum (YYYY=jaar MM=maand DD=dag);\r\n\r\n";
    std::string lines;
    std::string withCommas;
    // Thirty-one lines of the same width in a row, so that a reader that works from a template has
    // many lines to apply it to.
    for (int day = 1; day <= 31; ++day) {
        std::string line = StationLine(20140100 + day);
        lines += line;
        // The position is just before the two characters of the line end. Day 7 gets a space and a
        // tab after its comma, which changes the width of the line and shows that a last field of
        // white space counts as empty too.
        line.insert(line.size() - 2, day == 7 ? ", \t" : ",");
        withCommas += line;
    }
    // The tab and the bare LF set this line apart from the 31 before it, so it cannot be read by
    // their exact shape.
    withCommas += "  269,20140201,  225,\t30 ,   42,   76,   51,   94,   -1,  158,    8,   86,\n"; // the general reader
    lines += "  269,20140201,  225,\t30 ,   42,   76,   51,   94,   -1,  158,    8,   86\n";
    const TStationRecord with = ParseKnmiFile(legend + std::string(kStationColumnLine) + "\r\n" + withCommas, "f");
    const TStationRecord without = ParseKnmiFile(StationFileText(lines), "f");
    ASSERT_EQ(with.Days.size(), 32u);
    ASSERT_EQ(without.Days.size(), 32u);
    // Line is left out of the comparison on purpose: the two files have headers of different
    // lengths, so the same day stands on different lines.
    for (std::size_t i = 0; i < with.Days.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(with.Days[i].Day, without.Days[i].Day);
        EXPECT_EQ(with.Days[i].Measured, without.Days[i].Measured);
        EXPECT_EQ(with.Days[i].Values, without.Days[i].Values);
    }
    // Anything in that last field, or a second one, is a field too many,
    // after lines that made the template.
    for (const std::string& end : {std::string(",1"), std::string(",,"), std::string(", 0")}) {
        SCOPED_TRACE(end);
        // 1 February follows 31 January, so the date is in order and the field count is the one
        // thing wrong with the line.
        std::string bad = StationLine(20140201);
        bad.insert(bad.size() - 2, end);
        // The text is cut before the 1 February line, which leaves 31 good lines, and the bad one
        // becomes the 32nd at kFirstDataLine + 31. Two commas after twelve values make 14 fields:
        // once a line is refused, the empty last field is counted as well.
        EXPECT_EQ(Refusal(StationFileText(withCommas.substr(0, withCommas.find("  269,20140201")) + bad)),
                  "« etmgeg_999.txt », ligne " + std::to_string(kFirstDataLine + 31) + " : " +
                      (end == ",," ? "14" : "13") + " champs au lieu de 12");
    }
}

TEST(KnmiReaderTest, NumbersUpToThe32BitEdge) {
    // Nine nines are the longest run of digits that fits whatever the digits are, while ten digits
    // may or may not fit. The ten digits of "+0000000001" have to give 1, so the length of a field
    // alone cannot decide that it is out of range.
    const std::string text = std::string(kShortColumns) +
                             "269,20240101,360,999999999,-999999999,2147483647,-2147483648,+0000000001,0,8,100\n";
    const TStationRecord record = ParseKnmiFile(text, "f");
    ASSERT_EQ(record.Days.size(), 1u);
    const TStationDay& day = record.Days[0];
    EXPECT_EQ(day.Value(TStationColumn::Fg), 999999999);
    EXPECT_EQ(day.Value(TStationColumn::Tg), -999999999);
    EXPECT_EQ(day.Value(TStationColumn::Tn), 2147483647);
    // The lower limit lies one further from zero than the upper one, so a reader that builds the
    // positive number first and then changes its sign would overflow here.
    EXPECT_EQ(day.Value(TStationColumn::Tx), -2147483648);
    EXPECT_EQ(day.Value(TStationColumn::Sq), 1);
    // One above the upper limit, in the fourth value field, which is TN in the short columns.
    EXPECT_EQ(Refusal(std::string(kShortColumns) + "269,20240101,360,1,1,2147483648,1,1,0,8,100\n"),
              "« etmgeg_999.txt », ligne 2 : colonne TN : « 2147483648 » est hors des limites d'un entier");
}

// What ReadKnmiFile raised, or "accepted".
std::string ReadRefusal(const std::string& path) {
    // Unlike Refusal, this goes through the file system, so the message carries the path as it was
    // given and not a label chosen by the test.
    try {
        ReadKnmiFile(path);
    } catch (const TStationFileError& error) {
        return error.what();
    }
    return "accepted";
}

TEST(KnmiReaderTest, AFileThatCannotBeReadGivesTheSystemsReason) {
    TTempDir dir;
    // The path lies in a new temporary folder and nothing is written to it, so the file is sure to
    // be absent.
    const std::string missing = (dir.Path() / "etmgeg_absent.txt").string();
    EXPECT_EQ(ReadRefusal(missing), "« " + missing + " » : lecture impossible (fichier ou dossier introuvable)");
    // Some systems let a folder be opened and fail only at the first read, so the reader needs to
    // give this reason for itself.
    EXPECT_EQ(ReadRefusal(dir.Path().string()),
              "« " + dir.Path().string() + " » : lecture impossible (c'est un dossier)");
    // A file that reads well, in the same folder, shows that the refusals above come from the
    // paths and not from the folder.
    const std::string good = dir.Write("etmgeg_good.txt", StationFileText(StationLine(20250101))).string();
    EXPECT_EQ(ReadRefusal(good), "accepted");
}

TEST(KnmiReaderTest, AFileWithoutReadPermission) {
    TTempDir dir;
    const std::string locked = dir.Write("etmgeg_locked.txt", StationFileText(StationLine(20250101))).string();
    ::chmod(locked.c_str(), 0);
    // The superuser can open a file of mode 0, and the refusal would then not happen for a test
    // run as root. The read therefore goes through RunUnprivileged.
    RunUnprivileged(dir.Path(), [&] {
        EXPECT_EQ(ReadRefusal(locked), "« " + locked + " » : lecture impossible (permission refusée)");
    });
}

} // namespace
