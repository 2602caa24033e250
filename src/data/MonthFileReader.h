#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "data/MonthFileLoader.h"
#include "data/ProgramState.h"

// The reading primitives of a month file, over a buffered byte source. The
// file is read byte by byte by the month file's own rules; none of them is
// the grammar of iostream extraction or of strtol/strtod, which accept other
// prefixes, leading blanks, "inf", "nan", hexadecimal reals or a locale's
// decimal comma. Only a small buffer is held, never the whole file.
class TMonthFileReader {
public:
    explicit TMonthFileReader(TByteSource& source);

    // The end-of-file test between two records. Bytes of code 32 or below are
    // consumed (the next number read would skip them anyway); the records end
    // when only such bytes remain, or when a byte 26 comes first. Without this,
    // trailing blank lines would start a phantom record of zeros.
    bool AtEndOfRecords();

    // An integer token: blanks and control characters skipped across lines,
    // then at most 32 bytes. 0 when the file (or a byte 26) comes first;
    // nullopt for a token that is not a valid number.
    std::optional<std::int32_t> ReadInteger();

    // A real token: the same skipping, at most 64 bytes; 0.0 at the end.
    std::optional<double> ReadReal();

    // Exactly one byte, whatever it is (a byte 26 included); nothing at the
    // physical end of the file.
    void SkipChar();

    // Up to 2 bytes as they are, stopping in front of a line end (LF or
    // CR LF) or at the physical end of the file.
    TShortText ReadShortText();

    // Everything up to and including the next LF; nothing at the end.
    void SkipLine();

private:
    // A month file is about 1.3 kB, so one read takes all of it; a larger
    // file (200,000 records, 50 MB of blanks) is read piece by piece and
    // never held whole.
    static constexpr std::size_t kBufferSize = 8 * 1024;
    static constexpr int kEnd = -1;

    // The byte `ahead` places after the current one (0..1), or kEnd.
    int Peek(std::size_t ahead = 0) {
        if (Begin + ahead < End || Fill(ahead + 1))
            return static_cast<unsigned char>(Buffer[Begin + ahead]);
        return kEnd;
    }
    void Advance() { ++Begin; }
    bool Fill(std::size_t count);

    // Skips bytes of code 32 or below; true when the physical end or a byte
    // 26 comes first. The byte 26 stays in place, so every later number reads
    // as 0 as well, while a single-byte or text read takes it as it is.
    bool SkipBlanks();

    // Skips to the next token and reads at most `maxLength` bytes of it into
    // `token`. False when the file or a byte 26 comes first.
    bool ReadToken(std::size_t maxLength, std::array<char, 64>& token, std::size_t& length);

    TByteSource& Source;
    // Left uninitialised: only the bytes from Begin to End are ever read,
    // and clearing the whole buffer on every load would cost more than
    // reading the file.
    std::array<char, kBufferSize> Buffer;
    std::size_t Begin = 0;
    std::size_t End = 0;
    bool SourceEnded = false;
};

// An integer token's value: an optional sign, then decimal digits within
// -2147483648..2147483647, or at most 8 hexadecimal digits after "$", "x",
// "X", "0x" or "0X". nullopt when the token is not such a number.
std::optional<std::int32_t> ParseIntegerToken(std::string_view token);

// A real token's value: an optional sign, digits, optionally "." and digits,
// optionally "E" or "e", an optional sign and digits. The token is at most 64
// bytes long. nullopt when it is not such a number or exceeds a double.
std::optional<double> ParseRealToken(std::string_view token);
