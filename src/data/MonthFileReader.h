#pragma once

#include <algorithm>
#include <array>
#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

#include "data/ByteSource.h"
#include "data/ProgramState.h"

// The reading primitives of a month file, over a buffered byte source. The
// bytes are taken by the month file's own rules; none of them is the grammar
// of iostream extraction or of strtol/strtod, which accept other prefixes,
// leading blanks, "inf", "nan", hexadecimal reals or a locale's decimal
// comma. Only a small buffer is held, never the whole file.
//
// A load reads some 400 tokens, so the usual cases are kept short and inline:
// a decimal integer of up to 10 digits, a real of digits with an optional
// fraction (valued exactly by one division when it has at most 15 digits),
// each ending in front of a blank inside the buffer. Anything else (a sign alone,
// a hexadecimal number, an exponent, a bad token, a token that reaches its
// length limit or the end of the buffer) takes the general path, which reads
// the same bytes by the full grammar: in place when the token ends inside the
// buffer, else copied out byte by byte across the refill.
class TMonthFileReader {
public:
    explicit TMonthFileReader(TByteSource& source);
    TMonthFileReader(const TMonthFileReader&) = delete;
    TMonthFileReader& operator=(const TMonthFileReader&) = delete;

    // The end-of-file test between two records. Bytes of code 32 or below are
    // consumed (the next number read would skip them anyway); the records end
    // when only such bytes remain, or when a byte 26 comes first. Without this,
    // trailing blank lines would start a phantom record of zeros.
    bool AtEndOfRecords() { return SkipBlanks(); }

    // An integer token: blanks and control characters skipped across lines,
    // then at most 32 bytes. 0 when the file (or a byte 26) comes first;
    // nullopt for a token that is not a valid number.
    std::optional<std::int32_t> ReadInteger();

    // A real token: the same skipping, at most 64 bytes; 0.0 at the end.
    std::optional<double> ReadReal();

    // Exactly one byte, whatever it is (a byte 26 included); nothing at the
    // physical end of the file.
    void SkipChar() {
        if (Cursor < Limit || Fill(1))
            ++Cursor;
    }

    // Up to 2 bytes as they are, stopping in front of a line end (LF or
    // CR LF) or at the physical end of the file.
    TShortText ReadShortText();

    // Everything up to and including the next LF; nothing at the end.
    void SkipLine();

    // The magnitudes of the 32-bit range, for the decimal integers.
    static constexpr std::uint64_t kPositiveLimit = std::numeric_limits<std::int32_t>::max();
    static constexpr std::uint64_t kNegativeLimit = kPositiveLimit + 1;

private:
    // A month file is about 1.3 kB, so one read takes all of it; a larger
    // file (200,000 records, 50 MB of blanks) is read piece by piece and
    // never held whole.
    static constexpr std::size_t kBufferSize = 8 * 1024;
    static constexpr std::size_t kIntegerTokenLength = 32;
    static constexpr std::size_t kRealTokenLength = 64;
    static constexpr char kEndOfFileByte = 26; // Ctrl-Z, the old end-of-text mark
    static constexpr char kLineFeed = '\n';
    static constexpr char kCarriageReturn = '\r';
    static constexpr int kEnd = -1;

    // A real of at most 15 digits is an integer below 2^53 divided by a
    // power of ten up to 10^15, both exact as doubles, so one division gives
    // the correctly rounded value: the nearest double, the one from_chars
    // gives. Longer reals, and those with an exponent, go to from_chars. The
    // division must round to double once, not through a wider register.
    static constexpr std::size_t kExactDigits = 15;
    static constexpr std::array<double, kExactDigits + 1> kPowersOfTen{1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    static_assert(FLT_EVAL_METHOD == 0, "doubles must be computed in double precision");

    // The value of a digit; above 9 for any other byte.
    static unsigned DigitValue(char c) { return static_cast<unsigned char>(c) - unsigned{'0'}; }
    // A byte of a token: above 32. Bytes of 128 and more count, so the
    // comparison is on the unsigned byte.
    static bool IsTokenByte(char c) { return static_cast<unsigned char>(c) > ' '; }
    // A byte skipped in front of a number: 32 or below, except the byte 26
    // that ends the numbers.
    static bool IsBlank(char c) { return !IsTokenByte(c) && c != kEndOfFileByte; }
    // Only LF and CR LF end a line: a CR on its own is an ordinary byte.
    static bool EndsLine(char byte, char next) {
        return byte == kLineFeed || (byte == kCarriageReturn && next == kLineFeed);
    }

    std::size_t Available() const { return static_cast<std::size_t>(Limit - Cursor); }

    // The byte `ahead` places after the current one (0..1), or kEnd. For the
    // slow paths, where a read may have to refill the buffer on the way.
    int Peek(std::size_t ahead = 0) {
        if (ahead < Available() || Fill(ahead + 1))
            return static_cast<unsigned char>(Cursor[ahead]);
        return kEnd;
    }
    bool Fill(std::size_t count);

    // Skips bytes of code 32 or below; true when the physical end or a byte
    // 26 comes first. The byte 26 stays in place, so every later number reads
    // as 0 as well, while a single-byte or text read takes it as it is.
    bool SkipBlanks();
    bool SkipBlanksAcrossRefills();

    // The general paths of the reads above.
    std::optional<std::int32_t> ReadIntegerToken();
    std::optional<double> ReadRealToken();
    TShortText ReadShortTextAcrossRefills();
    void SkipLineAcrossRefills();

    // The token that starts at the cursor, at most `maxLength` bytes of it:
    // in place when it ends inside the buffer, else copied into `copy`.
    std::string_view TakeToken(std::size_t maxLength, std::array<char, 64>& copy);

    TByteSource& Source;
    // Left uninitialised: only the bytes from Cursor to Limit are ever read,
    // and clearing the whole buffer on every load would cost more than
    // reading the file.
    std::array<char, kBufferSize> Buffer;
    const char* Cursor = Buffer.data(); // the next byte to use
    char* Limit = Buffer.data();        // the end of the bytes read so far
    bool SourceEnded = false;
};

// The short paths of the reads, below, are inlined into the record loop
// whatever the optimiser would decide: called a dozen times per record, each
// call would cost about as much as the read itself.

// The value of a real whose grammar has been checked: `number` to `last` are
// its bytes after the sign. Correctly rounded; nullopt beyond the range of a
// double, 0 below it.
std::optional<double> RealValue(const char* number, const char* last, bool negative, bool negativeExponent);

[[gnu::always_inline]] inline bool TMonthFileReader::SkipBlanks() {
    for (const char* p = Cursor; p < Limit; ++p) {
        if (!IsBlank(*p)) {
            Cursor = p;
            return *p == kEndOfFileByte; // else the first byte of a token
        }
    }
    Cursor = Limit;
    return SkipBlanksAcrossRefills();
}

[[gnu::always_inline]] inline std::optional<std::int32_t> TMonthFileReader::ReadInteger() {
    if (SkipBlanks())
        return 0;
    // A decimal number of up to 10 digits is checked and valued in the pass
    // that finds its end. Ten digits cannot overflow the magnitude; a longer
    // run (leading zeros, or a value out of range) may wrap it, but takes the
    // general path, which reads the token again.
    const char* const last = Cursor + std::min(Available(), kIntegerTokenLength);
    const char* p = Cursor;
    const bool negative = *p == '-';
    if (negative || *p == '+')
        ++p;
    const char* const digits = p;
    std::uint64_t magnitude = 0;
    for (unsigned digit = 0; p < last && (digit = DigitValue(*p)) <= 9; ++p)
        magnitude = magnitude * 10 + digit;
    if (p == digits || p - digits > 10 || p == last || IsTokenByte(*p))
        return ReadIntegerToken();
    Cursor = p;
    if (magnitude > (negative ? kNegativeLimit : kPositiveLimit))
        return std::nullopt;
    const auto value = static_cast<std::int64_t>(magnitude);
    return static_cast<std::int32_t>(negative ? -value : value);
}

[[gnu::always_inline]] inline std::optional<double> TMonthFileReader::ReadReal() {
    if (SkipBlanks())
        return 0.0;
    // Digits, and optionally "." and digits, ending in front of a blank. The
    // digits are gathered as one integer as they go by; past 19 digits it
    // wraps, but then it is not used.
    const char* const last = Cursor + std::min(Available(), kRealTokenLength);
    const char* p = Cursor;
    const bool negative = *p == '-';
    if (negative || *p == '+')
        ++p;
    const char* const number = p;
    std::uint64_t mantissa = 0;
    for (unsigned digit = 0; p < last && (digit = DigitValue(*p)) <= 9; ++p)
        mantissa = mantissa * 10 + digit;
    std::size_t digits = static_cast<std::size_t>(p - number);
    std::size_t fractionDigits = 0;
    if (digits > 0 && p < last && *p == '.') {
        const char* const fraction = ++p;
        for (unsigned digit = 0; p < last && (digit = DigitValue(*p)) <= 9; ++p)
            mantissa = mantissa * 10 + digit;
        fractionDigits = static_cast<std::size_t>(p - fraction);
        digits = fractionDigits > 0 ? digits + fractionDigits : 0;
    }
    if (digits == 0 || p == last || IsTokenByte(*p))
        return ReadRealToken();
    Cursor = p;
    if (digits > kExactDigits)
        return RealValue(number, p, negative, false);
    const double value = static_cast<double>(mantissa) / kPowersOfTen[fractionDigits];
    return negative ? -value : value;
}

[[gnu::always_inline]] inline TShortText TMonthFileReader::ReadShortText() {
    if (Available() < 3)
        return ReadShortTextAcrossRefills();
    // Both bytes and the one after them are at hand: nothing to refill.
    const char* const p = Cursor;
    std::size_t length = 0;
    while (length < 2 && !EndsLine(p[length], p[length + 1]))
        ++length;
    Cursor += length;
    TShortText text;
    text.Assign({p, length});
    return text;
}

[[gnu::always_inline]] inline void TMonthFileReader::SkipLine() {
    if (const void* lineFeed = std::memchr(Cursor, kLineFeed, Available())) {
        Cursor = static_cast<const char*>(lineFeed) + 1;
        return;
    }
    SkipLineAcrossRefills();
}
