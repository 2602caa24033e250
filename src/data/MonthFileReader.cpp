#include "data/MonthFileReader.h"

#include <charconv>
#include <cstring>
#include <system_error>

namespace {

constexpr int kEndOfFileByte = 26; // Ctrl-Z, the old end-of-text mark
constexpr int kLineFeed = '\n';
constexpr int kCarriageReturn = '\r';
constexpr std::size_t kIntegerTokenLength = 32;
constexpr std::size_t kRealTokenLength = 64;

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

} // namespace

TMonthFileReader::TMonthFileReader(TByteSource& source) : Source(source) {}

// Makes `count` bytes available from Begin, unless the source ends first.
// The bytes not yet used move to the front, so a look-ahead across the end
// of the buffer still sees both bytes.
bool TMonthFileReader::Fill(std::size_t count) {
    if (End - Begin >= count)
        return true;
    if (SourceEnded)
        return false;
    const std::size_t kept = End - Begin;
    if (Begin > 0) {
        std::memmove(Buffer.data(), Buffer.data() + Begin, kept);
        Begin = 0;
        End = kept;
    }
    while (End - Begin < count && !SourceEnded) {
        const std::size_t got = Source.Read(Buffer.data() + End, kBufferSize - End);
        if (got == 0)
            SourceEnded = true;
        End += got;
    }
    return End - Begin >= count;
}

bool TMonthFileReader::SkipBlanks() {
    for (;;) {
        const int byte = Peek();
        if (byte == kEnd || byte == kEndOfFileByte)
            return true;
        if (byte > ' ')
            return false;
        Advance();
    }
}

bool TMonthFileReader::AtEndOfRecords() {
    return SkipBlanks();
}

bool TMonthFileReader::ReadToken(std::size_t maxLength, std::array<char, 64>& token, std::size_t& length) {
    if (SkipBlanks())
        return false;
    length = 0;
    // A longer run is cut here; its rest starts the next token.
    while (length < maxLength) {
        const int byte = Peek();
        if (byte == kEnd || byte <= ' ')
            break;
        token[length++] = static_cast<char>(byte);
        Advance();
    }
    return true;
}

std::optional<std::int32_t> TMonthFileReader::ReadInteger() {
    std::array<char, 64> token;
    std::size_t length = 0;
    if (!ReadToken(kIntegerTokenLength, token, length))
        return 0;
    return ParseIntegerToken({token.data(), length});
}

std::optional<double> TMonthFileReader::ReadReal() {
    std::array<char, 64> token;
    std::size_t length = 0;
    if (!ReadToken(kRealTokenLength, token, length))
        return 0.0;
    return ParseRealToken({token.data(), length});
}

void TMonthFileReader::SkipChar() {
    if (Peek() != kEnd)
        Advance();
}

TShortText TMonthFileReader::ReadShortText() {
    std::array<char, 2> chars{};
    std::size_t length = 0;
    while (length < chars.size()) {
        const int byte = Peek();
        // Only LF and CR LF end a line: a CR on its own is an ordinary byte.
        if (byte == kEnd || byte == kLineFeed || (byte == kCarriageReturn && Peek(1) == kLineFeed))
            break;
        chars[length++] = static_cast<char>(byte);
        Advance();
    }
    TShortText text;
    text.Assign({chars.data(), length});
    return text;
}

void TMonthFileReader::SkipLine() {
    for (;;) {
        const int byte = Peek();
        if (byte == kEnd)
            return;
        Advance();
        if (byte == kLineFeed)
            return;
    }
}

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
    constexpr std::uint64_t kNegativeLimit = 2147483648u;
    constexpr std::uint64_t kPositiveLimit = 2147483647u;
    if (token.empty())
        return std::nullopt;
    std::uint64_t magnitude = 0;
    for (const char c : token) {
        if (!IsDigit(c))
            return std::nullopt;
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
        if (magnitude > kNegativeLimit)
            return std::nullopt;
    }
    if (negative)
        return static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude));
    if (magnitude > kPositiveLimit)
        return std::nullopt;
    return static_cast<std::int32_t>(magnitude);
}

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

    // from_chars gives the nearest double, in any locale. It reports a value
    // out of range both for overflow and for a value too small even for a
    // subnormal (a subnormal itself comes back without error). A token holds
    // at most 64 bytes, so its digits alone stay far inside the range of a
    // double: only the exponent can leave it, and its sign tells which way.
    double value = 0.0;
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    if (error == std::errc::result_out_of_range) {
        if (!negativeExponent)
            return std::nullopt; // beyond the largest double: bad input, never an infinity
        value = 0.0;             // underflow: the nearest double is zero
    } else if (error != std::errc{} || end != token.data() + token.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}
