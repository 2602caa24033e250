/*
 * Checks the text that one press of the next button produces. Each test fills slots of the month
 * table, sets the cursor and calls FormatNextRecord, which returns an optional record line and a
 * choices line and moves the cursor on. The cursor is state carried between calls: the slot it
 * names is the one shown, whatever day number that slot holds.
 */
#include <string>

#include <gtest/gtest.h>

#include "data/ProgramState.h"
#include "view/RecordViewer.h"

namespace {

// Slot `slot` as "1 12 80 5 12.5 18.0 7.5 so fa pn 0.0 2.5" leaves it.
void SetExampleRecord(TMonthTable& table, int slot) {
    table.Day[slot] = 1;
    table.Aux1[slot] = 12;
    table.Aux2[slot] = 80;
    table.Aux3[slot] = 5;
    table.Aux4[slot] = 12.5;
    table.TempMax[slot] = 18.0;
    table.TempMin[slot] = 7.5;
    table.DirText[slot].Assign("so");
    table.SpeedText[slot].Assign("fa");
    table.SkyText[slot].Assign("pn");
    table.DirCode[slot] = 1;
    table.SpeedCode[slot] = 1;
    table.SkyCode[slot] = 2;
    // Rain takes the last field of the example line; the 0.0 before it is not set in the table.
    table.Rain[slot] = 2.5;
}

TEST(RecordViewerTest, ShowsEveryColumnAndTheChoicesSkyFirst) {
    TProgramState state;
    SetExampleRecord(state.MonthTable, 1);
    state.RecordCursor = 1;
    state.YesterdaySky = 3;       // "Nuageux, couvert"
    state.YesterdayDirection = 4; // "nord"
    state.YesterdaySpeed = 1;     // "Faible"

    const TRecordLines lines = FormatNextRecord(state, ",");
    ASSERT_TRUE(lines.Record.has_value());
    // Eleven columns joined by colons, each text code directly after its number, as in "1so". A
    // whole number loses its decimals, so 18.0 reads "18", and the separator passed in replaces
    // the point.
    EXPECT_EQ(*lines.Record, "1:12:80:5:12,5:18:7,5:1so:1fa:2pn:2,5");
    EXPECT_EQ(lines.Choices, "3;4;1");
    EXPECT_EQ(state.RecordCursor, 2);

    // The first call moved the cursor to 2, so it is set back to show the same slot with another
    // separator.
    state.RecordCursor = 1;
    EXPECT_EQ(*FormatNextRecord(state, ".").Record, "1:12:80:5:12.5:18:7.5:1so:1fa:2pn:2.5");
}

TEST(RecordViewerTest, NegativeNumbersAndCodesAsRead) {
    TProgramState state;
    TMonthTable& table = state.MonthTable;
    table.Day[7] = -3;
    // Written as a subtraction because 2147483648 does not fit an int, and the minus sign would
    // apply only after the literal is read.
    table.Aux1[7] = -2147483647 - 1;
    table.Aux2[7] = 2147483647;
    table.Aux3[7] = 0;
    table.Aux4[7] = -0.25;
    table.TempMax[7] = -1.5;
    table.TempMin[7] = -12.0;
    table.DirText[7].Assign("SO"); // capitals are not recognised: code 1
    table.DirCode[7] = 1;
    table.SpeedText[7].Assign("f"); // a short code
    table.SpeedCode[7] = 1;
    table.SkyText[7].Assign(""); // nothing left on the line
    table.SkyCode[7] = 1;
    // Small enough to be written with an exponent; the separator is used there too, giving
    // "1,5E-5".
    table.Rain[7] = 0.000015;
    state.RecordCursor = 7;

    EXPECT_EQ(*FormatNextRecord(state, ",").Record, "-3:-2147483648:2147483647:0:-0,25:-1,5:-12:1SO:1f:1:1,5E-5");
}

TEST(RecordViewerTest, HighBytesOfACodeAreWesternText) {
    TProgramState state;
    state.MonthTable.DirText[1].Assign("\xE9\x80"); // é and the euro sign in the 8-bit page
    state.MonthTable.DirCode[1] = 1;
    state.MonthTable.SpeedText[1].Assign("\x81z"); // unassigned in the page: kept as its control character
    state.MonthTable.SpeedCode[1] = 1;
    state.RecordCursor = 1;

    // The codes come out as UTF-8: byte E9 becomes C3 A9, byte 80 becomes E2 82 AC, and byte 81
    // becomes C2 81. The sky has neither code nor text, so its column is a bare 0.
    EXPECT_EQ(*FormatNextRecord(state, ",").Record, "0:0:0:0:0:0:0:1\xC3\xA9\xE2\x82\xAC:1\xC2\x81z:0:0");
}

TEST(RecordViewerTest, WalksTheSlotsInOrderWhateverTheirDayNumbers) {
    TProgramState state;
    // A repeated day and then a smaller one: a walk that sorted by day, or looked slots up by it,
    // would not give 9, 9, 4.
    state.MonthTable.Day[1] = 9;
    state.MonthTable.Day[2] = 9;
    state.MonthTable.Day[3] = 4;
    state.RecordCursor = 1;
    EXPECT_EQ(FormatNextRecord(state, ",").Record->substr(0, 2), "9:");
    EXPECT_EQ(FormatNextRecord(state, ",").Record->substr(0, 2), "9:");
    EXPECT_EQ(FormatNextRecord(state, ",").Record->substr(0, 2), "4:");
    EXPECT_EQ(state.RecordCursor, 4);
}

TEST(RecordViewerTest, ACursorThatNamesNoSlotShowsOnlyTheChoices) {
    struct TCase {
        const char* Name;
        int Cursor;
        bool HasRecord;
    };
    // Slots run from 1 to 31. Outside that range the record is absent, but the choices are still
    // written and the cursor still advances by one.
    const TCase cases[] = {
        {"before any load", 0, false},       {"first slot", 1, true},     {"last slot", 31, true},
        {"after the 31st press", 32, false}, {"long after", 1000, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TProgramState state;
        state.RecordCursor = c.Cursor;
        state.YesterdayDirection = 8;
        const TRecordLines lines = FormatNextRecord(state, ",");
        EXPECT_EQ(lines.Record.has_value(), c.HasRecord);
        EXPECT_EQ(lines.Choices, "0;8;0");
        EXPECT_EQ(state.RecordCursor, c.Cursor + 1);
    }
}

TEST(RecordViewerTest, TheCursorStopsAtItsLargestValue) {
    TProgramState state;
    // One more step would overflow a signed int, which is undefined behaviour, so the cursor has
    // to stay where it is.
    state.RecordCursor = 2147483647;
    EXPECT_FALSE(FormatNextRecord(state, ",").Record.has_value());
    EXPECT_EQ(state.RecordCursor, 2147483647);
}

} // namespace
