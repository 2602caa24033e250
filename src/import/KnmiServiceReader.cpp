/*
 * Turns a JSON array of day objects into a TStationRecord. The text is first checked for
 * emptiness, HTML and NUL bytes, then parsed whole with the unneeded keys dropped, and its days
 * are checked and appended in the order they come. The days already kept are the state the checks
 * share: the first fixes the station, the last sets the date the next must pass. The first fault
 * ends the reading with a TStationFileError, so no partial record is returned.
 */
#include "import/KnmiServiceReader.h"

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <tuple>
#include <utility>

#include <nlohmann/json.hpp>

#include "data/Calendar.h"
#include "import/FieldText.h"

namespace {

using TJson = nlohmann::json;

constexpr std::string_view kStationKey = "station_code";
constexpr std::string_view kDateKey = "date";

// What the import takes each value in, as its month rules do; outside it the
// value is no measurement, so the answer is no answer of the service.
struct TRange {
    std::int64_t Lowest;
    std::int64_t Highest;
};
// The top of 32 bits, and also the mark for "no limit": RangeText leaves out a bound equal to it
// or to its negative.
constexpr std::int64_t kAny = std::numeric_limits<std::int32_t>::max();
// Indexed by the value of TStationColumn, so the rows must stay in that enum's order. Both bounds
// are themselves accepted.
constexpr std::array<TRange, kStationValueCount> kRanges{{
    {0, 360},      // DDVEC, degrees, 0 calm
    {0, kAny},     // FG, 0.1 m/s
    {-kAny, kAny}, // TG
    {-kAny, kAny}, // TN
    {-kAny, kAny}, // TX
    {-1, kAny},    // SQ, 0.1 h, -1 below 0.05 h
    {-1, kAny},    // RH, 0.1 mm, -1 below 0.05 mm
    {0, 9},        // NG, oktas, 9 sky invisible
    {0, 100},      // UG, %
    {8000, 11000}, // PG, 0.1 hPa
}};

// " (0 à 9)", " (0 au moins)", " d'un entier": the range as a message
// gives it.
std::string RangeText(const TRange& range) {
    // {0, 100} gives " (0 à 100)" and {-1, kAny} gives " (-1 au moins)"; {-kAny, kAny} has no
    // bound worth showing and falls to the last line.
    if (range.Highest != kAny)
        return " (" + std::to_string(range.Lowest) + " à " + std::to_string(range.Highest) + ")";
    if (range.Lowest != -kAny)
        return " (" + std::to_string(range.Lowest) + " au moins)";
    return " d'un entier";
}

// Asked for each key of a day during parsing. A column that Day looks up must pass here, or it
// would be dropped and then reported as missing.
bool Wanted(const std::string& key) {
    if (key == kStationKey || key == kDateKey)
        return true;
    for (std::size_t k = 0; k < kStationValueCount; ++k)
        if (key == StationColumnName(static_cast<TStationColumn>(k)))
            return true;
    return false;
}

// A JSON value as the program shows it in a message: short, printable.
std::string ShownValue(const TJson& value) {
    // Non-ASCII characters come out as escapes and invalid UTF-8 is replaced, not thrown on, so
    // that building a message raises no JSON exception of its own.
    return Shown(value.dump(-1, ' ', true, TJson::error_handler_t::replace));
}

// JSON's white space, which may stand around the answer.
std::string_view TrimWhiteSpace(std::string_view text) {
    const auto white = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && white(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && white(text.back()))
        text.remove_suffix(1);
    return text;
}

// A value must be written as an integer: 12.0 is held as a real and gives nothing, as do a text, a
// boolean and null.
std::optional<std::int64_t> IntegerOf(const TJson& value) {
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    if (value.is_number_unsigned()) {
        const auto unsignedValue = value.get<std::uint64_t>();
        if (unsignedValue > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::numeric_limits<std::int64_t>::max();
        return static_cast<std::int64_t>(unsignedValue);
    }
    return std::nullopt;
}

// "2023-01-01T00:00:00.000Z", or the date alone: the day's midnight UTC, as
// the service writes it. Any other time is not a day of the daily files.
bool ReadDate(const std::string& text, TStationDay& day) {
    const std::string_view view(text);
    // substr(10) throws on a shorter text, hence the length test before it.
    const std::string_view time = view.size() >= 10 ? view.substr(10) : std::string_view{};
    if (view.size() < 10 || view[4] != '-' || view[7] != '-' || !AllDigits(view.substr(0, 4)) ||
        !AllDigits(view.substr(5, 2)) || !AllDigits(view.substr(8, 2)))
        return false;
    if (!time.empty() && time != "T00:00:00.000Z" && time != "T00:00:00Z")
        return false;
    day.Year = (view[0] - '0') * 1000 + (view[1] - '0') * 100 + (view[2] - '0') * 10 + (view[3] - '0');
    day.Month = (view[5] - '0') * 10 + (view[6] - '0');
    day.Day = (view[8] - '0') * 10 + (view[9] - '0');
    // The month is checked before DaysInMonth is called with it. On a refusal `day` already holds
    // the parts read, so the caller must not use them.
    return day.Year >= 1 && day.Month >= 1 && day.Month <= 12 && day.Day >= 1 &&
           day.Day <= DaysInMonth(day.Year, day.Month);
}

std::string DateOf(const TStationDay& day) {
    return FormatDate(day.Year, day.Month, day.Day);
}

// Serves for one answer: Read moves Record out at its end. Name is a reference, so the caller's
// string must outlive the reader.
class TAnswerReader {
public:
    explicit TAnswerReader(const std::string& shownName) : Name(shownName) {}

    TStationRecord Read(std::string_view bytes) {
        // The trimmed view serves the two checks below only. The parser gets `bytes` whole, so the
        // offsets in messages count from the first byte received.
        const std::string_view content = TrimWhiteSpace(bytes);
        if (content.empty())
            Fault("réponse vide : ni jours ni tableau JSON");
        if (content.front() == '<')
            Fault("la réponse est une page HTML, et non les jours demandés (le service est peut-être en "
                  "maintenance, ou l'adresse n'est pas la sienne)");
        // nlohmann's reader takes a NUL byte for the end of its input, which
        // would leave whatever follows unread: JSON has no such byte.
        if (const std::size_t nul = bytes.find('\0'); nul != std::string_view::npos)
            Fault("la réponse n'est pas du JSON (octet nul à l'octet " + std::to_string(nul + 1) + ")");
        TJson answer;
        try {
            // The columns no month file holds are dropped as they are read:
            // the answer of a long period takes the memory of its needed
            // values alone.
            answer = TJson::parse(bytes.begin(), bytes.end(), [](int depth, TJson::parse_event_t event, TJson& parsed) {
                // In an array of objects, the keys of a day are at depth 2; refusing one drops its
                // value too. An object in place of the array has its own keys at depth 1, which
                // stay for the message below.
                if (event == TJson::parse_event_t::key && depth == 2)
                    return Wanted(parsed.get_ref<const std::string&>());
                return true;
            });
        } catch (const TJson::parse_error& error) {
            // The parser counts bytes from 1 and counts the read that meets the end, so input that
            // stops too early gives a position past the size.
            if (error.byte >= bytes.size())
                Fault("réponse tronquée : le JSON s'arrête avant sa fin, après " + std::to_string(bytes.size()) +
                      " octets");
            Fault("la réponse n'est pas du JSON (faute à l'octet " + std::to_string(error.byte) + ")");
        } catch (const TJson::out_of_range&) {
            // A number such as 1e999 raises this. It must be caught before the general exception,
            // its base class.
            Fault("la réponse tient un nombre trop grand pour être lu (au-delà d'un réel double)");
        } catch (const TJson::exception&) {
            Fault("la réponse n'est pas du JSON lisible");
        }
        if (!answer.is_array())
            Fault("la réponse n'est pas un tableau JSON de jours, mais " + ShownValue(answer));
        Record.Days.reserve(answer.size());
        for (std::size_t index = 0; index < answer.size(); ++index)
            Day(answer[index], static_cast<std::int32_t>(index + 1));
        return std::move(Record);
    }

private:
    [[noreturn]] void Fault(const std::string& fault) const { throw TStationFileError(Name, 0, fault); }

    // `day` is null until the date has been read; from then on messages can give the date beside
    // the rank.
    [[noreturn]] void DayFault(std::int32_t rank, const TStationDay* day, const std::string& fault) const {
        std::string where = "jour " + std::to_string(rank) + " de la réponse";
        if (day != nullptr)
            where += " (" + DateOf(*day) + ")";
        Fault(where + " : " + fault);
    }

    void Day(const TJson& value, std::int32_t rank) {
        if (!value.is_object())
            DayFault(rank, nullptr, "un objet JSON est attendu, et non " + ShownValue(value));
        TStationDay day;
        // An answer has no lines, so Line holds the rank from 1, which the date order message
        // quotes.
        day.Line = rank;
        const auto date = value.find(kDateKey);
        if (date == value.end() || !date->is_string())
            DayFault(rank, nullptr, "la date (« date ») manque ou n'est pas un texte");
        if (!ReadDate(date->get_ref<const std::string&>(), day))
            DayFault(rank, nullptr, "date impossible " + ShownValue(*date) + " (AAAA-MM-JJT00:00:00.000Z attendu)");
        const auto station = value.find(kStationKey);
        const std::optional<std::int64_t> number = station == value.end() ? std::nullopt : IntegerOf(*station);
        if (!number || *number < 0 || *number > std::numeric_limits<std::int32_t>::max())
            DayFault(rank, &day, "le numéro de station (« station_code ») manque ou n'est pas un numéro");
        // Days is empty only for the first element, since a faulty day throws and is never
        // skipped.
        if (Record.Days.empty()) {
            Record.Station = static_cast<std::int32_t>(*number);
        } else if (*number != Record.Station) {
            DayFault(rank, &day,
                     "station " + std::to_string(*number) + ", alors que le jour 1 est de la station " +
                         std::to_string(Record.Station) + " : une réponse ne doit tenir qu'une station");
        }
        for (std::size_t k = 0; k < kStationValueCount; ++k) {
            const auto column = static_cast<TStationColumn>(k);
            const std::string name(StationColumnName(column));
            const auto field = value.find(name);
            if (field == value.end()) {
                if (column == TStationColumn::Pg)
                    continue; // a station without pressure: none kept
                DayFault(rank, &day, "la colonne " + name + " manque");
            }
            // Null means not measured: the bit in Measured stays clear, which tells it from a
            // measured 0.
            if (field->is_null())
                continue;
            const std::optional<std::int64_t> integer = IntegerOf(*field);
            if (!integer)
                DayFault(rank, &day, name + " " + ShownValue(*field) + " n'est ni un nombre entier ni null");
            if (*integer < kRanges[k].Lowest || *integer > kRanges[k].Highest)
                DayFault(rank, &day,
                         name + " " + std::to_string(*integer) + " hors des limites" + RangeText(kRanges[k]));
            day.Values[k] = static_cast<std::int32_t>(*integer);
            // Bit k goes with Values[k]: TG, at index 2, sets the bit of value 4.
            day.Measured |= 1u << k;
        }
        if (!Record.Days.empty()) {
            const TStationDay& before = Record.Days.back();
            // Tuples compare year, then month, then day, so 2023-02-01 passes after 2023-01-31. An
            // equal date is refused, which rules out duplicates.
            if (std::tuple(day.Year, day.Month, day.Day) <= std::tuple(before.Year, before.Month, before.Day))
                DayFault(rank, &day,
                         "ne vient pas après le " + DateOf(before) + " du jour " + std::to_string(before.Line));
        }
        Record.Days.push_back(day);
    }

    const std::string& Name;
    TStationRecord Record;
};

} // namespace

TStationRecord ParseKnmiServiceAnswer(std::string_view bytes, const std::string& shownName) {
    return TAnswerReader(shownName).Read(bytes);
}
