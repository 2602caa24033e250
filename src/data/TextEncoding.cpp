/*
 * Converts Windows-1252 text to UTF-8 one byte at a time. Each byte becomes a code point, through
 * a table for 0x80 to 0x9F and by its own value elsewhere, and is then appended as one to three
 * bytes. No input is refused.
 */
#include "data/TextEncoding.h"

#include <array>
#include <cstdint>

namespace {

// Windows-1252 bytes 0x80..0x9F; 0 marks the five that the page leaves
// unassigned, which keep their C1 control character.
constexpr std::array<char32_t, 32> kHighControls{
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// There is no four-byte form, so c must stay below 0x10000. For example, 0x20AC gives the bytes E2
// 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

std::string Windows1252ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char byte : bytes) {
        // char may be signed: without the cast, a byte from 0x80 up could become negative and miss
        // the range test.
        const auto code = static_cast<std::uint8_t>(byte);
        char32_t c = code;
        if (code >= 0x80 && code <= 0x9F && kHighControls[code - 0x80u] != 0)
            c = kHighControls[code - 0x80u];
        AppendUtf8(out, c);
    }
    return out;
}
