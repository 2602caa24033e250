/*
 * Checks how doubles become text, both in a general form of up to 15 significant digits and in a
 * form with a fixed number of decimals. Tables of chosen values pin the rounding, the signs, the
 * separators and the points where the general form changes notation. Two random tests then compare
 * the results with printf: one directly, the other through ReferenceDigits, which works out the
 * rounded digits and the exponent on its own. Both engines have constant seeds, so a failing value
 * comes back on the next run.
 */
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "data/Errors.h"
#include "data/FormatReal.h"

namespace {

struct TCase {
    const char* Name;
    double Value;
    const char* Comma; // under "," (French settings)
};

// Trailing zeros among the 15 digits are dropped: 100/31 rounds to 3,22580645161290 and is written
// with 14 digits.
const TCase kCases[] = {
    // The examples users see every day.
    {"confidence", 0.85, "0,85"},
    {"whole", 18.0, "18"},
    {"hundred_over_31", 100.0 / 31.0, "3,2258064516129"},
    {"two_thirds", 2.0 / 3.0, "0,666666666666667"},
    {"small", 0.000015, "1,5E-5"},
    {"half", 12.5, "12,5"},
    {"tenth", 0.1, "0,1"},
    // A 16th digit of 5 rounds up, even where printf's halves-to-even would not.
    {"tie_integer", 1234567890123445.0, "1,23456789012345E15"},
    {"tie_fraction", 2.384185791015625E-7, "2,38418579101563E-7"},
    {"sixteen_digits", 1234567890123456.0, "1,23456789012346E15"},
    {"seventeen_digits", 123456789012345678.0, "1,23456789012346E17"},
    // Where fixed notation ends: the rounded value decides.
    {"lower_bound", 1E-4, "0,0001"},
    {"below_lower_bound", 9.99999999999999E-5, "9,99999999999999E-5"},
    {"rounds_up_to_lower_bound", 9.999999999999999E-5, "0,0001"},
    {"upper_bound", 1E15, "1E15"},
    {"below_upper_bound", 999999999999999.0, "999999999999999"},
    {"rounds_down_below_upper_bound", 999999999999999.4, "999999999999999"},
    {"rounds_up_to_upper_bound", 999999999999999.5, "1E15"},
    {"large_fixed", 123456789012.25, "123456789012,25"},
    {"fixed_trailing_zeros", 1200.0, "1200"},
    // Negative values and negative zero.
    {"negative", -7.5, "-7,5"},
    {"negative_small", -0.000015, "-1,5E-5"},
    {"negative_large", -1E19, "-1E19"},
    {"negative_zero", -0.0, "0"},
    {"zero", 0.0, "0"},
    // The ends of the double range.
    {"largest", std::numeric_limits<double>::max(), "1,79769313486232E308"},
    {"smallest_normal", std::numeric_limits<double>::min(), "2,2250738585072E-308"},
    {"smallest_subnormal", std::numeric_limits<double>::denorm_min(), "4,94065645841247E-324"},
};

TEST(FormatRealTest, WritesEachCaseUnderBothSeparators) {
    for (const TCase& c : kCases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(FormatReal(c.Value, ","), c.Comma);
        // The two settings may differ in the separator alone, so the dotted text is derived from
        // Comma: "1,5E-5" becomes "1.5E-5".
        std::string dotted = c.Comma;
        for (char& ch : dotted)
            if (ch == ',')
                ch = '.';
        EXPECT_EQ(FormatReal(c.Value, "."), dotted);
    }
}

TEST(FormatRealTest, NeverWritesAnInfinityOrANaN) {
    for (const double value : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(value);
        // FormatReal refuses these values with an exception, while FormatFixed writes an infinity
        // as "inf" (see kFixedCases).
        EXPECT_THROW(FormatReal(value, ","), TFloatError);
    }
}

TEST(FormatRealTest, TakesAMultiByteSeparator) {
    // The separator is a string and may be longer than one byte. The literal is split before the 5
    // because a hex escape takes in all the hex digits that follow it.
    EXPECT_EQ(FormatReal(12.5, "\xD9\xAB"), "12\xD9\xAB"
                                            "5");
}

// The 15 digits from glibc's exact decimal expansion of the double, rounded
// up on a 16th digit of 5 or more: an independent reading of the same rule.
std::string ReferenceDigits(double magnitude, int& exponent) {
    // No double has more than 767 significant digits, so 780 decimals show its exact value and
    // printf rounds nothing. The longest text is 1 + 1 + 780 digits and point, "e-324" and the
    // final NUL: 788 bytes.
    char exact[800];
    std::snprintf(exact, sizeof exact, "%.780e", magnitude);
    std::string digits;
    digits += exact[0];
    // Index 1 is the decimal point, so digits 2 to 15 sit at indices 2 to 15 and the 16th digit is
    // exact[16].
    digits.append(exact + 2, 14);
    exponent = std::atoi(std::strchr(exact, 'e') + 1);
    if (exact[16] >= '5') {
        int k = 14;
        // The carry runs left through the nines, turning them into zeros, and stops at the first
        // digit that can grow.
        while (k >= 0 && digits[static_cast<std::size_t>(k)] == '9')
            digits[static_cast<std::size_t>(k--)] = '0';
        // All 15 digits were nines: 9.999999999999999E-5 becomes 1 followed by zeros, with
        // exponent -4 instead of -5.
        if (k < 0) {
            digits[0] = '1';
            ++exponent;
        } else {
            ++digits[static_cast<std::size_t>(k)];
        }
    }
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    return digits;
}

TEST(FormatRealTest, AgreesWithTheExactExpansionOnRandomDoubles) {
    std::mt19937_64 engine(20261222);
    for (int i = 0; i < 20000; ++i) {
        // Random bit patterns spread the values over the whole exponent range, which a uniform
        // distribution of doubles would not do.
        const std::uint64_t bits = engine();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        // FormatReal throws on an infinity or a NaN, so these patterns have no text to compare.
        if (!std::isfinite(value) || value == 0.0)
            continue;
        // Every fourth value lies on or next to a 16-digit decimal ending in
        // 5, where the half-up rule and the double's exact digits matter most:
        // its exact value may be just above, just below or on the half.
        if (i % 4 == 0)
            value = static_cast<double>((engine() % 800000000000000u + 100000000000000u) * 10 + 5) /
                    std::pow(10.0, static_cast<double>(engine() % 30));
        int exponent = 0;
        const std::string digits = ReferenceDigits(std::fabs(value), exponent);
        const std::string text = FormatReal(value, ".");
        std::string expected = value < 0 ? "-" : "";
        // The exponent is the one after rounding, so a value that rounds up to 1E-4 is expected in
        // fixed notation.
        if (exponent >= -4 && exponent < 15) {
            // Fixed notation has its own tests; here only the digits matter.
            std::string seen;
            for (char ch : text)
                if (ch >= '0' && ch <= '9')
                    seen += ch;
            // Zeros that merely place the point are removed at both ends: "0.00015" leaves "15"
            // and "1200" leaves "12", as in ReferenceDigits.
            while (seen.size() > 1 && seen.front() == '0')
                seen.erase(0, 1);
            while (seen.size() > 1 && seen.back() == '0')
                seen.pop_back();
            EXPECT_EQ(seen, digits) << text;
        } else {
            expected += digits.substr(0, 1);
            if (digits.size() > 1)
                expected += "." + digits.substr(1);
            // The exponent has no plus sign and no padding: digits "15" with exponent -5 give
            // "1.5E-5".
            expected += "E" + std::to_string(exponent);
            EXPECT_EQ(text, expected);
        }
    }
}

struct TFixedCase {
    const char* Name;
    double Value;
    int Decimals;
    const char* Comma;
};

// Here an exact half goes to the even digit, unlike in FormatReal: 0.125 and 0.375 are exact in
// binary and give 0,12 and 0,38. A result of zero loses its minus sign but keeps its decimals.
const TFixedCase kFixedCases[] = {
    {"score", 0.0754, 3, "0,075"},
    {"negative_score", -0.0875, 3, "-0,087"}, // the double lies just below -0.0875
    {"rounds_to_minus_zero", -0.0004, 3, "0,000"},
    {"minus_zero", -0.0, 1, "0,0"},
    {"minus_zero_no_decimals", -0.4, 0, "0"},
    {"exact_half_to_even", 0.125, 2, "0,12"},
    {"exact_half_up_to_even", 0.375, 2, "0,38"},
    {"whole_half", 2.5, 0, "2"},
    {"temperature", -12.25, 1, "-12,2"},
    {"large", 1e21, 1, "1000000000000000000000,0"},
    {"infinity", std::numeric_limits<double>::infinity(), 3, "inf"},
};

TEST(FormatFixedTest, RoundsTheExactValueAndDropsTheSignOfZero) {
    for (const TFixedCase& c : kFixedCases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(FormatFixed(c.Value, c.Decimals, ","), c.Comma);
    }
    EXPECT_EQ(FormatFixed(0.0754, 3, "."), "0.075");
    EXPECT_EQ(FormatFixed(-1.5, 1, "<>"), "-1<>5");
    // The largest double is about 1.8E308, so it has 309 digits before the point, and zero
    // decimals means no separator.
    EXPECT_EQ(FormatFixed(std::numeric_limits<double>::max(), 0, ",").size(), 309U);
}

// Where it writes no "-0", it writes what printf writes.
TEST(FormatFixedTest, AgreesWithPrintfOnRandomDoubles) {
    std::mt19937_64 generator(7);
    std::uniform_real_distribution<double> magnitude(-6.0, 6.0);
    for (int round = 0; round < 20000; ++round) {
        const double value = (round % 2 == 0 ? 1.0 : -1.0) * std::pow(10.0, magnitude(generator));
        // Even rounds are positive, so 0 and 2 decimals go with positive values, 1 and 3 with
        // negative ones.
        const int decimals = round % 4;
        char expected[400];
        std::snprintf(expected, sizeof expected, "%.*f", decimals, value);
        std::string text = expected;
        // A text made of nothing but '-', '0' and '.' is a rounded zero: printf gives "-0.000" for
        // -0.0004, where "0.000" is expected.
        if (text.find_first_not_of("-0.") == std::string::npos && text.front() == '-')
            text.erase(0, 1);
        ASSERT_EQ(FormatFixed(value, decimals, "."), text) << value;
    }
}

} // namespace
