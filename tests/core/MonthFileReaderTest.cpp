/*
 * Checks how the bytes of a month file become slots of the month table, with byte sources in
 * memory in place of files. The main table pairs whole inputs with the error and the slots they
 * must give, and starts from a full table so that leftovers show. Two smaller tables put single
 * integer and real tokens into an otherwise good line. The last tests use very long sources, to
 * see how far the reader goes, and a source that hands out one byte at a time.
 */
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/Errors.h"
#include "data/MonthFileLoader.h"
#include "data/ProgramState.h"
#include "support/MonthFiles.h"

namespace {

// One slot's columns, in the order of the fields of a line.
struct TRecord {
    // A line holds one more real, between the sky text and the rain, which is read and dropped and
    // so has no member here. The three codes are not in the line; the reader derives them from the
    // texts.
    std::int32_t Day, Aux1, Aux2, Aux3;
    double Aux4, TempMax, TempMin;
    std::string_view Dir, Speed, Sky;
    double Rain;
    std::int32_t DirCode, SpeedCode, SkyCode;
};

const std::string kLine = "1 12 80 5 12.5 18.0 7.5 so fa pn 0.0 2.5";
// Of the last two numbers of kLine, 0.0 is the dropped one and 2.5 the rain. The texts "so", "fa"
// and "pn" give the codes 1, 1 and 2.
const TRecord kExample{1, 12, 80, 5, 12.5, 18.0, 7.5, "so", "fa", "pn", 2.5, 1, 1, 2};
const std::string kLine2 = "2 13 81 6 -1.5 9.25 -3 nn mo co 1.0 0";
// Differs from kExample in every text and number, so a mix-up of two records shows. The dropped
// real is 1.0 and the rain 0, so storing the wrong one would show as well.
const TRecord kExample2{2, 13, 81, 6, -1.5, 9.25, -3.0, "nn", "mo", "co", 0.0, 4, 2, 3};

void ExpectSlot(const TMonthTable& table, int slot, const TRecord& r) {
    SCOPED_TRACE("slot " + std::to_string(slot));
    EXPECT_EQ(table.Day[slot], r.Day);
    EXPECT_EQ(table.Aux1[slot], r.Aux1);
    EXPECT_EQ(table.Aux2[slot], r.Aux2);
    EXPECT_EQ(table.Aux3[slot], r.Aux3);
    EXPECT_EQ(table.Aux4[slot], r.Aux4);
    EXPECT_EQ(table.TempMax[slot], r.TempMax);
    EXPECT_EQ(table.TempMin[slot], r.TempMin);
    EXPECT_EQ(table.DirText[slot].View(), r.Dir);
    EXPECT_EQ(table.SpeedText[slot].View(), r.Speed);
    EXPECT_EQ(table.SkyText[slot].View(), r.Sky);
    EXPECT_EQ(table.Rain[slot], r.Rain);
    EXPECT_EQ(table.DirCode[slot], r.DirCode);
    EXPECT_EQ(table.SpeedCode[slot], r.SpeedCode);
    EXPECT_EQ(table.SkyCode[slot], r.SkyCode);
}

// A slot that holds no record: its number as Day, everything else 0 or empty.
void ExpectEmptyFrom(const TMonthTable& table, int firstSlot) {
    for (int slot = firstSlot; slot <= kSlotCount; ++slot)
        ExpectSlot(table, slot, {slot, 0, 0, 0, 0.0, 0.0, 0.0, "", "", "", 0.0, 0, 0, 0});
}

// A state whose every slot holds a record, so that a read must empty it.
TProgramState FilledState() {
    TProgramState state;
    std::string month;
    // None of the expected records uses these numbers or texts, so a slot that was not emptied
    // cannot pass by chance.
    for (int day = 1; day <= kSlotCount; ++day)
        month += "99 9 9 9 9.5 9.5 9.5 ss tf tc 9 9\n";
    TMemoryByteSource source(month);
    ReadMonthRecords(state, source);
    return state;
}

std::vector<TRecord> Repeat(const TRecord& record, int count) {
    return std::vector<TRecord>(count, record);
}

// Records lists the slots from 1 on. When Error is set, its last entry is the slot the failing
// record left partly filled.
struct TReadCase {
    const char* Name;
    std::string Bytes;
    int Error; // 0, or the code raised
    std::vector<TRecord> Records;
};

// Shown by name in test listings, not as raw bytes.
void PrintTo(const TReadCase& c, std::ostream* out) {
    *out << c.Name;
}

// A bad number raises its error only after the rest of its group is stored. The groups seen here
// are Day with Aux1, Aux2 with Aux3, Aux4 alone, TempMax with TempMin, and the dropped real with
// Rain. The codes come last, so a failing record keeps codes of 0. A record cut short by the end
// of the file is no error: its missing numbers read as 0, its missing texts are empty, and each
// code falls back to 1, as it does for a text that is not recognised.
const TReadCase kReadCases[] = {
    {"worked_example", kLine + "\n", 0, {kExample}},
    {"cr_lf", kLine + "\r\n" + kLine2 + "\r\n", 0, {kExample, kExample2}},
    {"no_final_line_end", kLine, 0, {kExample}},
    {"blank_lines_between", "\n\n" + kLine + "\n\n  \t\n\r\n" + kLine2 + "\n", 0, {kExample, kExample2}},
    {"over_several_lines",
     "1 12\n80\r\n5 12.5\n\n18.0 7.5 so fa pn\n0.0\n2.5 rest of the line\n" + kLine2,
     0,
     {kExample, kExample2}},
    {"tabs_and_control_bytes",
     "1\t12\x01"
     "80\x1f"
     "5\x0b"
     "12.5 18.0\f7.5\tso\tfa\tpn\t0.0\x02"
     "2.5\n",
     0,
     {kExample}},
    {"capital_codes",
     "2 13 81 6 -1.5 9.25 -3 NN MO CO 1.0 0\n",
     0,
     {{2, 13, 81, 6, -1.5, 9.25, -3.0, "NN", "MO", "CO", 0.0, 1, 1, 1}}},
    // "m" takes the blank after it; the separator then eats the "c" of "co".
    {"one_letter_code_shifts",
     "2 13 81 6 -1.5 9.25 -3 nn m co 1.0 0\n",
     0,
     {{2, 13, 81, 6, -1.5, 9.25, -3.0, "nn", "m ", "o ", 0.0, 4, 1, 1}}},
    // Not followed by LF, a CR is a byte of the code and does not end the
    // line, so the rest of the line swallows the second record.
    {"lone_cr_is_ordinary",
     "1 12 80 5 12.5 18.0 7.5 s\r fa pn 0.0 2.5\r" + kLine2 + "\n",
     0,
     {{1, 12, 80, 5, 12.5, 18.0, 7.5, "s\r", "fa", "pn", 2.5, 1, 1, 2}}},
    {"text_stops_before_cr_lf",
     "1 12 80 5 12.5 18.0 7.5 so f\r\n",
     0,
     {{1, 12, 80, 5, 12.5, 18.0, 7.5, "so", "f", "", 0.0, 1, 1, 1}}},
    {"record_cut_by_end_of_file", "1 12 80", 0, {{1, 12, 80, 0, 0.0, 0.0, 0.0, "", "", "", 0.0, 1, 1, 1}}},
    {"empty_file", "", 0, {}},
    {"only_blanks", " \n\t\r\n\x01", 0, {}},
    {"trailing_blank_lines", kLine + "\n\n \t \r\n\n   ", 0, {kExample}},
    {"byte_26_between_records", kLine + "\n\x1a" + kLine2 + "\n", 0, {kExample}},
    {"byte_26_after_blanks", kLine + "\n  \n\x1a\n" + kLine2, 0, {kExample}},
    // The numbers stop at the byte 26 and read 0; the separator takes it,
    // and the texts read on past it.
    {"byte_26_inside_a_record", "1 2 3\x1a 4 5\n", 0, {{1, 2, 3, 0, 0.0, 0.0, 0.0, " 4", "5", "", 0.0, 1, 1, 1}}},
    {"bad_day_still_stores_aux1",
     "d1 12 80 5 12.5 18.0 7.5 so fa pn 0.0 2.5\n" + kLine2,
     kErrorInvalidNumber,
     {{0, 12, 0, 0, 0.0, 0.0, 0.0, "", "", "", 0.0, 0, 0, 0}}},
    {"byte_order_mark",
     "\xEF\xBB\xBF" + kLine + "\n",
     kErrorInvalidNumber,
     {{0, 12, 0, 0, 0.0, 0.0, 0.0, "", "", "", 0.0, 0, 0, 0}}},
    {"decimal_comma_stops_later_records",
     kLine + "\n2 13 81 6 -1,5 9.25 -3 nn mo co 1.0 0\n" + kLine2,
     kErrorInvalidNumber,
     {kExample, {2, 13, 81, 6, 0.0, 0.0, 0.0, "", "", "", 0.0, 0, 0, 0}}},
    {"bad_aux2_still_stores_aux3",
     "1 12 x 5 12.5 18.0 7.5 so fa pn 0.0 2.5\n",
     kErrorInvalidNumber,
     {{1, 12, 0, 5, 0.0, 0.0, 0.0, "", "", "", 0.0, 0, 0, 0}}},
    {"bad_temp_max_still_stores_temp_min",
     "1 12 80 5 12.5 18,0 7.5 so fa pn 0.0 2.5\n",
     kErrorInvalidNumber,
     {{1, 12, 80, 5, 12.5, 0.0, 7.5, "", "", "", 0.0, 0, 0, 0}}},
    {"bad_discarded_real_stores_rain_not_codes",
     "1 12 80 5 12.5 18.0 7.5 so fa pn 0,0 2.5\n",
     kErrorInvalidNumber,
     {{1, 12, 80, 5, 12.5, 18.0, 7.5, "so", "fa", "pn", 2.5, 0, 0, 0}}},
    // 33 bytes: the first 32 are one token, the 33rd the next.
    {"integer_cut_at_32",
     std::string(32, '0') + "7 80 5 12.5 18.0 7.5 so fa pn 0.0 2.5\n",
     0,
     {{0, 7, 80, 5, 12.5, 18.0, 7.5, "so", "fa", "pn", 2.5, 1, 1, 2}}},
    {"integer_of_32", std::string(31, '0') + kLine + "\n", 0, {kExample}},
    {"real_cut_at_64",
     "1 12 80 5 " + std::string(64, '0') + "18 7.5 so fa pn 0.0 2.5\n",
     0,
     {{1, 12, 80, 5, 0.0, 18.0, 7.5, "so", "fa", "pn", 2.5, 1, 1, 2}}},
    {"real_of_64", "1 12 80 5 " + std::string(60, '0') + "12.5 18.0 7.5 so fa pn 0.0 2.5\n", 0, {kExample}},
    {"more_than_31_records",
     [] {
         std::string month;
         for (int day = 1; day <= kSlotCount; ++day)
             month += kLine + "\n";
         // This line would fail as a day number if the reader tried a 32nd record.
         return month + "not read, so no error\n";
     }(),
     0, Repeat(kExample, kSlotCount)},
};

class ReadMonthRecordsTest : public testing::TestWithParam<TReadCase> {};

TEST_P(ReadMonthRecordsTest, StoresTheRecords) {
    const TReadCase& c = GetParam();
    TProgramState state = FilledState();
    // The slots are compared after an error too, since what a failing record leaves behind is part
    // of the expected result.
    EXPECT_EQ(ReadErrorCode(state, c.Bytes), c.Error);
    int slot = 1;
    for (const TRecord& record : c.Records)
        ExpectSlot(state.MonthTable, slot++, record);
    // Whatever follows the listed records must be empty, although FilledState had put a record in
    // every slot.
    ExpectEmptyFrom(state.MonthTable, slot);
}

// GoogleTest builds the test names from Name, so the names must be unique and consist of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ReadMonthRecordsTest, testing::ValuesIn(kReadCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.Name); });

// Integer tokens, read as the day number.
struct TIntegerCase {
    const char* Token;
    std::optional<std::int32_t> Value; // nullopt: error 106
};

// Decimal tokens must fit in 32 signed bits, while hexadecimal ones, after $, x or 0x, give the
// 32-bit pattern: $FFFFFFFF is -1, and its negation is 1. At most eight hexadecimal digits are
// taken, so $000000001 fails although its value is 1, whereas leading zeros do no harm to a
// decimal number.
const TIntegerCase kIntegerCases[] = {
    {"0", 0},
    {"+12", 12},
    {"-7", -7},
    {"2147483647", 2147483647},
    {"-2147483648", std::numeric_limits<std::int32_t>::min()},
    {"2147483648", std::nullopt},
    {"-2147483649", std::nullopt},
    {"99999999999999999999", std::nullopt},
    {"0000000000000000000000000000042", 42},
    {"$1F", 31},
    {"x1f", 31},
    {"X1F", 31},
    {"0x7fffffff", 2147483647},
    {"0XaB", 171},
    {"$FFFFFFFF", -1},
    {"$80000000", std::numeric_limits<std::int32_t>::min()},
    {"$00000001", 1},
    {"-$1", -1},
    {"-$FFFFFFFF", 1},
    {"-$80000000", std::numeric_limits<std::int32_t>::min()},
    {"$000000001", std::nullopt},
    {"$100000000", std::nullopt},
    {"$", std::nullopt},
    {"0x", std::nullopt},
    {"$G", std::nullopt},
    {"00x10", std::nullopt},
    {"%101", std::nullopt},
    {"&17", std::nullopt},
    {"-", std::nullopt},
    {"+", std::nullopt},
    {"--1", std::nullopt},
    {"1e3", std::nullopt},
    {"12.0", std::nullopt},
    {"\xEF\xBC\x91", std::nullopt}, // a full-width digit one
};

TEST(ReadMonthRecordsTest, IntegerTokens) {
    for (const TIntegerCase& c : kIntegerCases) {
        SCOPED_TRACE(c.Token);
        TProgramState state;
        // The rest of the line is valid, so an error can come from the token alone.
        const int error = ReadErrorCode(state, std::string(c.Token) + " 0 0 0 0 0 0 so fa pn 0 0\n");
        EXPECT_EQ(error, c.Value ? 0 : kErrorInvalidNumber);
        // A refused token leaves 0 in Day, not the slot number that an empty slot has.
        EXPECT_EQ(state.MonthTable.Day[1], c.Value.value_or(0));
    }
}

// Real tokens, read as Aux4.
struct TRealCase {
    const char* Token;
    std::optional<double> Value; // nullopt: error 106
};

// A number needs digits on both sides of its point and after its e. Too large a value is an error,
// but too small a one becomes zero and keeps its sign. Near the smallest subnormal, about
// 4.94e-324, the nearest double wins: 2.5e-324 is just over half of it and rounds up, while 2e-324
// rounds to 0.
const TRealCase kRealCases[] = {
    {"12.5", 12.5},
    {"-7", -7.0},
    {"+3.25", 3.25},
    {"1E3", 1000.0},
    {"1e-3", 0.001},
    {"2.5E+2", 250.0},
    {"0.1", 0.1},
    {"9007199254740993", 9007199254740992.0}, // a tie, rounded to even
    {"1.7976931348623157e308", std::numeric_limits<double>::max()},
    {"4.9e-324", std::numeric_limits<double>::denorm_min()},
    {"2.5e-324", std::numeric_limits<double>::denorm_min()},
    {"2e-324", 0.0},
    {"1e-400", 0.0},
    {"-1e-99999999999999999999", -0.0},
    {"0e99999999999999999999", 0.0},
    {"1e309", std::nullopt},
    {"-1.7976931348623159e308", std::nullopt},
    {"1e99999999999999999999", std::nullopt},
    {".5", std::nullopt},
    {"5.", std::nullopt},
    {"1e", std::nullopt},
    {"1e+", std::nullopt},
    {"1.5.2", std::nullopt},
    {"12,5", std::nullopt},
    {"Inf", std::nullopt},
    {"inf", std::nullopt},
    {"NaN", std::nullopt},
    {"0x1p3", std::nullopt},
    {"$10", std::nullopt},
    {"1d3", std::nullopt},
};

TEST(ReadMonthRecordsTest, RealTokens) {
    for (const TRealCase& c : kRealCases) {
        SCOPED_TRACE(c.Token);
        TProgramState state;
        const int error = ReadErrorCode(state, "1 2 3 4 " + std::string(c.Token) + " 0 0 so fa pn 0 0\n");
        EXPECT_EQ(error, c.Value ? 0 : kErrorInvalidNumber);
        const double value = state.MonthTable.Aux4[1];
        const double expected = c.Value.value_or(0.0);
        EXPECT_EQ(value, expected);
        // Since -0.0 == 0.0, the comparison above cannot tell the two zeros apart; the sign bit
        // can, as "-1e-99999999999999999999" needs.
        EXPECT_EQ(std::signbit(value), std::signbit(expected));
    }
}

// Serves `total` bytes repeating `pattern`, without ever holding them.
class TRepeatingSource final : public TByteSource {
public:
    TRepeatingSource(std::string pattern, std::size_t total) : Pattern(std::move(pattern)), Total(total) {}

    // Returns fewer bytes than asked for at the end, and 0 once Total bytes are served. The
    // position in the pattern follows from Served, so the pattern runs on unbroken from one call
    // to the next. Pattern must not be empty, because its size is the divisor.
    std::size_t Read(char* buffer, std::size_t capacity) override {
        std::size_t count = 0;
        while (count < capacity && Served < Total)
            buffer[count++] = Pattern[Served++ % Pattern.size()];
        return count;
    }

    // Public so that a test can see how much was fetched. It counts the bytes handed to the
    // reader's buffer, including those the reader has not used yet.
    std::size_t Served = 0;

private:
    std::string Pattern;
    std::size_t Total;
};

TEST(ReadMonthRecordsTest, StopsAfter31RecordsWithoutReadingTheRest) {
    // With its line end kLine is 41 bytes long, so the source offers 8,200,000 bytes, of which 31
    // records need 1,271.
    TRepeatingSource source(kLine + "\n", 200000 * (kLine.size() + 1));
    TProgramState state;
    ReadMonthRecords(state, source);
    ExpectSlot(state.MonthTable, kSlotCount, kExample);
    // The limit of 1 MiB leaves the reader free to fetch ahead in large blocks, yet is far below
    // what the source offers.
    EXPECT_LT(source.Served, std::size_t{1} << 20);
}

TEST(ReadMonthRecordsTest, ManyMegabytesOfBlanksHoldNoRecord) {
    TRepeatingSource source(" \t\r\n", 50u << 20);
    TProgramState state = FilledState();
    ReadMonthRecords(state, source);
    ExpectEmptyFrom(state.MonthTable, 1);
    // A record could still follow any blank, so the reader has to go through to the very end
    // before it can tell that there is none.
    EXPECT_EQ(source.Served, 50u << 20);
}

TEST(ReadMonthRecordsTest, AHugeTokenIsCutAndFailsAtOnce) {
    // An integer token is cut after 32 bytes, and 32 ones are far beyond the 32-bit range, so the
    // day number fails.
    TRepeatingSource source("1", 10u << 20);
    TProgramState state;
    try {
        ReadMonthRecords(state, source);
        ADD_FAILURE() << "no error";
    } catch (const TInOutError& error) {
        EXPECT_EQ(error.Code(), kErrorInvalidNumber);
        EXPECT_STREQ(error.what(), "Saisie numérique incorrecte");
    }
    // The error must come from the cut token, without a search through 10 MiB for its end.
    EXPECT_LT(source.Served, std::size_t{1} << 20);
}

// One byte at a time: the look-ahead for CR LF must work across refills of
// the buffer.
TEST(ReadMonthRecordsTest, ReadsTheSameOneByteAtATime) {
    const std::string bytes = "1 12 80 5 12.5 18.0 7.5 so f\r\n" + kLine2 + "\r\n";
    TTrickleByteSource source(bytes);
    TProgramState state;
    ReadMonthRecords(state, source);
    // The speed text stops at "f" before the CR LF, which leaves the sky text empty. The two
    // numbers still missing are then taken from the second line: its 2 is the dropped real and its
    // 13 becomes the rain.
    ExpectSlot(state.MonthTable, 1, {1, 12, 80, 5, 12.5, 18.0, 7.5, "so", "f", "", 13.0, 1, 1, 1});
    // The rest of the second line was skipped as the end of the first record, so it makes no
    // record of its own.
    ExpectEmptyFrom(state.MonthTable, 2);
}

} // namespace
