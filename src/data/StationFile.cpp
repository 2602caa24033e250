#include "data/StationFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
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
        while (p != end) {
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

    void DataLine(std::string_view line, int lineNumber, const TColumnMap& columns) {
        TStationDay day;
        day.Line = lineNumber;
        TKeyFields keys;
        if (!ReadFieldsFast(line, columns, day, keys))
            ReadFields(line, lineNumber, columns, day, keys);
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

    // Read at the size fstat gives, then once more into a small buffer to
    // see the end: the file may have grown since, and a guess in between
    // would cost a copy of the whole file.
    std::string bytes;
    bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t got = 0;
    for (;;) {
        char probe[4096];
        const bool full = got == bytes.size();
        const ssize_t count =
            full ? ::read(fd, probe, sizeof probe) : ::read(fd, bytes.data() + got, bytes.size() - got);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            throw fail(errno);
        }
        if (count == 0)
            break;
        if (full) {
            bytes.append(probe, static_cast<std::size_t>(count));
        }
        got += static_cast<std::size_t>(count);
    }
    bytes.resize(got);
    return ParseStationFile(bytes, path);
}
