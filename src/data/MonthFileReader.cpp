#include "data/MonthFileReader.h"

#include <charconv>
#include <cstring>
#include <system_error>

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// An integer token's value: an optional sign, then decimal digits within
// -2147483648..2147483647, or at most 8 hexadecimal digits after "$", "x",
// "X", "0x" or "0X". nullopt when the token is not such a number.
std::optional<std::int32_t> ParseIntegerToken(std::string_view token) {
    bool negative = false;
    if (!token.empty() && (token[0] == '+' || token[0] == '-')) {
        negative = token[0] == '-';
        token.remove_prefix(1);
    }

    std::string_view hex;
    bool isHex = false;
    if (!token.empty() && (token[0] == '$' || token[0] == 'x' || token[0] == 'X')) {
        hex = token.substr(1);
        isHex = true;
    } else if (token.size() >= 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X')) {
        hex = token.substr(2);
        isHex = true;
    }

    if (isHex) {
        // Eight digits, leading zeros included, are the 32-bit pattern itself:
        // $FFFFFFFF is -1 and $80000000 is -2147483648. A sign applies to that
        // 32-bit value and wraps like the machine's negation, so -$80000000 is
        // -2147483648 again and -$FFFFFFFF is 1. The arithmetic is unsigned, so
        // the wrap is defined behaviour.
        if (hex.empty() || hex.size() > 8)
            return std::nullopt;
        std::uint32_t bits = 0;
        for (const char c : hex) {
            const int digit = HexDigitValue(c);
            if (digit < 0)
                return std::nullopt;
            bits = (bits << 4) | static_cast<std::uint32_t>(digit);
        }
        if (negative)
            bits = 0u - bits;
        return static_cast<std::int32_t>(bits);
    }

    // Decimal: the range is checked on the value, so leading zeros are fine.
    if (token.empty())
        return std::nullopt;
    std::uint64_t magnitude = 0;
    for (const char c : token) {
        if (!IsDigit(c))
            return std::nullopt;
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
        if (magnitude > TMonthFileReader::kNegativeLimit)
            return std::nullopt;
    }
    if (negative)
        return static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude));
    if (magnitude > TMonthFileReader::kPositiveLimit)
        return std::nullopt;
    return static_cast<std::int32_t>(magnitude);
}

// A real token's value: an optional sign, digits, optionally "." and digits,
// optionally "E" or "e", an optional sign and digits. The token is at most 64
// bytes long. nullopt when it is not such a number or exceeds a double.
std::optional<double> ParseRealToken(std::string_view token) {
    bool negative = false;
    if (!token.empty() && (token[0] == '+' || token[0] == '-')) {
        negative = token[0] == '-';
        token.remove_prefix(1);
    }

    // The grammar is checked here, strictly: from_chars alone would take
    // "inf", "nan", and digits followed by anything.
    std::size_t i = 0;
    const auto skipDigits = [&] {
        const std::size_t start = i;
        while (i < token.size() && IsDigit(token[i]))
            ++i;
        return i > start;
    };
    if (!skipDigits())
        return std::nullopt; // ".5" has no digit before the point
    if (i < token.size() && token[i] == '.') {
        ++i;
        if (!skipDigits())
            return std::nullopt; // "5." has none after it
    }
    bool negativeExponent = false;
    if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
        ++i;
        if (i < token.size() && (token[i] == '+' || token[i] == '-')) {
            negativeExponent = token[i] == '-';
            ++i;
        }
        if (!skipDigits())
            return std::nullopt;
    }
    if (i != token.size())
        return std::nullopt;
    return RealValue(token.data(), token.data() + token.size(), negative, negativeExponent);
}

} // namespace

TMonthFileReader::TMonthFileReader(TByteSource& source) : Source(source) {}

// Makes `count` bytes available from the cursor, unless the source ends
// first. The bytes not yet used move to the front, so a look-ahead across the
// end of the buffer still sees both bytes.
bool TMonthFileReader::Fill(std::size_t count) {
    if (Available() >= count)
        return true;
    if (SourceEnded)
        return false;
    if (Cursor != Buffer.data()) {
        const std::size_t kept = Available();
        std::memmove(Buffer.data(), Cursor, kept);
        Cursor = Buffer.data();
        Limit = Buffer.data() + kept;
    }
    while (Available() < count && !SourceEnded) {
        const auto filled = static_cast<std::size_t>(Limit - Buffer.data());
        const std::size_t got = Source.Read(Limit, kBufferSize - filled);
        if (got == 0)
            SourceEnded = true;
        Limit += got;
    }
    return Available() >= count;
}

// Every byte held has been skipped; the blanks may go on in the next ones.
bool TMonthFileReader::SkipBlanksAcrossRefills() {
    while (Fill(1)) {
        const char* p = Cursor;
        while (p < Limit && IsBlank(*p))
            ++p;
        Cursor = p;
        if (p < Limit)
            return *p == kEndOfFileByte;
    }
    return true;
}

std::string_view TMonthFileReader::TakeToken(std::size_t maxLength, std::array<char, 64>& copy) {
    // The token starts at a byte above 32 and ends in front of the next byte
    // of 32 or below, or after `maxLength` bytes: a longer run is cut there,
    // and its rest starts the next token.
    const char* const first = Cursor;
    const std::size_t available = Available();
    const char* const last = first + std::min(available, maxLength);
    const char* p = first;
    while (p < last && IsTokenByte(*p))
        ++p;
    if (p < Limit || available >= maxLength) {
        Cursor = p;
        return {first, static_cast<std::size_t>(p - first)};
    }
    // It runs into the end of the buffer and may go on after it.
    std::size_t length = 0;
    while (length < maxLength) {
        const int byte = Peek();
        if (byte == kEnd || byte <= ' ')
            break;
        copy[length++] = static_cast<char>(byte);
        ++Cursor;
    }
    return {copy.data(), length};
}

std::optional<std::int32_t> TMonthFileReader::ReadIntegerToken() {
    std::array<char, 64> copy;
    return ParseIntegerToken(TakeToken(kIntegerTokenLength, copy));
}

std::optional<double> TMonthFileReader::ReadRealToken() {
    std::array<char, 64> copy;
    return ParseRealToken(TakeToken(kRealTokenLength, copy));
}

TShortText TMonthFileReader::ReadShortTextAcrossRefills() {
    std::array<char, 2> chars{};
    std::size_t length = 0;
    while (length < chars.size()) {
        const int byte = Peek();
        if (byte == kEnd || byte == kLineFeed || (byte == kCarriageReturn && Peek(1) == kLineFeed))
            break;
        chars[length++] = static_cast<char>(byte);
        ++Cursor;
    }
    TShortText text;
    text.Assign({chars.data(), length});
    return text;
}

// No LF in the bytes held: they all go, and the search goes on after them.
void TMonthFileReader::SkipLineAcrossRefills() {
    for (;;) {
        Cursor = Limit;
        if (!Fill(1))
            return; // the physical end: nothing more
        if (const void* lineFeed = std::memchr(Cursor, kLineFeed, Available())) {
            Cursor = static_cast<const char*>(lineFeed) + 1;
            return;
        }
    }
}

// from_chars gives the nearest double, in any locale. It reports a value out
// of range both for overflow and for a value too small even for a subnormal
// (a subnormal itself comes back without error). A token holds at most 64
// bytes, so its digits alone stay far inside the range of a double: only the
// exponent can leave it, and its sign tells which way.
std::optional<double> RealValue(const char* number, const char* last, bool negative, bool negativeExponent) {
    double value = 0.0;
    const auto [end, error] = std::from_chars(number, last, value);
    if (error == std::errc::result_out_of_range) {
        if (!negativeExponent)
            return std::nullopt; // beyond the largest double: bad input, never an infinity
        value = 0.0;             // underflow: the nearest double is zero
    } else if (error != std::errc{} || end != last) {
        return std::nullopt;
    }
    return negative ? -value : value;
}
