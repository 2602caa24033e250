#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

// The code tables: each code's number, its two-letter file code and its
// texts. Numbers start at 1; 0 is in no table and marks "no record" (in the
// month table) or "nothing predicted" (in a forecast). Texts are UTF-8.

struct TCodeRow {
    std::string_view FileCode;
    std::string_view MenuCaption;
    std::string_view ReportText;
};

struct TRgb {
    std::uint8_t Red;
    std::uint8_t Green;
    std::uint8_t Blue;
    friend constexpr bool operator==(const TRgb&, const TRgb&) = default;
};

// Numbers go clockwise around the compass, starting from south-west.
struct TWindDirection {
    static constexpr std::array<TCodeRow, 8> Rows{{
        {"so", "sud-ouest", "sud-ouest"},
        {"oo", "ouest", "ouest"},
        {"no", "nord-ouest", "nord-ouest"},
        {"nn", "nord", "nord"},
        {"ne", "nord-est", "nord-est"},
        {"ee", "est", "est"},
        {"se", "sud-est", "sud-est"},
        {"ss", "sud", "sud"},
    }};
};

// The codes of the compass, 1 to 8: the largest code table.
inline constexpr std::int32_t kCompassSize = static_cast<std::int32_t>(TWindDirection::Rows.size());

struct TWindSpeed {
    static constexpr std::array<TCodeRow, 4> Rows{{
        {"fa", "Faible", "faible"},
        {"mo", "Modéré", "modéré"},
        {"af", "Assez forte", "assez fort"},
        {"tf", "Très forte, violente", "très fort, violent"},
    }};
};

// "so" is also the file code of direction 1; each code has its own place in
// a record, so the two never meet.
struct TSkyState {
    static constexpr std::array<TCodeRow, 4> Rows{{
        {"so", "Soleil, serein", "Soleil, serein"},
        {"pn", "Peu nuageux", "peu nuageux"},
        {"co", "Nuageux, couvert", "nuageux, couvert"},
        {"tc", "Très couvert, orageux,tempêtes,etc", "très couvert, orageux, tempêtes, etc ..."},
    }};
    static constexpr std::array<TRgb, 4> ChartColours{{
        {255, 255, 0},   // yellow
        {128, 128, 255}, // light blue
        {0, 0, 255},     // blue
        {0, 0, 0},       // black
    }};
};

struct TMonthRow {
    std::string_view MenuCaption;
    std::string_view FileName; // no accents, unlike the caption
};

struct TMonthNames {
    static constexpr std::array<TMonthRow, 12> Rows{{
        {"janvier", "janvier.dbf"},
        {"février", "fevrier.dbf"},
        {"mars", "mars.dbf"},
        {"avril", "avril.dbf"},
        {"mai", "mai.dbf"},
        {"juin", "juin.dbf"},
        {"juillet", "juillet.dbf"},
        {"août", "aout.dbf"},
        {"septembre", "septembre.dbf"},
        {"octobre", "octobre.dbf"},
        {"novembre", "novembre.dbf"},
        {"décembre", "decembre.dbf"},
    }};
};

// The row of a number, or nullptr when the number is in no row.
template <class Table> constexpr const auto* RowOf(std::int32_t number) {
    return number >= 1 && number <= static_cast<std::int32_t>(Table::Rows.size())
               ? &Table::Rows[static_cast<std::size_t>(number - 1)]
               : nullptr;
}

// File code to number: both characters compared exactly, case included. A
// text that matches no row gives no number; the caller applies its default.
template <class Table> constexpr std::optional<std::int32_t> NumberFromFileCode(std::string_view code) {
    for (std::size_t i = 0; i < Table::Rows.size(); ++i)
        if (Table::Rows[i].FileCode == code)
            return static_cast<std::int32_t>(i + 1);
    return std::nullopt;
}

// The texts of a number; empty for a number outside the table.
template <class Table> constexpr std::string_view ReportText(std::int32_t number) {
    const auto* row = RowOf<Table>(number);
    return row ? row->ReportText : std::string_view{};
}

template <class Table> constexpr std::string_view MenuCaption(std::int32_t number) {
    const auto* row = RowOf<Table>(number);
    return row ? row->MenuCaption : std::string_view{};
}

// The month file's name; empty for 0 (no month chosen) or any other number.
constexpr std::string_view MonthFileName(std::int32_t month) {
    const auto* row = RowOf<TMonthNames>(month);
    return row ? row->FileName : std::string_view{};
}

constexpr std::string_view MonthMenuCaption(std::int32_t month) {
    const auto* row = RowOf<TMonthNames>(month);
    return row ? row->MenuCaption : std::string_view{};
}
