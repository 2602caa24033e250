#include "import/EcadReader.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>

#include "data/Calendar.h"
#include "import/FieldText.h"

namespace {

// Stands in the value column for a day without a measurement: such a day is listed, but counts
// neither as used, nor as suspect, nor as out of range.
constexpr std::int32_t kMissingValue = -9999;

// Where the columns of an element file are.
struct TEcadColumns {
    // The number of names on the column line, which every data line must match in fields.
    std::size_t Count = 0;
    // kNone marks a column not seen. In what ColumnsOf returns, only Staid can still hold it, so
    // Staid alone is tested before use.
    std::size_t Staid = kNone;
    std::size_t Souid = kNone;
    std::size_t Date = kNone;
    std::size_t Value = kNone;
    std::size_t Quality = kNone;
    std::string Element;
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
};

// "DATE" has this shape too, which is why ColumnsOf compares with it first; "STAID" and "SOUID"
// are too long to pass.
bool IsElementName(std::string_view name) {
    return !name.empty() && name.size() <= 4 && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

// The column line, found by its text: SOUID, DATE, an element XX and its
// Q_XX, and STAID in the newer layout, in any order, blanks around names.
std::optional<TEcadColumns> ColumnsOf(std::string_view line) {
    // A cheap test that drops most lines of prose before any splitting. A sentence holding both
    // words is still refused below, at its first unknown name.
    if (line.find("SOUID") == std::string_view::npos || line.find("DATE") == std::string_view::npos)
        return std::nullopt;
    const std::vector<std::string_view> names = ColumnNames(line);
    TEcadColumns columns;
    columns.Count = names.size();
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string_view name = names[i];
        std::size_t* slot = nullptr;
        if (name == "STAID")
            slot = &columns.Staid;
        else if (name == "DATE")
            slot = &columns.Date;
        else if (name.substr(0, 2) == "Q_" && IsElementName(name.substr(2)))
            slot = &columns.Quality;
        else if (name == "SOUID")
            slot = &columns.Souid;
        else if (IsElementName(name) && columns.Value == TEcadColumns::kNone)
            slot = &columns.Value;
        else
            return std::nullopt;
        // A column named twice leaves its place in doubt, so the line is refused. A second element
        // name never gets here: the test on columns.Value sends it to the last branch.
        if (slot && *slot != TEcadColumns::kNone)
            return std::nullopt;
        if (slot)
            *slot = i;
    }
    // The quality must belong to the value: TG with Q_TG is accepted, TG with Q_TX is not. STAID
    // may be absent, as in the older layout.
    if (columns.Souid == TEcadColumns::kNone || columns.Date == TEcadColumns::kNone ||
        columns.Value == TEcadColumns::kNone || columns.Quality == TEcadColumns::kNone ||
        names[columns.Quality].substr(2) != names[columns.Value])
        return std::nullopt;
    columns.Element = std::string(names[columns.Value]);
    return columns;
}

// "(STAID: 4970)" in the header, blanks allowed after the colon.
std::optional<std::int32_t> HeaderStation(std::string_view line) {
    const std::size_t at = line.find("(STAID:");
    if (at == std::string_view::npos)
        return std::nullopt;
    // 7 is the length of "(STAID:". The closing parenthesis must follow the digits at once, and a
    // number beyond 32 bits gives nothing, like a line without the mark.
    std::string_view rest = TrimBlanks(line.substr(at + 7));
    std::int32_t number = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), number);
    if (error != std::errc() || end == rest.data() || end == rest.data() + rest.size() || *end != ')')
        return std::nullopt;
    return number;
}

// A station's name as station.txt and messages give it, in UTF-8: as it is
// when it is UTF-8 already, otherwise read as Latin-1 (the older files' one
// other encoding); a control character as "?".
std::string Utf8Name(std::string_view name) {
    bool utf8 = true;
    for (std::size_t i = 0; i < name.size() && utf8;) {
        const auto c = static_cast<unsigned char>(name[i]);
        // The lead byte's high bits give the length of the sequence, 0 for a byte that cannot
        // start one. A Latin-1 "é" (0xE9) announces three bytes; unless two continuation bytes
        // follow, the whole name is taken as Latin-1.
        const std::size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        // Tested before the loop below, so that a sequence cut by the end of the name is never
        // read past it.
        utf8 = length > 0 && i + length <= name.size();
        for (std::size_t k = 1; utf8 && k < length; ++k)
            utf8 = (static_cast<unsigned char>(name[i + k]) >> 6) == 0x2;
        i += length;
    }
    std::string text;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        // Control characters are below 0x80, so replacing one never breaks a longer UTF-8
        // sequence.
        if (byte < ' ' || byte == 0x7F) {
            text += '?';
        } else if (byte < 0x80 || utf8) {
            text += c;
        } else {
            // Latin-1 codes are Unicode's first 256, so two bytes are enough: 0xE9 gives 0xC0 | 3
            // = 0xC3, then 0x80 | 0x29 = 0xA9.
            text += static_cast<char>(0xC0 | byte >> 6);
            text += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return text;
}

// "... series of station VAEXJOE, SWEDEN (STAID: 1)": the text between.
std::string HeaderName(std::string_view line) {
    constexpr std::string_view kStart = "of station ";
    const std::size_t at = line.find(kStart);
    if (at == std::string_view::npos || line.find("series") == std::string_view::npos)
        return {};
    std::string_view name = line.substr(at + kStart.size());
    // Without "(STAID", find gives npos and the name runs to the end of the line.
    name = TrimBlanks(name.substr(0, name.find("(STAID")));
    return Utf8Name(name);
}

// The number after "STAID" in a file name (TG_STAID000001.txt), the older
// files' one place for their station besides the header.
std::optional<std::int32_t> NameStation(std::string_view fileName) {
    // The folders are cut off first, so that "STAID" in a folder's name is not taken for the
    // file's.
    const std::size_t slash = fileName.find_last_of('/');
    if (slash != std::string_view::npos)
        fileName.remove_prefix(slash + 1);
    const std::size_t at = fileName.find("STAID");
    if (at == std::string_view::npos)
        return std::nullopt;
    std::string_view digits = fileName.substr(at + 5);
    std::int32_t number = 0;
    // The reading stops at the first character that is no digit: "000001.txt" gives 1.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (error != std::errc() || end == digits.data())
        return std::nullopt;
    return number;
}

// The fields of one data line, each an integer with blanks around it.
class TLineFields {
public:
    // One pass over the line's bytes: ECA&D's lines are some 36 bytes of five
    // short fields, too short for a search per comma to pay.
    TLineFields(std::string_view line, const TEcadColumns& columns, const std::string& fileName, int lineNumber)
        : FileName(fileName), LineNumber(lineNumber) {
        std::size_t count = 0;
        std::size_t from = 0;
        for (std::size_t at = 0; at < line.size(); ++at) {
            if (line[at] != ',')
                continue;
            // Fields beyond the array are counted but not stored, so the message can give the
            // line's true number. Once the count matches, every index in the columns has its
            // field.
            if (count < Fields.size())
                Fields[count] = line.substr(from, at - from);
            ++count;
            from = at + 1;
        }
        // The last field has no comma after it. A line ending in a comma therefore has one more
        // field, an empty one, which Integer refuses.
        if (count < Fields.size())
            Fields[count] = line.substr(from);
        ++count;
        if (count != columns.Count)
            Fault(std::to_string(count) + (count == 1 ? " champ" : " champs") + " au lieu de " +
                  std::to_string(columns.Count) + " : une date et deux nombres entiers sont attendus");
    }

    // Blanks, an optional "-", decimal digits, blanks: the one shape of
    // ECA&D's numbers. Written out for the same reason as the splitting
    // above; beyond 32 bits is refused as such.
    std::int32_t Integer(std::size_t index, std::string_view name) const {
        const std::string_view field = Fields[index];
        const char* p = field.data();
        const char* const end = p + field.size();
        while (p != end && IsBlank(*p))
            ++p;
        const bool negative = p != end && *p == '-';
        p += negative ? 1 : 0;
        const char* const digits = p;
        std::int64_t magnitude = 0;
        // As unsigned, a character below '0' becomes a huge number, so one comparison checks both
        // ends.
        while (p != end && static_cast<unsigned>(*p - '0') <= 9) {
            // Held at 2^32, so that a long run of digits cannot overflow 64 bits. That limit is
            // outside the 32-bit range with either sign, so the number is still refused below,
            // while -2147483648 passes.
            magnitude = std::min<std::int64_t>(magnitude * 10 + (*p - '0'), std::int64_t{1} << 32);
            ++p;
        }
        const bool hasDigits = p != digits;
        while (p != end && IsBlank(*p))
            ++p;
        const std::int64_t value = negative ? -magnitude : magnitude;
        // The last argument tells the two faults apart: digits read up to the end of the field
        // mean a well-formed number that is too large; a lone "-" or a stray letter is no number.
        if (!hasDigits || p != end || value > INT32_MAX || value < INT32_MIN)
            BadInteger(field, name, hasDigits && p == end);
        return static_cast<std::int32_t>(value);
    }

    std::string_view Text(std::size_t index) const { return Fields[index]; }

    // Out of the line, so that the usual line's reading stays small.
    [[noreturn, gnu::cold, gnu::noinline]] void BadInteger(std::string_view field, std::string_view name,
                                                           bool tooLarge) const {
        Fault("colonne " + std::string(name) + " : " + Shown(field) +
              (tooLarge ? " est hors des limites d'un entier" : " n'est pas un nombre entier"));
    }

    [[noreturn]] void Fault(const std::string& fault) const { throw TStationFileError(FileName, LineNumber, fault); }

private:
    // A reference, as Fields are views into the line: the object must not outlive the file name or
    // the bytes it was made from.
    const std::string& FileName;
    int LineNumber;
    // A column line names each of its five columns once at most.
    std::array<std::string_view, 5> Fields;
};

bool IsBlankLine(std::string_view line) {
    return TrimBlanks(line).empty();
}

} // namespace

// The pointer leads into kEcadElements itself, and AssembleEcadStation turns it back into an index
// by subtraction. A null result is no error: such a file is parsed without range limits and left
// out of the station.
const TEcadElement* FindEcadElement(std::string_view name) {
    for (const TEcadElement& element : kEcadElements)
        if (element.Name == name)
            return &element;
    return nullptr;
}

namespace {

// The column line and what comes before it, shared by the header's reader
// and the file's.
struct TEcadStart {
    TEcadColumns Columns;
    std::size_t DataAt = 0; // the byte after the column line
    // Counted from 1; the data lines' numbers in messages go on from it.
    int ColumnLine = 0;
    std::optional<std::int32_t> Station;
    std::string Name;
};

// Finds the column line among the first lines. Without it: `needMore`
// when the bytes (not the whole file) end before the limit.
std::optional<TEcadStart> FindStart(std::string_view bytes, bool whole, bool& needMore) {
    TEcadStart start;
    std::size_t at = 0;
    std::string_view line;
    needMore = false;
    // The limit applies to where a line starts: one begun before it is still read whole.
    while (at < kEcadHeaderLimit) {
        // In a partial buffer, a last line without its line break may have lost its end, and a cut
        // column line would pass for prose. More bytes are asked for instead.
        if (!NextLine(bytes, at, line) || (!whole && at == bytes.size() && bytes.back() != '\n')) {
            needMore = !whole; // the last line may be cut
            return std::nullopt;
        }
        ++start.ColumnLine;
        if (auto columns = ColumnsOf(line)) {
            start.Columns = std::move(*columns);
            start.DataAt = at;
            return start;
        }
        // The first line that gives a station or a name wins; later ones do not replace it.
        if (!start.Station)
            start.Station = HeaderStation(line);
        if (start.Name.empty())
            start.Name = HeaderName(line);
    }
    // The limit was reached with needMore still false: more bytes would not help, and the file is
    // taken as not ECA&D's.
    return std::nullopt;
}

} // namespace

// The station comes from the first data line's STAID, else from the header's text, else from the
// file name. Only Found means that the header is complete: Element and StationName may already be
// set when NeedMore is returned. A malformed first data line throws here, before the full parse.
TEcadHeaderState ReadEcadHeader(std::string_view bytes, bool whole, const std::string& fileName, TEcadHeader& header) {
    bool needMore = false;
    const std::optional<TEcadStart> start = FindStart(bytes, whole, needMore);
    if (!start)
        return needMore ? TEcadHeaderState::NeedMore : TEcadHeaderState::NotEcad;
    header.Element = start->Columns.Element;
    header.StationName = start->Name;
    std::optional<std::int32_t> station;
    if (start->Columns.Staid != TEcadColumns::kNone) {
        // The first data line's STAID, when it is there whole.
        std::size_t at = start->DataAt;
        std::string_view line;
        int lineNumber = start->ColumnLine;
        while (NextLine(bytes, at, line)) {
            ++lineNumber;
            if (at == bytes.size() && !whole && (bytes.empty() || bytes.back() != '\n'))
                return TEcadHeaderState::NeedMore;
            if (IsBlankLine(line))
                continue;
            station = TLineFields(line, start->Columns, fileName, lineNumber).Integer(start->Columns.Staid, "STAID");
            break;
        }
        // No data line has been seen yet, but one may follow. In a whole file there is none, and
        // the header or the file name must give the station.
        if (!station && !whole)
            return TEcadHeaderState::NeedMore;
    }
    if (!station)
        station = start->Station;
    if (!station)
        station = NameStation(fileName);
    if (!station)
        throw TStationFileError(fileName, 0,
                                "fichier d'ECA&D sans station : ni colonne STAID, ni « (STAID: N) » dans l'en-tête, "
                                "ni numéro dans le nom du fichier");
    header.Station = *station;
    return TEcadHeaderState::Found;
}

namespace {

// An element file's lines after its header, fed as they come.
class TEcadParser {
public:
    TEcadParser(const std::string& fileName, const std::atomic<bool>* cancel) : FileName(fileName), Cancel(cancel) {
        Series.File = fileName;
    }

    // The bytes from the file's start, with its header whole (`whole`: the
    // whole file). The offset of the first data line, or none while the
    // bytes, not the whole file, may end within the header.
    std::optional<std::size_t> Begin(std::string_view bytes, bool whole) {
        const TEcadHeaderState state = ReadEcadHeader(bytes, whole, FileName, Series.Header);
        if (state == TEcadHeaderState::NeedMore)
            return std::nullopt;
        if (state != TEcadHeaderState::Found)
            throw TStationFileError(FileName, 0,
                                    "aucune ligne des colonnes « SOUID, DATE, XX, Q_XX » : ce n'est pas un fichier "
                                    "d'élément d'ECA&D");
        bool needMore = false;
        const TEcadStart start = *FindStart(bytes, whole, needMore);
        Columns = start.Columns;
        Series.Element = FindEcadElement(Columns.Element);
        QualityName = "Q_" + Columns.Element;
        LineNumber = start.ColumnLine;
        return start.DataAt;
    }

    void Reserve(std::size_t days) { Series.Days.reserve(days); }

    // The number of the last line fed.
    int LinesRead() const { return LineNumber; }

    // Whole data lines, after those fed before.
    void Feed(std::string_view bytes) {
        std::size_t at = 0;
        std::string_view line;
        while (NextLine(bytes, at, line)) {
            ++LineNumber;
            if (++SinceCheck == 4096) {
                SinceCheck = 0;
                ThrowIfCancelled(Cancel);
            }
            if (IsBlankLine(line))
                continue;
            const TLineFields fields(line, Columns, FileName, LineNumber);
            if (Columns.Staid != TEcadColumns::kNone) {
                const std::int32_t station = fields.Integer(Columns.Staid, "STAID");
                if (StationLine == 0)
                    StationLine = LineNumber;
                if (station != Series.Header.Station)
                    fields.Fault("station " + std::to_string(station) + ", alors que la ligne " +
                                 std::to_string(StationLine) + " est de la station " +
                                 std::to_string(Series.Header.Station) + " : un fichier ne doit tenir qu'une station");
            }
            fields.Integer(Columns.Souid, "SOUID"); // read by no one, an integer all the same
            const std::int32_t date = fields.Integer(Columns.Date, "DATE");
            const std::int32_t year = date / 10000;
            const std::int32_t month = date / 100 % 100;
            const std::int32_t day = date % 100;
            if (date < 10101 || date > 99991231 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
                fields.Fault("date impossible " + Shown(fields.Text(Columns.Date)));
            if (date > Latest)
                fields.Fault("date " + Shown(fields.Text(Columns.Date)) +
                             " à venir : un relevé ne tient que des jours passés");
            if (PreviousLine != 0 && date <= Previous)
                fields.Fault("le " + FormatDate(year, month, day) + " ne vient pas après le " +
                             FormatDate(Previous / 10000, Previous / 100 % 100, Previous % 100) + " de la ligne " +
                             std::to_string(PreviousLine));
            const std::int32_t value = fields.Integer(Columns.Value, Columns.Element);
            const std::int32_t quality = fields.Integer(Columns.Quality, QualityName);
            if (quality != 0 && quality != 1 && quality != 9)
                fields.Fault("colonne " + QualityName + " : code de qualité " + Shown(fields.Text(Columns.Quality)) +
                             " inconnu (0 valide, 1 douteux, 9 manquant)");
            TEcadDay entry{date, value, LineNumber, false};
            if (value != kMissingValue && quality == 0) {
                const bool inRange =
                    !Series.Element || (value >= Series.Element->Lowest && value <= Series.Element->Highest);
                entry.Used = inRange;
                Series.OutOfRange += inRange ? 0 : 1;
            }
            Series.Suspect += value != kMissingValue && quality == 1 ? 1 : 0;
            Series.Days.push_back(entry);
            Previous = date;
            PreviousLine = LineNumber;
        }
    }

    TEcadSeries Finish() { return std::move(Series); }

private:
    const std::string& FileName;
    const std::atomic<bool>* Cancel;
    TEcadSeries Series;
    TEcadColumns Columns;
    std::string QualityName;
    int LineNumber = 0;
    std::int32_t Previous = 0;
    int PreviousLine = 0;
    int StationLine = 0;
    std::uint32_t SinceCheck = 0;
    std::int32_t Latest = LatestStationDate();
};

} // namespace

TEcadSeries ParseEcadFile(std::string_view bytes, const std::string& fileName, const std::atomic<bool>* cancel) {
    // Every line is a byte at least: a line number of a file within the cap
    // always fits.
    static_assert(kStationFileCap < static_cast<std::size_t>(INT32_MAX));
    if (bytes.size() > kStationFileCap)
        throw TStationFileError(fileName, 0, StationFileTooLong());
    TEcadParser parser(fileName, cancel);
    const std::size_t dataAt = *parser.Begin(bytes, true);
    parser.Reserve(bytes.size() / 36); // ECA&D's lines are some 36 bytes long
    parser.Feed(bytes.substr(dataAt));
    return parser.Finish();
}

TEcadSeries ParseEcadStream(const TChunkReader& next, const std::string& fileName, const std::atomic<bool>* cancel) {
    TEcadParser parser(fileName, cancel);
    std::string window;
    std::size_t total = 0;
    bool begun = false;
    for (;;) {
        const std::string_view chunk = next();
        const bool ended = chunk.empty();
        total += chunk.size();
        if (total > kStationFileCap)
            throw TStationFileError(fileName, 0, StationFileTooLong());
        window.append(chunk);
        if (!begun) {
            // A header is found within its first 64 kB or never.
            const std::optional<std::size_t> dataAt =
                parser.Begin(window, ended || window.size() > 4 * kEcadHeaderLimit);
            if (!dataAt)
                continue; // the header goes on in the next chunk
            window.erase(0, *dataAt);
            begun = true;
        }
        if (ended)
            break;
        // Only whole lines: the rest waits for the next chunk.
        const std::size_t lastEnd = window.rfind('\n');
        if (lastEnd == std::string::npos) {
            if (window.size() > kLongestStationLine)
                throw TStationFileError(fileName, parser.LinesRead() + 1, StationLineTooLong());
            continue;
        }
        parser.Feed(std::string_view(window).substr(0, lastEnd + 1));
        window.erase(0, lastEnd + 1);
    }
    parser.Feed(window);
    return parser.Finish();
}

// The series are taken to be of one station: their numbers are not compared here. An element given
// twice keeps the last series, and the days are copied, so the record does not depend on the
// series afterwards.
TStationRecord AssembleEcadStation(const std::vector<const TEcadSeries*>& series, const std::string& shownInputs) {
    std::array<const TEcadSeries*, kEcadElements.size()> byElement{};
    for (const TEcadSeries* one : series)
        if (one->Element)
            byElement[static_cast<std::size_t>(one->Element - kEcadElements.data())] = one;
    TStationRecord record;
    std::string missing;
    std::string missingWhat;
    for (std::size_t e = 0; e < kEcadElements.size(); ++e) {
        const TEcadSeries* one = byElement[e];
        if (one) {
            record.Station = one->Header.Station;
            // The first name that is not empty is kept, in the order of kEcadElements.
            if (record.Name.empty())
                record.Name = one->Header.StationName;
        } else if (kEcadElements[e].Needed) {
            missing += (missing.empty() ? "" : ", ") + std::string(kEcadElements[e].Name);
            missingWhat += (missingWhat.empty() ? "" : ", ") + std::string(kEcadElements[e].French);
        }
    }
    // Thrown before any day is joined, with every missing element named at once.
    if (!missing.empty()) {
        std::string station = "station " + std::to_string(record.Station);
        if (!record.Name.empty())
            station += " (" + record.Name + ")";
        throw TStationFileError(shownInputs, 0,
                                station + " : il manque " +
                                    (missing.find(',') == std::string::npos ? "l'élément " : "les éléments ") +
                                    missing + " (" + missingWhat + ") ; rien n'a été écrit");
    }

    // The days every needed element's file lists, walked together in date
    // order; the optional elements are taken where they list the day.
    std::array<std::size_t, kEcadElements.size()> at{};
    // The first element leads, so a day its file does not list is in no record. It must be a
    // needed element: only those are sure to be present after the check above.
    const std::vector<TEcadDay>& first = byElement[0]->Days;
    for (const TEcadDay& lead : first) {
        TStationDay day;
        day.Year = lead.Date / 10000;
        day.Month = lead.Date / 100 % 100;
        day.Day = lead.Date % 100;
        day.Line = lead.Line;
        bool listed = true;
        for (std::size_t e = 0; e < kEcadElements.size(); ++e) {
            const TEcadSeries* one = byElement[e];
            if (!one)
                continue;
            const std::vector<TEcadDay>& days = one->Days;
            // Each element keeps its own position, which only moves forward, so the join reads
            // each list once. A position left behind by the break below catches up on the next
            // leading day.
            std::size_t& i = at[e];
            while (i < days.size() && days[i].Date < lead.Date)
                ++i;
            const bool here = i < days.size() && days[i].Date == lead.Date;
            if (!here) {
                if (kEcadElements[e].Needed) {
                    listed = false;
                    break;
                }
                // An optional element without this day leaves its value unmeasured and the day in
                // place.
                continue;
            }
            if (days[i].Used) {
                const auto k = static_cast<std::size_t>(kEcadElements[e].Column);
                day.Values[k] = days[i].Value;
                // Bit k tells that Values[k] was measured: column 3 sets 8. An unused value leaves
                // the bit clear, so a 0 measured and no measurement stay distinct.
                day.Measured |= 1u << k;
            }
        }
        // Being listed is enough: a day with no usable value at all is still added, with no bit
        // set in Measured.
        if (listed)
            record.Days.push_back(day);
    }
    return record;
}
