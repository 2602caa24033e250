// FormatReal on arbitrary 64-bit patterns. Each 8 bytes of the input are one
// double; every finite one must give a text the user can read back: only
// digits, a sign, the separator and "E"; at most 15 significant digits and no
// trailing zero; fixed notation exactly for 0 and the magnitudes 1E-4 to
// below 1E15; the same digits as the exact decimal value rounded with a 16th
// digit of 5 or more going up; and, read back, within half a unit of the 15th
// digit of the value.

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "data/FormatReal.h"

namespace {

constexpr int kDigits = 15;

[[noreturn]] void Fail(double value, const std::string& text, const char* what) {
    std::fprintf(stderr, "FormatReal(%a) gave \"%s\": %s\n", value, text.c_str(), what);
    std::abort();
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The digits of a text and the decimal exponent of its first digit.
struct TDecimalText {
    std::string Digits; // significant digits, no leading or trailing zeros
    int Exponent = 0;
    int ValueExponent = 0; // of the first digit before rounding (expected digits only)
};

// The expected 15 digits: glibc's printf writes a double's exact decimal
// expansion (at most 767 significant digits) when asked for enough digits,
// and the 16th of them alone decides the rounding.
TDecimalText ExpectedDigits(double magnitude) {
    std::array<char, 800> exact{};
    std::snprintf(exact.data(), exact.size(), "%.770e", magnitude);
    TDecimalText expected;
    expected.Digits += exact[0];
    for (std::size_t k = 2; expected.Digits.size() < kDigits; ++k)
        expected.Digits += exact[k];
    expected.Exponent = std::atoi(std::strchr(exact.data(), 'e') + 1);
    expected.ValueExponent = expected.Exponent;
    if (exact[kDigits + 1] >= '5') {
        int k = kDigits - 1;
        while (k >= 0 && expected.Digits[static_cast<std::size_t>(k)] == '9')
            expected.Digits[static_cast<std::size_t>(k--)] = '0';
        if (k >= 0) {
            ++expected.Digits[static_cast<std::size_t>(k)];
        } else {
            expected.Digits[0] = '1';
            ++expected.Exponent;
        }
    }
    while (expected.Digits.size() > 1 && expected.Digits.back() == '0')
        expected.Digits.pop_back();
    return expected;
}

void CheckOne(double value) {
    const std::string text = FormatReal(value, ",");
    if (text.find_first_not_of("0123456789-,E") != std::string::npos)
        Fail(value, text, "a character that is no part of a number");

    std::string dotted = text;
    for (char& c : dotted)
        if (c == ',')
            c = '.';
    if (FormatReal(value, ".") != dotted)
        Fail(value, text, "the separator changes more than the separator");

    if (value == 0.0) {
        if (text != "0")
            Fail(value, text, "zero is not written 0");
        return;
    }

    std::string_view rest = text;
    const bool negative = !rest.empty() && rest.front() == '-';
    if (negative)
        rest.remove_prefix(1);
    if (negative != std::signbit(value))
        Fail(value, text, "wrong sign");

    // Mantissa [integer digits][,fraction] and, in exponent notation, E[-]n.
    const std::size_t ePos = rest.find('E');
    const bool exponentNotation = ePos != std::string_view::npos;
    std::string_view mantissa = rest.substr(0, ePos);
    const std::size_t comma = mantissa.find(',');
    const std::string_view integerPart = mantissa.substr(0, comma);
    const std::string_view fraction = comma == std::string_view::npos ? std::string_view{} : mantissa.substr(comma + 1);
    if (integerPart.empty() || (comma != std::string_view::npos && fraction.empty()))
        Fail(value, text, "a separator without digits on both sides");
    for (char c : integerPart)
        if (!IsDigit(c))
            Fail(value, text, "a stray character in the integer digits");
    for (char c : fraction)
        if (!IsDigit(c))
            Fail(value, text, "a stray character in the fraction");
    if (!fraction.empty() && fraction.back() == '0')
        Fail(value, text, "a trailing zero");
    if (integerPart.size() > 1 && integerPart.front() == '0')
        Fail(value, text, "a leading zero");

    TDecimalText shown;
    if (exponentNotation) {
        std::string_view exponent = rest.substr(ePos + 1);
        const bool negativeExponent = !exponent.empty() && exponent.front() == '-';
        if (negativeExponent)
            exponent.remove_prefix(1);
        if (exponent.empty() || exponent.front() == '0' || exponent.size() > 3)
            Fail(value, text, "a malformed exponent");
        for (char c : exponent)
            if (!IsDigit(c))
                Fail(value, text, "a stray character in the exponent");
        if (integerPart.size() != 1 || integerPart == "0")
            Fail(value, text, "exponent notation needs one digit 1..9 before the separator");
        shown.Digits = std::string(integerPart) + std::string(fraction);
        shown.Exponent = std::atoi(std::string(exponent).c_str()) * (negativeExponent ? -1 : 1);
        if (shown.Exponent >= -4 && shown.Exponent < 15)
            Fail(value, text, "exponent notation for a magnitude that fixed notation writes");
    } else {
        const std::string all = std::string(integerPart) + std::string(fraction);
        const std::size_t first = all.find_first_not_of('0');
        if (first == std::string::npos)
            Fail(value, text, "a value that is not zero written as zero");
        shown.Exponent = static_cast<int>(integerPart.size()) - 1 - static_cast<int>(first);
        shown.Digits = all.substr(first);
        while (shown.Digits.size() > 1 && shown.Digits.back() == '0')
            shown.Digits.pop_back();
        if (shown.Exponent < -4 || shown.Exponent >= 15)
            Fail(value, text, "fixed notation outside 1E-4 .. 1E15");
    }
    if (shown.Digits.size() > kDigits)
        Fail(value, text, "more than 15 significant digits");

    const TDecimalText expected = ExpectedDigits(std::fabs(value));
    if (shown.Digits != expected.Digits || shown.Exponent != expected.Exponent)
        Fail(value, text, "not the exact value rounded to 15 digits with a 16th digit of 5 rounding up");

    // Read back, the text lies within half a unit of the value's 15th digit.
    // A halfway value lies exactly on that bound, so the check allows for
    // the rounding of its own long double arithmetic, a few units in the
    // 64th bit.
    const long double magnitude = std::fabs(static_cast<long double>(value));
    const long double readBack = std::strtold(dotted.c_str(), nullptr);
    const long double halfUnit = 0.5L * std::pow(10.0L, expected.ValueExponent - (kDigits - 1));
    if (std::fabs(readBack - static_cast<long double>(value)) > halfUnit + std::ldexp(magnitude, -60))
        Fail(value, text, "read back, more than half a unit of the 15th digit away");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (std::size_t offset = 0; offset < size; offset += 8) {
        std::array<std::uint8_t, 8> bytes{}; // a short last piece is padded with zeros
        std::memcpy(bytes.data(), data + offset, size - offset < 8 ? size - offset : 8);
        const double value = std::bit_cast<double>(bytes);
        // Only finite values reach FormatReal: the loader and the forecast
        // turn anything else into an error first.
        if (std::isfinite(value))
            CheckOne(value);
    }
    return 0;
}
