#pragma once

// The KNMI reader's fast paths: the usual line read a word of masks at a
// time, and the lines of a fixed-width file read at the places of the first.
// Both take only lines that the general reader takes, with the same values.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "import/FieldText.h"
#include "import/StationRecord.h"

// Where the import's values are among the file's columns.
struct TColumnMap {
    std::size_t Count = 0;
    std::size_t Date = 1;
    // For each field of a line, what it is: 0 nothing needed, 1 STN,
    // 2 YYYYMMDD, 3 + k the k-th needed column.
    std::vector<std::uint8_t> Role;
    std::vector<std::string> Names; // as the column line spells them
    std::size_t LastRole = 1;       // the last field with a role
};

inline constexpr std::uint8_t kRoleNone = 0;
inline constexpr std::uint8_t kRoleStation = 1;
inline constexpr std::uint8_t kRoleDate = 2;
inline constexpr std::uint8_t kRoleFirstValue = 3;

// The station number and the date of a line, as read.
struct TKeyFields {
    std::int32_t Station = 0;
    std::int32_t Date = 0;
    bool HasStation = false;
    bool HasDate = false;
};

inline void Store(std::uint8_t role, std::int32_t value, TStationDay& day, TKeyFields& keys) {
    if (role == kRoleStation) {
        keys.Station = value;
        keys.HasStation = true;
    } else if (role == kRoleDate) {
        keys.Date = value;
        keys.HasDate = true;
    } else if (role >= kRoleFirstValue) {
        const unsigned k = static_cast<unsigned>(role - kRoleFirstValue);
        day.Values[k] = value;
        day.Measured |= 1u << k;
    }
}

// The usual line, read at the speed of the file: KNMI's lines are fields of
// blanks, an optional sign and digits, with nothing after the digits. The
// whole line is classified 16 bytes at a time into masks (comma, blank,
// digit, sign; bit i for byte i), and the line is taken here only when the
// masks show that every field has the shape " *([+-]?[0-9]{1,9})?": no
// other byte, no blank or sign after a digit, a digit after every sign, no
// run of ten digits (which could pass 32 bits), as many commas as the column
// line. Then only the fields the import needs are read. Anything else (a
// tab, a blank after a number, a fault) returns false and the line goes to
// the general reader, which accepts or refuses it by the same rule, so the
// outcome never depends on which path took the line. Hand-written because
// no library classifies bytes to this rule; without SSE2 every line takes
// the general reader.
inline constexpr std::size_t kFastLineWords = 8;
inline constexpr std::size_t kFastLineBytes = kFastLineWords * 64;

bool ReadFieldsFast(std::string_view line, const TColumnMap& columns, TStationDay& day, TKeyFields& keys);

// The line before, again: KNMI writes every field at a fixed width, so all
// the data lines of a file have the same length and their commas in the same
// places. The first line the reader above takes, when no field of it is
// longer than 9 bytes (so that no run of ten digits fits in one), becomes the
// template. A later line of the same length is classified 16 bytes at a time
// into masks (digit, blank, sign, comma), and checked on them 64 bytes at a
// time: every byte one of the four, no blank or sign after a digit, a digit
// after every sign, and its commas exactly the template's. Then its needed
// fields are read at the template's places, each field's digits found from
// the digit mask (they end the field) and valued eight at a time. That is the
// rule of the readers above for a line with these commas, so a line the
// template takes is one they take, with the same values; any other line goes
// to them. Hand-written for the same reason as the reader above.
class TLineTemplate {
public:
    // The length of the template's lines; 0 while there is none.
    std::size_t Size() const { return Size_; }

    // Makes `line`, which the reader above has taken, the template when its
    // fields are short enough, in place of the one before.
    void Learn(std::string_view line, const TColumnMap& columns);

    // The needed values of `line` when it fits the template. The line lies
    // in the bytes from `begin` to `end`, which may be read around it; at
    // least 8 bytes before it (the column line) are read, never past `end`.
    bool Read(std::string_view line, const char* begin, const char* end, TStationDay& day, TKeyFields& keys) const;

private:
    struct TField {
        std::uint16_t End = 0;  // the byte after it
        std::uint16_t Byte = 0; // where its digit bits are: byte Byte of the mask
        std::uint8_t Shift = 0; // then bit Shift
        std::uint8_t Width = 0;
        std::uint8_t Slot = 0; // 0 STN, 1 YYYYMMDD, 2 + k the k-th needed column
    };

    std::size_t Size_ = 0;
    std::array<std::uint64_t, kFastLineWords> Commas_{}; // bit i: byte i is a comma
    std::array<std::uint64_t, kFastLineWords> Valid_{};  // bit i: byte i is in the line
    std::array<std::uint64_t, kFastLineWords> Tail_{};   // bit i: byte i is after a trailing comma
    std::array<TField, kStationValueCount + 2> Field_{};
    std::size_t Fields_ = 0;
    bool Short_ = true; // every needed field of at most 8 bytes
};
