/*
 * Checks the lookups between short file codes, numbers and French texts, then the empty program
 * state and the wording of errors. Table numbers start at 1, and a lookup that finds nothing
 * answers with an empty optional or an empty text, so callers must test for it. The slot arrays of
 * the state behave differently: an index outside their range throws. The error tests follow a
 * message from its code to the text shown in a box, where a final period may be added.
 */
#include <string_view>

#include <gtest/gtest.h>

#include "data/CodeTables.h"
#include "data/Errors.h"
#include "data/ProgramState.h"

namespace {

TEST(CodeTablesTest, FileCodesMatchExactlyAndCaseSensitively) {
    EXPECT_EQ(NumberFromFileCode<TWindDirection>("so"), 1);
    EXPECT_EQ(NumberFromFileCode<TWindDirection>("ss"), 8);
    EXPECT_EQ(NumberFromFileCode<TSkyState>("so"), 1); // the same code, its own table
    EXPECT_EQ(NumberFromFileCode<TSkyState>("tc"), 4);
    EXPECT_EQ(NumberFromFileCode<TWindSpeed>("mo"), 2);
    // None of these is brought closer to a known code: "SO" is not lowered, "so " is not trimmed,
    // and "s" is not taken as the start of "so" or "ss".
    for (const std::string_view unknown : {"SO", "So", "s", "", "so ", "xx", "pn"}) {
        SCOPED_TRACE(unknown);
        EXPECT_FALSE(NumberFromFileCode<TWindDirection>(unknown).has_value());
    }
}

TEST(CodeTablesTest, NumbersOutsideATableHaveEmptyTexts) {
    EXPECT_EQ(ReportText<TWindDirection>(4), "nord");
    EXPECT_EQ(ReportText<TWindSpeed>(3), "assez fort");
    EXPECT_EQ(MenuCaption<TWindSpeed>(2), "Modéré");
    EXPECT_EQ(ReportText<TSkyState>(4), "très couvert, orageux, tempêtes, etc ...");
    EXPECT_EQ(MenuCaption<TSkyState>(4), "Très couvert, orageux,tempêtes,etc");
    // The sky table ends at 4, so 5 is the first number past it, though 5 is still inside the
    // range of the wind directions, which reach 8.
    for (const int number : {0, -1, 9, 5}) {
        SCOPED_TRACE(number);
        EXPECT_EQ(ReportText<TSkyState>(number), "");
    }
    EXPECT_EQ(ReportText<TWindDirection>(0), "");
    EXPECT_EQ(ReportText<TWindDirection>(9), "");
    EXPECT_EQ(MonthFileName(0), "");
    EXPECT_EQ(MonthFileName(13), "");
}

TEST(CodeTablesTest, MonthsAndColours) {
    EXPECT_EQ(MonthFileName(2), "fevrier.dbf");
    EXPECT_EQ(MonthMenuCaption(2), "février");
    EXPECT_EQ(MonthFileName(8), "aout.dbf");
    EXPECT_EQ(MonthMenuCaption(8), "août");
    EXPECT_EQ(MonthFileName(12), "decembre.dbf");
    // The colours are read from index 0, while number 0 has no text in the sky table: a code
    // cannot be assumed to be the index of its colour.
    EXPECT_EQ(TSkyState::ChartColours[0], (TRgb{255, 255, 0}));
    EXPECT_EQ(TSkyState::ChartColours[1], (TRgb{128, 128, 255}));
    EXPECT_EQ(TSkyState::ChartColours[3], (TRgb{0, 0, 0}));
}

TEST(ProgramStateTest, StartsEmptyAndGuardsItsSlots) {
    TProgramState state;
    // Slots are counted from 1. A day of 0 with empty texts is what an unfilled slot looks like.
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        EXPECT_EQ(state.MonthTable.Day[slot], 0);
        EXPECT_EQ(state.MonthTable.DirCode[slot], 0);
        EXPECT_EQ(state.MonthTable.SkyText[slot].View(), "");
    }
    EXPECT_EQ(state.CurrentMonth, 0);
    EXPECT_EQ(state.RecordCursor, 0);
    // 0 and 32 lie just outside the days 1 to 31; both must throw rather than reach neighbouring
    // memory.
    EXPECT_THROW(state.MonthTable.Day[0], std::out_of_range);
    EXPECT_THROW(state.MonthTable.Rain[32], std::out_of_range);
}

TEST(ErrorsTest, MessagesAndTheClosingPeriod) {
    EXPECT_STREQ(TInOutError(2).what(), "Impossible de trouver le fichier spécifié");
    EXPECT_STREQ(TInOutError(4).what(), "Trop de fichiers ouverts");
    EXPECT_STREQ(TInOutError(5).what(), "Accès au fichier refusé");
    EXPECT_STREQ(TInOutError(106).what(), "Saisie numérique incorrecte");
    // 102 has no sentence of its own here: the message falls back to "Erreur E/S " and the number.
    EXPECT_STREQ(TInOutError(102).what(), "Erreur E/S 102");
    EXPECT_EQ(TInOutError(32).Code(), 32);
    EXPECT_STREQ(TFloatError(TFloatError::TKind::Overflow).what(), "Débordement de virgule flottante");

    EXPECT_EQ(ErrorBoxText("Erreur E/S 102"), "Erreur E/S 102.");
    // The last byte of "é" is above 127. Compared as a signed char it would be negative, hence
    // below ".", and the period would be lost.
    EXPECT_EQ(ErrorBoxText("Accès au fichier refusé"), "Accès au fichier refusé.");
    EXPECT_EQ(ErrorBoxText("fin."), "fin.");
    EXPECT_EQ(ErrorBoxText("tiret-"), "tiret-"); // "-" is 45, below "."
    // "/" is 47, one above "." (46), so it gets the period; "." itself does not, which keeps
    // "fin." from ending in two.
    EXPECT_EQ(ErrorBoxText("barre/"), "barre/.");
    // An empty text has no last character to look at and stays empty.
    EXPECT_EQ(ErrorBoxText(""), "");
}

} // namespace
