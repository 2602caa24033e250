#include "data/FormatReal.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

#include "data/Errors.h"

namespace {

constexpr int kSignificantDigits = 15;

// The 15 significant digits of |value| (value finite and not zero), rounded
// with a 16th digit of 5 or more going up, and the decimal exponent of the
// first digit.
struct TDecimal {
    std::array<char, kSignificantDigits> Digits;
    int Exponent;
};

// Reads "d.ddd...e[+-]xx" as written by std::to_chars in scientific form.
int ExponentOf(const char* text, const char* end) {
    const char* e = text;
    while (e != end && *e != 'e')
        ++e;
    int exponent = 0;
    std::from_chars(e + 1 + (e[1] == '+' ? 1 : 0), end, exponent);
    return exponent;
}

TDecimal RoundToFifteenDigits(double magnitude) {
    // Seventeen correctly rounded digits settle the rounding unless digits 16
    // and 17 read "50": then the exact value may lie just below or exactly on
    // the half, and only its full expansion (at most 767 digits for a double)
    // tells. The digits are those of the double's exact decimal value, which
    // is why printf-style rounding to 15 digits (halves to even) is not used.
    std::array<char, 32> quick{};
    const auto quickEnd = std::to_chars(quick.data(), quick.data() + quick.size(), magnitude,
                                        std::chars_format::scientific, kSignificantDigits + 1)
                              .ptr;
    // quick = "d.dddddddddddddddd e..." : digit k (1-based) sits at k for k >= 2.
    TDecimal result{};
    result.Digits[0] = quick[0];
    for (int k = 1; k < kSignificantDigits; ++k)
        result.Digits[static_cast<std::size_t>(k)] = quick[static_cast<std::size_t>(k + 1)];
    result.Exponent = ExponentOf(quick.data(), quickEnd);
    const char sixteenth = quick[kSignificantDigits + 1];
    const char seventeenth = quick[kSignificantDigits + 2];

    bool roundUp = sixteenth >= '5';
    if (sixteenth == '5' && seventeenth == '0') {
        std::array<char, 800> exact{};
        std::to_chars(exact.data(), exact.data() + exact.size(), magnitude, std::chars_format::scientific, 770);
        // With 771 digits nothing is rounded: these are the exact digits, and
        // the first 15 are those of the quick reading unless it carried.
        result.Digits[0] = exact[0];
        for (int k = 1; k < kSignificantDigits; ++k)
            result.Digits[static_cast<std::size_t>(k)] = exact[static_cast<std::size_t>(k + 1)];
        result.Exponent = ExponentOf(exact.data(), exact.data() + exact.size());
        roundUp = exact[kSignificantDigits + 1] >= '5';
    }

    if (roundUp) {
        int k = kSignificantDigits - 1;
        while (k >= 0 && result.Digits[static_cast<std::size_t>(k)] == '9')
            result.Digits[static_cast<std::size_t>(k--)] = '0';
        if (k >= 0) {
            ++result.Digits[static_cast<std::size_t>(k)];
        } else { // 999...9 became 1000...0
            result.Digits[0] = '1';
            ++result.Exponent;
        }
    }
    return result;
}

} // namespace

std::string FormatReal(double value, std::string_view decimalSeparator) {
    // Nothing the program computes reaches here as an infinity or a NaN; if a
    // slip ever lets one through, the user gets the error, not "inf".
    if (!std::isfinite(value))
        throw TFloatError(TFloatError::TKind::InvalidOperation);
    if (value == 0.0) // negative zero too
        return "0";

    const TDecimal decimal = RoundToFifteenDigits(std::fabs(value));
    int count = kSignificantDigits; // digits left once trailing zeros go
    while (count > 1 && decimal.Digits[static_cast<std::size_t>(count - 1)] == '0')
        --count;
    const std::string_view digits(decimal.Digits.data(), static_cast<std::size_t>(count));
    const int exponent = decimal.Exponent;

    std::string text;
    if (value < 0.0)
        text += '-';

    if (exponent >= -4 && exponent < 15) {
        if (exponent < 0) {
            text += '0';
            text += decimalSeparator;
            text.append(static_cast<std::size_t>(-exponent - 1), '0');
            text += digits;
        } else {
            const auto integerDigits = static_cast<std::size_t>(exponent + 1);
            if (digits.size() <= integerDigits) {
                text += digits;
                text.append(integerDigits - digits.size(), '0');
            } else {
                text += digits.substr(0, integerDigits);
                text += decimalSeparator;
                text += digits.substr(integerDigits);
            }
        }
        return text;
    }

    text += digits[0];
    if (digits.size() > 1) {
        text += decimalSeparator;
        text += digits.substr(1);
    }
    text += 'E';
    std::array<char, 8> exponentText{};
    const auto end = std::to_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent).ptr;
    text.append(exponentText.data(), end);
    return text;
}

std::string FormatFixed(double value, int decimals, std::string_view decimalSeparator) {
    // The largest double has 309 integer digits: a sign, those, the point
    // and 20 decimals always fit.
    std::array<char, 340> buffer{};
    char* const end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed,
                                    std::clamp(decimals, 0, 20))
                          .ptr;
    std::string text(buffer.data(), end);
    if (text.front() == '-' && text.find_first_not_of("-0.") == std::string::npos)
        text.erase(0, 1);
    if (const std::size_t point = text.find('.'); point != std::string::npos)
        text.replace(point, 1, decimalSeparator);
    return text;
}

std::string FileFixed(double value, int decimals) {
    char text[384];
    const std::to_chars_result written =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    return std::string(text, written.ptr);
}

std::string FileExact(double value) {
    char text[64];
    const std::to_chars_result written = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 17);
    return std::string(text, written.ptr);
}
