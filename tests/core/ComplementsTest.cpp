/*
 * Takes daily pressures through a full round: days to CSV text, text to a file in a temporary
 * folder, file back to days. A day may lack its pressure, and a missing file simply means no days.
 * A file that is present but malformed is refused with an error naming the file and, where there
 * is one, the line.
 */
#include "data/Complements.h"

#include <gtest/gtest.h>

#include "data/Errors.h"
#include "support/TempDir.h"

namespace {

TEST(Complements, WrittenAndReadBack) {
    // The days cross a leap day and include one without pressure, which must keep its row.
    const std::vector<TComplementDay> days{{2024, 2, 28, 1013.2}, {2024, 2, 29, std::nullopt}, {2024, 3, 1, 987.0}};
    const std::string text = ComplementsText(days);
    // A missing pressure leaves the comma with nothing after it, and 987 is written "987.0": one
    // decimal in every row.
    EXPECT_EQ(text, "date,pression\n2024-02-28,1013.2\n2024-02-29,\n2024-03-01,987.0\n");
    TTempDir dir;
    dir.Write("complements.csv", text);
    const std::vector<TComplementDay> back = ReadComplements(dir.Path());
    // Stops the test here if the sizes differ, since the loop below indexes both vectors with the
    // same i.
    ASSERT_EQ(back.size(), days.size());
    for (std::size_t i = 0; i < days.size(); ++i) {
        EXPECT_EQ(back[i].Day, days[i].Day);
        // Exact equality holds because these values have one decimal, which is all the text keeps.
        EXPECT_EQ(back[i].Pressure, days[i].Pressure);
    }
}

TEST(Complements, AbsentFileIsNoDays) {
    TTempDir dir;
    EXPECT_TRUE(ReadComplements(dir.Path()).empty());
}

TEST(Complements, MalformedFileNamesItsLine) {
    struct TCase {
        const char* Name;
        const char* Text;
        const char* Message; // the end of the message
    };
    // A decimal comma turns "1013,2" into two fields, three in the row with the date, so the fault
    // reported is the field count and not the number.
    const TCase cases[] = {
        {"no header", "", "est vide : l'en-tête « date,pression » est attendu"},
        {"wrong header", "date,pressure\n", "ligne 1 : l'en-tête « date,pression » est attendu"},
        {"impossible date", "date,pression\n2023-02-29,1000.0\n", "ligne 2 : date « 2023-02-29 » incorrecte"},
        {"comma as decimal", "date,pression\n2024-01-01,1013,2\n", "ligne 2 : deux champs"},
        {"two decimals", "date,pression\n2024-01-01,1013.25\n", "ligne 2 : pression « 1013.25 » incorrecte"},
        {"dates going back", "date,pression\n2024-01-02,1.0\n2024-01-01,1.0\n", "ligne 3 : le 2024-01-01 ne suit"},
        {"no final line feed", "date,pression\n2024-01-01,1000.0", "ligne 2 : la dernière ligne ne finit"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        try {
            ParseComplements(c.Text, "a/complements.csv");
            ADD_FAILURE() << "no error";
        } catch (const TProgramError& error) {
            const std::string message = error.what();
            // Searching backwards from position 0 can match only at the start: the message must
            // begin with the file's name.
            EXPECT_EQ(message.rfind("« a/complements.csv »", 0), 0u) << message;
            EXPECT_NE(message.find(c.Message), std::string::npos) << message;
        }
    }
}

} // namespace
