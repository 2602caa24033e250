/*
 * Turns a list of daily pressures into the text of complements.csv and back. Parsing is strict: it
 * accepts little beyond what the writer produces and throws at the first wrong line, so a caller
 * gets all the days or none. The reader of an archive fetches the whole file first, then hands its
 * bytes to the parser with the path that the messages quote.
 */
#include "data/Complements.h"

#include <cmath>
#include <cstdio>
#include <tuple>

#include "data/ArchiveStation.h"
#include "data/Calendar.h"
#include "data/Errors.h"
#include "data/FormatReal.h"
#include "data/SafeFile.h"

namespace {

constexpr std::string_view kHeader = "date,pression";

// Digits only, all of them: "0012" is 12, "" or "1a" is nothing.
std::optional<std::int32_t> Digits(std::string_view text) {
    // Without this test an empty field would pass the loop and read as 0.
    if (text.empty())
        return std::nullopt;
    std::int32_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        // Nothing guards against overflow here: callers pass at most four characters, so the value
        // stays within 9999.
        value = value * 10 + (c - '0');
    }
    return value;
}

// The writer's own form alone, one to four digits, a point and one digit,
// read as tenths so that the value is the one written, whatever the locale.
std::optional<double> PressureField(std::string_view text) {
    const auto point = text.find('.');
    // For "1013.2" the point is at 4 and the size is 6. A second decimal or a missing one fails on
    // the size; a sign gets past this test but Digits refuses it.
    if (point == std::string_view::npos || point == 0 || point > 4 || text.size() != point + 2)
        return std::nullopt;
    const auto whole = Digits(text.substr(0, point));
    const auto tenth = Digits(text.substr(point + 1));
    if (!whole || !tenth)
        return std::nullopt;
    // "1013.2" gives 10132 / 10.0, a single rounding, hence the double nearest to 1013.2.
    return static_cast<double>(*whole * 10 + *tenth) / 10.0;
}

} // namespace

std::string ComplementsText(const std::vector<TComplementDay>& days) {
    std::string text(kHeader);
    text += '\n';
    for (const TComplementDay& day : days) {
        char line[64];
        // The zero padding gives the ten-character date that ParseComplements requires.
        std::snprintf(line, sizeof line, "%04d-%02d-%02d,", static_cast<int>(day.Year), static_cast<int>(day.Month),
                      static_cast<int>(day.Day));
        text += line;
        if (day.Pressure)
            text += FileFixed(*day.Pressure, 1);
        text += '\n';
    }
    return text;
}

std::vector<TComplementDay> ParseComplements(std::string_view text, const std::string& file) {
    std::vector<TComplementDay> days;
    std::size_t lineNumber = 0;
    // Captures lineNumber by reference, so each message gives the line being read at that moment.
    const auto fault = [&](const std::string& what) {
        return TProgramError("« " + file + " », ligne " + std::to_string(lineNumber) + " : " + what);
    };
    std::size_t start = 0;
    while (start < text.size()) {
        ++lineNumber;
        const auto end = text.find('\n', start);
        // A file cut short is refused here: "2024-01-02," left from a longer line would otherwise
        // pass for a day without a measure.
        if (end == std::string_view::npos)
            throw fault("la dernière ligne ne finit pas par un saut de ligne");
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (lineNumber == 1) {
            if (line != kHeader)
                throw fault("l'en-tête « " + std::string(kHeader) + " » est attendu");
            continue;
        }
        const auto comma = line.find(',');
        if (comma == std::string_view::npos || line.find(',', comma + 1) != std::string_view::npos)
            throw fault("deux champs séparés par une virgule sont attendus (date,pression)");
        const std::string_view date = line.substr(0, comma);
        const std::string_view pressure = line.substr(comma + 1);
        TComplementDay day;
        // The size test comes first because date[4] and the later substr calls rely on ten
        // characters.
        const auto year = date.size() == 10 && date[4] == '-' && date[7] == '-' ? Digits(date.substr(0, 4))
                                                                                : std::optional<std::int32_t>{};
        const auto month = year ? Digits(date.substr(5, 2)) : std::nullopt;
        const auto dayOfMonth = month ? Digits(date.substr(8, 2)) : std::nullopt;
        if (!year || !month || !dayOfMonth || *year < 1 || *month < 1 || *month > 12 || *dayOfMonth < 1 ||
            *dayOfMonth > DaysInMonth(*year, *month))
            throw fault("date « " + std::string(date) + " » incorrecte : un jour AAAA-MM-JJ du calendrier est attendu");
        day.Year = *year;
        day.Month = *month;
        day.Day = *dayOfMonth;
        // Equality is refused too, so a day cannot appear twice; gaps between days are accepted.
        if (!days.empty() &&
            std::tie(day.Year, day.Month, day.Day) <= std::tie(days.back().Year, days.back().Month, days.back().Day))
            throw fault("le " + std::string(date) + " ne suit pas le jour de la ligne précédente");
        if (!pressure.empty()) {
            day.Pressure = PressureField(pressure);
            if (!day.Pressure)
                throw fault("pression « " + std::string(pressure) +
                            " » incorrecte : des hPa avec une décimale (1013.2) ou rien sont attendus");
        }
        days.push_back(day);
    }
    // Only an empty text leaves the count at 0; a header alone is valid and gives no days.
    if (lineNumber == 0)
        throw TProgramError("« " + file + " » est vide : l'en-tête « " + std::string(kHeader) + " » est attendu");
    return days;
}

std::vector<TComplementDay> ReadComplements(const std::filesystem::path& archive) {
    const std::filesystem::path path = archive / kArchiveComplementsFile;
    const std::optional<std::string> bytes = ReadSafeFile(path.string(), kComplementsMaxBytes);
    if (!bytes)
        return {};
    return ParseComplements(*bytes, path.string());
}
