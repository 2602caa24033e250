#include "data/StationFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "data/SystemReason.h"

namespace {

constexpr std::string_view kColumnLineStart = "STN,YYYYMMDD,";
constexpr std::size_t kNoColumn = static_cast<std::size_t>(-1);

// Blanks around a field, and between "#" and the column names. A CR is not
// one: it is taken off only at the end of a line, where CR LF ends it.
constexpr bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Text of the file as a message shows it: blanks around it dropped, every
// byte that is not printable ASCII as "?", at most 24 characters, so that a
// message stays one readable line whatever the file holds.
std::string Printable(std::string_view text) {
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

std::string Shown(std::string_view field) {
    return QuotedName(Printable(field));
}

std::string Plural(std::size_t count, std::string_view one, std::string_view many) {
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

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

constexpr std::uint8_t kRoleNone = 0;
constexpr std::uint8_t kRoleStation = 1;
constexpr std::uint8_t kRoleDate = 2;
constexpr std::uint8_t kRoleFirstValue = 3;

bool IsColumnLine(std::string_view line) {
    if (line.empty() || line.front() != '#')
        return false;
    line.remove_prefix(1);
    while (!line.empty() && IsBlank(line.front()))
        line.remove_prefix(1);
    return line.substr(0, kColumnLineStart.size()) == kColumnLineStart;
}

TColumnMap MapColumns(std::string_view line, const std::string& fileName, int lineNumber) {
    line.remove_prefix(1); // the "#"
    std::vector<std::string_view> names;
    for (;;) {
        const std::size_t comma = line.find(',');
        names.push_back(TrimBlanks(line.substr(0, comma)));
        if (comma == std::string_view::npos)
            break;
        line.remove_prefix(comma + 1);
    }
    TColumnMap map;
    map.Count = names.size();
    for (const std::string_view name : names)
        map.Names.push_back(Printable(name));
    map.Role.assign(names.size(), kRoleNone);
    map.Role[0] = kRoleStation; // the line starts "STN,YYYYMMDD," by definition
    map.Role[1] = kRoleDate;
    for (std::size_t k = 0; k < kStationColumnCount; ++k) {
        std::size_t found = kNoColumn;
        for (std::size_t i = 2; i < names.size() && found == kNoColumn; ++i)
            if (names[i] == kStationColumnNames[k] && map.Role[i] == kRoleNone)
                found = i;
        if (found == kNoColumn)
            throw TStationFileError(fileName, lineNumber,
                                    "la colonne " + std::string(kStationColumnNames[k]) +
                                        " manque dans la ligne des colonnes");
        map.Role[found] = static_cast<std::uint8_t>(kRoleFirstValue + k);
        map.LastRole = std::max(map.LastRole, found);
    }
    return map;
}

enum class TFieldKind { Blank, Value, NotInteger, OutOfRange };

// One field from `p` to the next "," or `end`; `p` is left on that "," or
// at `end`. Written out by hand because the rule is exactly this one (blanks
// around, an optional sign, decimal digits, nothing else), which from_chars
// and strtol each widen or narrow (no "+" for one, leading blanks and other
// bases for the other), and because it runs over 500,000 fields.
TFieldKind ReadField(const char*& p, const char* end, std::int32_t& value) {
    while (p != end && IsBlank(*p))
        ++p;
    if (p == end || *p == ',')
        return TFieldKind::Blank;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    std::int64_t magnitude = 0;
    const char* digits = p;
    bool tooLarge = false;
    while (p != end && static_cast<unsigned>(*p - '0') <= 9) {
        magnitude = magnitude * 10 + (*p - '0');
        if (magnitude > std::int64_t{1} << 31) {
            tooLarge = true;
            magnitude = std::int64_t{1} << 31;
        }
        ++p;
    }
    const bool hasDigits = p != digits;
    while (p != end && IsBlank(*p))
        ++p;
    if (!hasDigits || (p != end && *p != ',')) {
        while (p != end && *p != ',')
            ++p;
        return TFieldKind::NotInteger;
    }
    const std::int64_t signedValue = negative ? -magnitude : magnitude;
    if (tooLarge || signedValue > INT32_MAX || signedValue < INT32_MIN)
        return TFieldKind::OutOfRange;
    value = static_cast<std::int32_t>(signedValue);
    return TFieldKind::Value;
}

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
constexpr std::size_t kFastLineWords = 8;
constexpr std::size_t kFastLineBytes = kFastLineWords * 64;

bool ReadFieldsFast(std::string_view line, const TColumnMap& columns, TStationDay& day, TKeyFields& keys) {
#if defined(__SSE2__)
    const std::size_t size = line.size();
    if (size == 0 || size > kFastLineBytes)
        return false;
    // One word more than the line needs, zero, for the byte after the end.
    std::uint64_t comma[kFastLineWords + 1] = {};
    std::uint64_t blank[kFastLineWords + 1] = {};
    std::uint64_t digit[kFastLineWords + 1] = {};
    std::uint64_t sign[kFastLineWords + 1] = {};
    const __m128i zero = _mm_setzero_si128();
    const std::size_t words = (size + 63) / 64;
    for (std::size_t w = 0; w < words; ++w) {
        // Four blocks of 16 bytes make one word of each mask.
        std::uint64_t c = 0;
        std::uint64_t b = 0;
        std::uint64_t d = 0;
        std::uint64_t g = 0;
        std::uint64_t known = 0;
        std::uint64_t valid = ~std::uint64_t{0};
        for (unsigned block = 0; block < 4; ++block) {
            const std::size_t at = w * 64 + block * 16;
            if (at >= size)
                break;
            __m128i bytes;
            if (at + 16 <= size) {
                bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line.data() + at));
            } else {
                alignas(16) char tail[16] = {};
                std::memcpy(tail, line.data() + at, size - at);
                bytes = _mm_load_si128(reinterpret_cast<const __m128i*>(tail));
            }
            const unsigned shift = block * 16;
            const auto mask = [&](__m128i matches) {
                return std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(matches))} << shift;
            };
            const std::uint64_t comma16 = mask(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(',')));
            const std::uint64_t blank16 = mask(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')));
            const std::uint64_t sign16 = mask(
                _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('+')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('-'))));
            // A digit: byte - '0' is at most 9 as an unsigned byte.
            const __m128i offset = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
            const std::uint64_t digit16 = mask(_mm_cmpeq_epi8(_mm_subs_epu8(offset, _mm_set1_epi8(9)), zero));
            c |= comma16;
            b |= blank16;
            g |= sign16;
            d |= digit16;
            known |= comma16 | blank16 | sign16 | digit16;
        }
        if (size < (w + 1) * 64)
            valid = (std::uint64_t{1} << (size - w * 64)) - 1;
        if ((known & valid) != valid)
            return false;
        comma[w] = c & valid;
        blank[w] = b & valid;
        digit[w] = d & valid;
        sign[w] = g & valid;
    }
    // Bit i of Next(x): bit i + 1 of x, the byte after byte i.
    const auto next = [](const std::uint64_t* x, std::size_t w) { return x[w] >> 1 | x[w + 1] << 63; };
    std::uint64_t bad = 0;
    std::size_t commas = 0;
    std::uint64_t run[kFastLineWords + 1] = {};
    for (std::size_t w = 0; w < words; ++w) {
        bad |= digit[w] & (next(blank, w) | next(sign, w));
        bad |= sign[w] & ~next(digit, w);
        commas += static_cast<std::size_t>(__builtin_popcountll(comma[w]));
        run[w] = digit[w];
    }
    if (bad != 0 || commas + 1 != columns.Count)
        return false;
    // Where ten digits in a row start, by doubling: runs of 2, 4, 8, then 8
    // followed by 2.
    const auto ahead = [](const std::uint64_t* x, std::size_t w, unsigned k) {
        return x[w] >> k | x[w + 1] << (64 - k);
    };
    std::uint64_t two[kFastLineWords + 1] = {};
    for (std::size_t w = 0; w < words; ++w)
        two[w] = run[w] & ahead(run, w, 1);
    std::uint64_t four[kFastLineWords + 1] = {};
    for (std::size_t w = 0; w < words; ++w)
        four[w] = two[w] & ahead(two, w, 2);
    std::uint64_t eight[kFastLineWords + 1] = {};
    for (std::size_t w = 0; w < words; ++w)
        eight[w] = four[w] & ahead(four, w, 4);
    for (std::size_t w = 0; w < words; ++w)
        if ((eight[w] & ahead(two, w, 8)) != 0)
            return false;

    const auto value = [&](std::size_t from, std::size_t to, std::size_t index) {
        const std::uint8_t role = columns.Role[index];
        if (role == kRoleNone)
            return;
        while (from < to && line[from] == ' ')
            ++from;
        if (from == to)
            return; // blank: not measured
        const bool negative = line[from] == '-';
        from += line[from] == '-' || line[from] == '+' ? 1 : 0;
        std::int32_t magnitude = 0;
        for (; from < to; ++from)
            magnitude = magnitude * 10 + (line[from] - '0');
        Store(role, negative ? -magnitude : magnitude, day, keys);
    };
    std::size_t index = 0;
    std::size_t start = 0;
    for (std::size_t w = 0; w < words && index <= columns.LastRole; ++w) {
        for (std::uint64_t bits = comma[w]; bits != 0 && index <= columns.LastRole; bits &= bits - 1) {
            const std::size_t at = w * 64 + static_cast<std::size_t>(__builtin_ctzll(bits));
            value(start, at, index);
            ++index;
            start = at + 1;
        }
    }
    if (index <= columns.LastRole)
        value(start, size, index);
    return true;
#else
    (void)line;
    (void)columns;
    (void)day;
    (void)keys;
    return false;
#endif
}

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
    void Learn(std::string_view line, const TColumnMap& columns) {
        Size_ = 0;
        Short_ = true;
        if (line.size() > kFastLineBytes)
            return;
        std::size_t from = 0;
        std::size_t index = 0;
        Fields_ = 0;
        Commas_.fill(0);
        for (std::size_t at = 0; at <= line.size(); ++at) {
            if (at < line.size() && line[at] != ',')
                continue;
            if (at - from > 9)
                return;
            if (at < line.size())
                Commas_[at / 64] |= std::uint64_t{1} << (at % 64);
            if (columns.Role[index] != kRoleNone) {
                TField& field = Field_[Fields_++];
                field.End = static_cast<std::uint16_t>(at);
                field.Width = static_cast<std::uint8_t>(at - from);
                Short_ = Short_ && field.Width <= 8;
                field.Shift = static_cast<std::uint8_t>(from % 8);
                field.Byte = static_cast<std::uint16_t>(from / 8);
                field.Slot = static_cast<std::uint8_t>(columns.Role[index] - kRoleStation);
            }
            ++index;
            from = at + 1;
        }
        Size_ = line.size();
        Valid_.fill(0);
        for (std::size_t at = 0; at < line.size(); at += 64)
            Valid_[at / 64] = line.size() - at >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << (line.size() - at)) - 1;
    }

    // The needed values of `line` when it fits the template. The line lies
    // in the bytes from `begin` to `end`, which may be read around it; at
    // least 8 bytes before it (the column line) are read, never past `end`.
    bool Read(std::string_view line, const char* begin, const char* end, TStationDay& day, TKeyFields& keys) const {
#if defined(__SSE2__)
        const std::size_t size = line.size();
        if (size != Size_ || size == 0)
            return false;
        constexpr std::size_t kBlocks = kFastLineBytes / 16;
        // 16 bits a block, read back as 64-bit words; the digits have one
        // word more, zero, for the fields' windows.
        std::uint16_t digit[kBlocks + 4];
        std::uint16_t blank[kBlocks];
        std::uint16_t sign[kBlocks];
        std::uint16_t comma[kBlocks];
        const std::size_t blocks = (size + 15) / 16;
        const std::size_t words = (size + 63) / 64;
        // The blocks are read whole, past the line's end where the bytes go
        // on; the file's last line is read from a copy.
        const char* text = line.data();
        alignas(16) char copy[kFastLineBytes];
        if (static_cast<std::size_t>(end - text) < blocks * 16) {
            std::memcpy(copy, text, size);
            std::memset(copy + size, 0, blocks * 16 - size);
            text = copy;
        }
        const __m128i zero = _mm_setzero_si128();
        for (std::size_t block = 0; block < blocks; ++block) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + block * 16));
            // A digit: byte - '0' is at most 9 as an unsigned byte.
            const __m128i isDigit =
                _mm_cmpeq_epi8(_mm_subs_epu8(_mm_sub_epi8(bytes, _mm_set1_epi8('0')), _mm_set1_epi8(9)), zero);
            const __m128i isSign =
                _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('+')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('-')));
            digit[block] = static_cast<std::uint16_t>(_mm_movemask_epi8(isDigit));
            blank[block] = static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' '))));
            sign[block] = static_cast<std::uint16_t>(_mm_movemask_epi8(isSign));
            comma[block] = static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(','))));
        }
        for (std::size_t block = blocks; block < words * 4; ++block)
            digit[block] = blank[block] = sign[block] = comma[block] = 0;
        const auto word = [](const std::uint16_t* masks, std::size_t w) {
            std::uint64_t bits = 0;
            std::memcpy(&bits, masks + 4 * w, sizeof bits);
            return bits;
        };
        std::uint64_t bad = 0;
        std::uint64_t digitCarry = 0; // the byte before the line reads as a comma
        std::uint64_t signCarry = 0;
        for (std::size_t w = 0; w < words; ++w) {
            const std::uint64_t valid = Valid_[w];
            const std::uint64_t d = word(digit, w) & valid;
            const std::uint64_t b = word(blank, w) & valid;
            const std::uint64_t g = word(sign, w) & valid;
            const std::uint64_t c = word(comma, w) & valid;
            // Bit i of the "before" masks: byte i - 1. A sign at the line's
            // end is caught where its bit moves past the end.
            const std::uint64_t digitBefore = d << 1 | digitCarry;
            const std::uint64_t signBefore = g << 1 | signCarry;
            digitCarry = d >> 63;
            signCarry = g >> 63;
            bad |= (~(d | b | g | c) & valid) | (c ^ Commas_[w]) | ((b | g) & digitBefore) | (signBefore & ~d);
        }
        bad |= signCarry; // the last byte a sign, the line a multiple of 64 bytes long
        if (bad != 0)
            return false;

        std::int32_t values[2 + kStationColumnCount] = {};
        std::uint32_t present = 0;
        if (Short_ && line.data() - begin >= 8) {
            // Each field is read as the eight bytes that end it. Bit 4 of a
            // byte is set for a digit and clear for a blank, a sign, a
            // comma, or the line feed before the line: the digits that end
            // the field are the bytes above the highest clear one, and a
            // sign is that byte. They are valued eight at once, the bytes
            // below made zeros.
            for (std::size_t f = 0; f < Fields_; ++f) {
                const TField& field = Field_[f];
                std::uint64_t eight = 0;
                std::memcpy(&eight, line.data() + field.End - 8, sizeof eight);
                const std::uint64_t notDigit = ~eight & 0x1010101010101010ull;
                if ((notDigit >> 60) != 0)
                    continue;       // blank: not measured (a sign has a digit after it)
                unsigned below = 0; // bits below the digits
                bool negative = false;
                if (notDigit != 0) {
                    const unsigned highest = 63u - static_cast<unsigned>(__builtin_clzll(notDigit)); // bit 4 of it
                    below = highest + 4;
                    negative = (eight >> (highest - 4) & 0xFF) == '-';
                }
                eight &= 0x0F0F0F0F0F0F0F0Full & ~std::uint64_t{0} << below;
                eight = (eight * 10 + (eight >> 8)) & 0x00FF00FF00FF00FFull;
                eight = (eight * 100 + (eight >> 16)) & 0x0000FFFF0000FFFFull;
                const auto magnitude = static_cast<std::int32_t>((eight * 10000 + (eight >> 32)) & 0xFFFFFFFFull);
                values[field.Slot] = negative ? -magnitude : magnitude;
                present |= 1u << field.Slot;
            }
        } else {
            // A field of 9 bytes, or a line too near the file's start: each
            // field's digits found from the digit mask (they end it), then
            // read one by one.
            for (std::size_t block = words * 4; block < words * 4 + 4; ++block)
                digit[block] = 0;
            for (std::size_t f = 0; f < Fields_; ++f) {
                const TField& field = Field_[f];
                std::uint64_t window = 0;
                std::memcpy(&window, reinterpret_cast<const unsigned char*>(digit) + field.Byte, sizeof window);
                const std::uint64_t mask = (window >> field.Shift) & ((std::uint64_t{1} << field.Width) - 1);
                if (mask == 0)
                    continue;
                const std::size_t first = field.End - field.Width + static_cast<std::size_t>(__builtin_ctzll(mask));
                std::int32_t magnitude = 0;
                for (std::size_t at = first; at < field.End; ++at)
                    magnitude = magnitude * 10 + (line[at] - '0');
                const bool negative = first > 0 && line[first - 1] == '-';
                values[field.Slot] = negative ? -magnitude : magnitude;
                present |= 1u << field.Slot;
            }
        }
        keys.Station = values[0];
        keys.HasStation = (present & 1u) != 0;
        keys.Date = values[1];
        keys.HasDate = (present & 2u) != 0;
        std::memcpy(day.Values.data(), values + 2, sizeof day.Values);
        day.Measured = present >> 2;
        return true;
#else
        (void)line;
        (void)begin;
        (void)end;
        (void)day;
        (void)keys;
        return false;
#endif
    }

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
    std::array<TField, kStationColumnCount + 2> Field_{};
    std::size_t Fields_ = 0;
    bool Short_ = true; // every needed field of at most 8 bytes
};

std::size_t FieldCount(std::string_view line) {
    std::size_t count = 1;
    for (const char c : line)
        count += c == ',' ? 1 : 0;
    return count;
}

// The text of field `index` of a line, for a message.
std::string_view FieldText(std::string_view line, std::size_t index) {
    for (std::size_t i = 0; i < index; ++i) {
        const std::size_t comma = line.find(',');
        if (comma == std::string_view::npos)
            return {};
        line.remove_prefix(comma + 1);
    }
    return line.substr(0, line.find(','));
}

std::string FormatDate(std::int32_t year, std::int32_t month, std::int32_t day) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d/%02d/%04d", static_cast<int>(day), static_cast<int>(month),
                  static_cast<int>(year));
    return text;
}

class TParser {
public:
    explicit TParser(const std::string& fileName) : FileName(fileName) {}

    TStationRecord Parse(std::string_view bytes) {
        int lineNumber = 0;
        std::optional<TColumnMap> columns;
        Record.Days.reserve(bytes.size() / 200); // KNMI's lines are some 300 bytes long
        const char* p = bytes.data();
        const char* const end = p + bytes.size();
        BytesBegin = p;
        BytesEnd = end;
        while (p != end) {
            if (columns && LineOfTheTemplate(p, end, lineNumber))
                continue;
            const char* lineEnd = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
            const char* next = lineEnd ? lineEnd + 1 : end;
            if (!lineEnd)
                lineEnd = end;
            if (lineEnd != p && lineEnd[-1] == '\r')
                --lineEnd;
            ++lineNumber;
            const std::string_view line(p, static_cast<std::size_t>(lineEnd - p));
            p = next;
            if (!columns) {
                // Everything before the column line is the legend.
                if (IsColumnLine(line))
                    columns = MapColumns(line, FileName, lineNumber);
                continue;
            }
            if ((!line.empty() && line.front() == '#') || TrimBlanks(line).empty())
                continue;
            DataLine(line, lineNumber, *columns);
        }
        if (!columns)
            throw TStationFileError(FileName, 0,
                                    "aucune ligne des colonnes « # STN,YYYYMMDD,… » : ce n'est pas un fichier "
                                    "journalier de station du KNMI");
        return std::move(Record);
    }

private:
    [[noreturn]] void Fault(int lineNumber, const std::string& fault) const {
        throw TStationFileError(FileName, lineNumber, fault);
    }

    // A line of the template's length is where the template's line would
    // end, and the template takes it: then it cannot hold a line feed (the
    // template takes no such byte), so it is that line whole, read without
    // looking for its end. Otherwise nothing is read and `p` stays.
    bool LineOfTheTemplate(const char*& p, const char* end, int& lineNumber) {
        const std::size_t size = Template.Size();
        const auto left = static_cast<std::size_t>(end - p);
        if (size == 0 || left < size)
            return false;
        const char* next = nullptr;
        if (left == size)
            next = end;
        else if (p[size] == '\n')
            next = p + size + 1;
        else if (p[size] == '\r' && left > size + 1 && p[size + 1] == '\n')
            next = p + size + 2;
        else
            return false;
        TStationDay day;
        day.Line = lineNumber + 1;
        TKeyFields keys;
        if (!Template.Read(std::string_view(p, size), BytesBegin, BytesEnd, day, keys))
            return false;
        ++lineNumber;
        p = next;
        Accept(day, keys);
        return true;
    }

    void DataLine(std::string_view line, int lineNumber, const TColumnMap& columns) {
        TStationDay day;
        day.Line = lineNumber;
        TKeyFields keys;
        if (!Template.Read(line, BytesBegin, BytesEnd, day, keys)) {
            if (!ReadFieldsFast(line, columns, day, keys))
                ReadFields(line, lineNumber, columns, day, keys);
            else
                Template.Learn(line, columns);
        }
        Accept(day, keys);
    }

    // The checks of a line's station and date, then the day kept.
    void Accept(TStationDay& day, const TKeyFields& keys) {
        const int lineNumber = day.Line;
        const std::int32_t station = keys.Station;
        const std::int32_t date = keys.Date;
        if (!keys.HasStation)
            Fault(lineNumber, "le numéro de station (STN) manque");
        if (!StationSeen) {
            Record.Station = station;
            StationSeen = true;
            StationLine = lineNumber;
        } else if (station != Record.Station) {
            Fault(lineNumber, "station " + std::to_string(station) + ", alors que la ligne " +
                                  std::to_string(StationLine) + " est de la station " + std::to_string(Record.Station) +
                                  " : un fichier ne doit tenir qu'une station");
        }

        if (!keys.HasDate)
            Fault(lineNumber, "la date (YYYYMMDD) manque");
        day.Year = date / 10000;
        day.Month = date / 100 % 100;
        day.Day = date % 100;
        if (date < 10101 || date > 99991231 || day.Month < 1 || day.Month > 12 || day.Day < 1 ||
            day.Day > DaysInMonth(day.Year, day.Month))
            Fault(lineNumber, "date impossible " + Shown(std::to_string(date)));
        if (!Record.Days.empty()) {
            const TStationDay& before = Record.Days.back();
            if (date <= PreviousDate)
                Fault(lineNumber, "le " + FormatDate(day.Year, day.Month, day.Day) + " ne vient pas après le " +
                                      FormatDate(before.Year, before.Month, before.Day) + " de la ligne " +
                                      std::to_string(before.Line));
        }
        PreviousDate = date;
        Record.Days.push_back(day);
    }

    // The general reader of a line's fields: raises the line's fault.
    void ReadFields(std::string_view line, int lineNumber, const TColumnMap& columns, TStationDay& day,
                    TKeyFields& keys) const {
        const char* p = line.data();
        const char* const end = p + line.size();
        for (std::size_t index = 0; index < columns.Count; ++index) {
            if (index > 0) {
                if (p == end)
                    Fault(lineNumber,
                          Plural(FieldCount(line), "champ", "champs") + " au lieu de " + std::to_string(columns.Count));
                ++p; // the ","
            }
            std::int32_t value = 0;
            const TFieldKind kind = ReadField(p, end, value);
            if (kind == TFieldKind::NotInteger || kind == TFieldKind::OutOfRange)
                BadField(line, lineNumber, columns, index, kind);
            if (kind == TFieldKind::Value)
                Store(columns.Role[index], value, day, keys);
        }
        if (p != end)
            Fault(lineNumber,
                  Plural(FieldCount(line), "champ", "champs") + " au lieu de " + std::to_string(columns.Count));
    }

    [[noreturn]] void BadField(std::string_view line, int lineNumber, const TColumnMap& columns, std::size_t index,
                               TFieldKind kind) const {
        const std::string shown = Shown(FieldText(line, index));
        const std::string& column = columns.Names[index];
        Fault(lineNumber, "colonne " + column + " : " + shown +
                              (kind == TFieldKind::OutOfRange ? " est hors des limites d'un entier"
                                                              : " n'est pas un nombre entier"));
    }

    const std::string& FileName;
    const char* BytesBegin = nullptr;
    const char* BytesEnd = nullptr;
    TLineTemplate Template;
    TStationRecord Record;
    bool StationSeen = false;
    int StationLine = 0;
    std::int32_t PreviousDate = 0;
};

std::string StationFileMessage(const std::string& file, int line, const std::string& fault) {
    std::string text = QuotedName(file);
    if (line > 0)
        text += ", ligne " + std::to_string(line);
    return text + " : " + fault;
}

} // namespace

std::string QuotedName(std::string_view text) {
    std::string quoted = "« ";
    quoted += text;
    quoted += " »";
    return quoted;
}

int DaysInMonth(int year, int month) {
    static constexpr int kLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kLengths[month - 1];
}

TStationFileError::TStationFileError(const std::string& file, int line, const std::string& fault)
    : TProgramError(StationFileMessage(file, line, fault)), Line_(line) {}

TStationRecord ParseStationFile(std::string_view bytes, const std::string& fileName) {
    return TParser(fileName).Parse(bytes);
}

TStationRecord ReadStationFile(const std::string& path) {
    const auto fail = [&](int error) {
        return TStationFileError(path, 0, "lecture impossible (" + SystemReason(error) + ")");
    };
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        throw fail(errno);
    struct TCloser {
        int Fd;
        ~TCloser() { ::close(Fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        throw fail(errno);
    if (S_ISDIR(info.st_mode))
        throw fail(EISDIR);
    if (!S_ISREG(info.st_mode))
        throw TStationFileError(path, 0, "lecture impossible (ce n'est pas un fichier ordinaire)");

    // Read at the size fstat gives, into a buffer that is not zero-filled
    // first, then once more into a small buffer to see the end: the file may
    // have grown since, and a guess in between would cost a copy of the
    // whole file.
    const auto size = static_cast<std::size_t>(info.st_size);
    const auto bytes = std::make_unique_for_overwrite<char[]>(size);
    std::size_t got = 0;
    std::string grown; // what came after that size
    for (;;) {
        char probe[4096];
        const bool full = got == size;
        const ssize_t count = full ? ::read(fd, probe, sizeof probe) : ::read(fd, bytes.get() + got, size - got);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            throw fail(errno);
        }
        if (count == 0)
            break;
        if (full)
            grown.append(probe, static_cast<std::size_t>(count));
        else
            got += static_cast<std::size_t>(count);
    }
    if (grown.empty())
        return ParseStationFile(std::string_view(bytes.get(), got), path);
    return ParseStationFile(std::string(bytes.get(), got) + grown, path);
}
