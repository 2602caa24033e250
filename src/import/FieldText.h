#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "import/StationRecord.h"

// What the readers of station files share to read a line's fields and to
// show them in a message.

// Blanks around a field, and between KNMI's "#" and its column names. A CR
// is not one: it is taken off only at the end of a line, where CR LF ends it.
constexpr bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

inline std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The names of a column line, comma-separated, blanks around each dropped.
inline std::vector<std::string_view> ColumnNames(std::string_view line) {
    std::vector<std::string_view> names;
    for (;;) {
        const std::size_t comma = line.find(',');
        names.push_back(TrimBlanks(line.substr(0, comma)));
        if (comma == std::string_view::npos)
            return names;
        line.remove_prefix(comma + 1);
    }
}

// Text of a file as a message shows it: blanks around it dropped, every byte
// that is not printable ASCII as "?", at most 24 characters, so that a
// message stays one readable line whatever the file holds.
inline std::string Printable(std::string_view text) {
    text = TrimBlanks(text);
    constexpr std::size_t kLongest = 24;
    std::string shown;
    for (std::size_t i = 0; i < text.size() && i < kLongest; ++i) {
        const char c = text[i];
        shown += c >= ' ' && c <= '~' ? c : '?';
    }
    if (text.size() > kLongest)
        shown += "…";
    return shown;
}

// The same in « ».
inline std::string Shown(std::string_view field) {
    return QuotedName(Printable(field));
}

// JJ/MM/AAAA, as messages give a date.
inline std::string FormatDate(std::int32_t year, std::int32_t month, std::int32_t day) {
    char text[40];
    std::snprintf(text, sizeof text, "%02d/%02d/%04d", static_cast<int>(day), static_cast<int>(month),
                  static_cast<int>(year));
    return text;
}

// The next line of `bytes` from `at`, without its LF or CR LF; `at` moves
// past it. False at the end of the bytes.
inline bool NextLine(std::string_view bytes, std::size_t& at, std::string_view& line) {
    if (at >= bytes.size())
        return false;
    std::size_t end = bytes.find('\n', at);
    const std::size_t next = end == std::string_view::npos ? bytes.size() : end + 1;
    if (end == std::string_view::npos)
        end = bytes.size();
    if (end > at && bytes[end - 1] == '\r')
        --end;
    line = bytes.substr(at, end - at);
    at = next;
    return true;
}
