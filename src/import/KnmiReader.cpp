#include "import/KnmiReader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

#include "data/Calendar.h"
#include "import/FieldText.h"
#include "import/InputFile.h"
#include "import/KnmiFastPath.h"

namespace {

constexpr std::string_view kColumnLineStart = "STN,YYYYMMDD,";
constexpr std::size_t kNoColumn = static_cast<std::size_t>(-1);

std::string Plural(std::size_t count, std::string_view one, std::string_view many) {
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

TColumnMap MapColumns(std::string_view line, const std::string& fileName, int lineNumber) {
    line.remove_prefix(1); // the "#"
    const std::vector<std::string_view> names = ColumnNames(line);
    TColumnMap map;
    map.Count = names.size();
    for (const std::string_view name : names)
        map.Names.push_back(Printable(name));
    map.Role.assign(names.size(), kRoleNone);
    map.Role[0] = kRoleStation; // the line starts "STN,YYYYMMDD," by definition
    map.Role[1] = kRoleDate;
    // A needed column named twice would leave it to chance which of the two
    // the month files get (a renamed column is enough for that).
    for (std::size_t i = 2; i < names.size(); ++i) {
        const bool key = names[i] == "STN" || names[i] == "YYYYMMDD";
        const bool needed =
            std::find(kStationColumnNames.begin(), kStationColumnNames.end(), names[i]) != kStationColumnNames.end() ||
            names[i] == kPressureColumnName;
        if (key || (needed && std::find(names.begin() + 2, names.begin() + static_cast<std::ptrdiff_t>(i), names[i]) !=
                                  names.begin() + static_cast<std::ptrdiff_t>(i)))
            throw TStationFileError(fileName, lineNumber,
                                    "la colonne " + map.Names[i] + " est nommée deux fois dans la ligne des colonnes");
    }
    for (std::size_t k = 0; k < kStationColumnCount; ++k) {
        std::size_t found = kNoColumn;
        for (std::size_t i = 2; i < names.size() && found == kNoColumn; ++i)
            if (names[i] == kStationColumnNames[k])
                found = i;
        if (found == kNoColumn)
            throw TStationFileError(fileName, lineNumber,
                                    "la colonne " + std::string(kStationColumnNames[k]) +
                                        " manque dans la ligne des colonnes");
        map.Role[found] = static_cast<std::uint8_t>(kRoleFirstValue + k);
        map.LastRole = std::max(map.LastRole, found);
    }
    // The air pressure goes to complements.csv where the file has it.
    for (std::size_t i = 2; i < names.size(); ++i) {
        if (names[i] == kPressureColumnName) {
            map.Role[i] = static_cast<std::uint8_t>(kRoleFirstValue + static_cast<unsigned>(TStationColumn::Pg));
            map.LastRole = std::max(map.LastRole, i);
        }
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

// What is left of a line after its last column: KNMI's files of about
// 2014 end every data line with a comma, one empty field more than the
// column line has, and are read as if it were not there.
bool IsTrailingComma(std::string_view rest) {
    return !rest.empty() && rest.front() == ',' && TrimBlanks(rest.substr(1)).empty();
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

class TParser {
public:
    TParser(const std::string& fileName, const std::atomic<bool>* cancel) : FileName(fileName), Cancel(cancel) {}

    TStationRecord Parse(std::string_view bytes) {
        if (bytes.size() > kStationFileCap)
            throw TStationFileError(FileName, 0, StationFileTooLong());
        Record.Days.reserve(bytes.size() / 200); // KNMI's lines are some 300 bytes long
        Feed(bytes);
        return Finish();
    }

    // The file as it comes, chunk after chunk: only whole lines are parsed,
    // the rest of a chunk waits for the next, so that the memory is the
    // record's days and one chunk, whatever the file's size.
    TStationRecord ParseStream(const TChunkReader& next) {
        std::string window;
        std::size_t total = 0;
        for (;;) {
            const std::string_view chunk = next();
            if (chunk.empty())
                break;
            total += chunk.size();
            if (total > kStationFileCap)
                throw TStationFileError(FileName, 0, StationFileTooLong());
            window.append(chunk);
            const std::size_t lastEnd = window.rfind('\n');
            if (lastEnd == std::string::npos) {
                if (window.size() > kLongestStationLine)
                    Fault(LineNumber + 1, StationLineTooLong());
                continue;
            }
            Feed(std::string_view(window).substr(0, lastEnd + 1));
            window.erase(0, lastEnd + 1);
        }
        if (!window.empty())
            Feed(window);
        return Finish();
    }

private:
    // Whole lines of the file (the last one may lack its line feed only at
    // the file's end), after those fed before.
    void Feed(std::string_view bytes) {
        // Every line is a byte at least, and no station file is read past
        // kStationFileCap bytes: a line number always fits.
        static_assert(kStationFileCap < static_cast<std::size_t>(INT32_MAX));
        const char* p = bytes.data();
        const char* const end = p + bytes.size();
        BytesBegin = p;
        BytesEnd = end;
        while (p != end) {
            // A file of millions of lines takes seconds: a signal or the
            // window's cancel is seen within a few thousand.
            if (++SinceCheck == 4096) {
                SinceCheck = 0;
                ThrowIfCancelled(Cancel);
            }
            if (Columns && LineOfTheTemplate(p, end, LineNumber))
                continue;
            const char* lineEnd = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
            const char* next = lineEnd ? lineEnd + 1 : end;
            if (!lineEnd)
                lineEnd = end;
            if (lineEnd != p && lineEnd[-1] == '\r')
                --lineEnd;
            ++LineNumber;
            const std::string_view line(p, static_cast<std::size_t>(lineEnd - p));
            p = next;
            if (!Columns) {
                // Everything before the column line is the legend.
                if (IsKnmiColumnLine(line))
                    Columns = MapColumns(line, FileName, LineNumber);
                continue;
            }
            if ((!line.empty() && line.front() == '#') || TrimBlanks(line).empty())
                continue;
            DataLine(line, LineNumber, *Columns);
        }
    }

    TStationRecord Finish() {
        if (!Columns)
            throw TStationFileError(FileName, 0,
                                    "aucune ligne des colonnes « # STN,YYYYMMDD,… » : ce n'est pas un fichier "
                                    "journalier de station du KNMI");
        return std::move(Record);
    }

    [[noreturn]] void Fault(int lineNumber, const std::string& fault) const {
        throw TStationFileError(FileName, lineNumber, fault);
    }

    // A line of the template's length is where the template's line would
    // end, and the template takes it: then it cannot hold a line feed (the
    // template takes no such byte), so it is that line whole, read without
    // looking for its end. Otherwise nothing is read and `p` stays.
    bool LineOfTheTemplate(const char*& p, const char* end, std::int32_t& lineNumber) {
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
        if (date > Latest)
            Fault(lineNumber,
                  "date " + Shown(std::to_string(date)) + " à venir : un relevé ne tient que des jours passés");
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
        if (p != end && !IsTrailingComma(std::string_view(p, static_cast<std::size_t>(end - p))))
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
    const std::atomic<bool>* Cancel;
    const char* BytesBegin = nullptr;
    const char* BytesEnd = nullptr;
    TLineTemplate Template;
    TStationRecord Record;
    bool StationSeen = false;
    int StationLine = 0;
    std::int32_t PreviousDate = 0;
    std::int32_t Latest = LatestStationDate();
    std::int32_t LineNumber = 0;
    std::optional<TColumnMap> Columns;
    std::uint32_t SinceCheck = 0;
};

} // namespace

bool IsKnmiColumnLine(std::string_view line) {
    if (line.empty() || line.front() != '#')
        return false;
    line.remove_prefix(1);
    while (!line.empty() && IsBlank(line.front()))
        line.remove_prefix(1);
    return line.substr(0, kColumnLineStart.size()) == kColumnLineStart;
}

TStationRecord ParseKnmiFile(std::string_view bytes, const std::string& fileName, const std::atomic<bool>* cancel) {
    return TParser(fileName, cancel).Parse(bytes);
}

TStationRecord ParseKnmiStream(const TChunkReader& next, const std::string& fileName, const std::atomic<bool>* cancel) {
    return TParser(fileName, cancel).ParseStream(next);
}

TStationRecord ReadKnmiFile(const std::string& path) {
    const TInputFile file = ReadInputFile(path);
    return ParseKnmiFile(file.Bytes(), path);
}
