/*
 * Converts an archive's description between a TArchiveStation and the "clé = valeur" lines of its
 * station.txt. Writing goes field by field through Put; reading splits the text into lines,
 * matches each key against the same constants, and hands left-out months to ParseLeftOut. The two
 * directions must stay in step: a month written by MonthText has to satisfy ParseMonth, and a key
 * changed here no longer matches the files already written. The parser works on views into the
 * caller's text, but the station it returns owns copies of its strings.
 */
#include "data/ArchiveStation.h"

#include <charconv>
#include <cstdio>

#include "data/Calendar.h"
#include "data/Errors.h"
#include "data/SafeFile.h"

namespace {

constexpr std::string_view kStationKey = "station";
constexpr std::string_view kNameKey = "nom";
constexpr std::string_view kSourceKey = "source";
constexpr std::string_view kFileKey = "fichier";
constexpr std::string_view kFirstDayKey = "premier jour";
constexpr std::string_view kLastDayKey = "dernier jour";
constexpr std::string_view kImportedOnKey = "importé le";
constexpr std::string_view kLatitudeKey = "latitude";
constexpr std::string_view kLongitudeKey = "longitude";
constexpr std::string_view kAltitudeKey = "altitude";
constexpr std::string_view kConventionKey = "convention";
constexpr std::string_view kLeftOutKey = "mois laissé de côté";
constexpr std::string_view kLeftOutRunKey = "mois laissés de côté";
// Used by the writer alone; the parser splits at the first '=' and trims both sides, so "nom=X"
// reads like "nom = X".
constexpr std::string_view kSeparator = " = ";

std::string Quoted(const std::string& text) {
    return "« " + text + " »";
}

// Returns a view into the same bytes, valid only as long as they are. A '\r' is dropped at the end
// only, which lets lines ending in CRLF read like the others.
std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// An empty value writes no line at all, and the field then reads back as its default empty string.
void Put(std::string& text, std::string_view key, std::string_view value) {
    if (value.empty())
        return;
    text.append(key).append(kSeparator).append(value).append("\n");
}

std::string MonthText(std::int32_t year, std::int32_t month) {
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d", static_cast<int>(year), static_cast<int>(month));
    return text;
}

// "1990-02": the year and the month.
std::optional<std::pair<std::int32_t, std::int32_t>> ParseMonth(std::string_view text) {
    // The exact length makes the fixed positions used below valid.
    if (text.size() != 7 || text[4] != '-')
        return std::nullopt;
    const auto year = ParseYear(text.substr(0, 4));
    if (!year || !AllDigits(text.substr(5, 2)))
        return std::nullopt;
    const std::int32_t month = (text[5] - '0') * 10 + (text[6] - '0');
    if (month < 1 || month > 12)
        return std::nullopt;
    return std::pair(*year, month);
}

// "1990-02 : jours 1 et 2 sans NG", "1901-01 à 1950-12 : pas de nébulosité
// (CC)"; the end of a run not before its start.
std::optional<TArchiveLeftOut> ParseLeftOut(std::string_view value) {
    // substr clamps on a shorter value and ParseMonth then refuses it, so past this check the
    // value holds at least 7 bytes and substr(7) cannot throw.
    const auto first = ParseMonth(value.substr(0, 7));
    if (!first)
        return std::nullopt;
    TArchiveLeftOut run{first->first, first->second, {}, 0, 0};
    std::string_view rest = value.substr(7);
    constexpr std::string_view kTo = " à ";
    // Sizes count bytes: " à " takes 4 in UTF-8, the accented letter being 2 of them.
    if (rest.substr(0, kTo.size()) == kTo) {
        const auto last = ParseMonth(rest.substr(kTo.size(), 7));
        if (!last)
            return std::nullopt;
        run.LastYear = last->first;
        run.LastMonth = last->second;
        // Keys count months: "1990-05 à 1990-02" gives 23884 and 23881, and is refused.
        if (run.LastKey() < run.FirstKey())
            return std::nullopt;
        // A run of one month is brought back to the single-month form, LastYear 0, so that it
        // compares equal to the same month written without " à ".
        if (run.LastKey() == run.FirstKey())
            run.LastYear = run.LastMonth = 0;
        rest.remove_prefix(kTo.size() + 7);
    }
    // The first colon ends the months, so the reason may hold others. Without a colon the reason
    // is empty and the line is still accepted.
    const std::size_t colon = rest.find(':');
    run.Reason = colon == std::string_view::npos ? std::string() : std::string(Trimmed(rest.substr(colon + 1)));
    return run;
}

} // namespace

// Padding gives 1014002 as "01014002"; the parser reads it back in base ten as the same number,
// and the source decides the zeros again when it is written.
std::string StationNumberText(std::int32_t number, std::string_view source) {
    if (source != "Météo-France")
        return std::to_string(number);
    char text[16];
    std::snprintf(text, sizeof text, "%08d", static_cast<int>(number));
    return text;
}

// front() on an empty view is undefined, hence the first test.
bool IsHiddenName(std::string_view name) {
    return !name.empty() && name.front() == '.';
}

std::string ArchiveStationText(const TArchiveStation& station) {
    std::string text;
    Put(text, kStationKey, StationNumberText(station.Number, station.Source));
    Put(text, kNameKey, station.Name);
    Put(text, kSourceKey, station.Source);
    Put(text, kFileKey, station.File);
    Put(text, kLatitudeKey, station.Latitude);
    Put(text, kLongitudeKey, station.Longitude);
    Put(text, kAltitudeKey, station.Altitude);
    Put(text, kFirstDayKey, station.FirstDay);
    Put(text, kLastDayKey, station.LastDay);
    Put(text, kImportedOnKey, station.ImportedOn);
    for (const std::string& convention : station.Conventions)
        Put(text, kConventionKey, convention);
    for (const TArchiveLeftOut& run : station.LeftOut) {
        // Comparing keys rather than testing LastYear for 0 also gives the singular form to a run
        // whose two ends are the same month.
        if (run.LastKey() == run.FirstKey())
            Put(text, kLeftOutKey, MonthText(run.Year, run.Month) + " : " + run.Reason);
        else
            Put(text, kLeftOutRunKey,
                MonthText(run.Year, run.Month) + " à " + MonthText(run.LastYear, run.LastMonth) + " : " + run.Reason);
    }
    return text;
}

TArchiveStation ParseArchiveStation(std::string_view text, const std::string& fileName) {
    TArchiveStation station;
    bool hasNumber = false;
    int lineNumber = 0;
    // Builds the error without throwing it; lineNumber is captured by reference, so the message
    // names the line being read at the time of the call.
    const auto fault = [&](const std::string& what) {
        return TProgramError(Quoted(fileName) + ", ligne " + std::to_string(lineNumber) + " : " + what);
    };
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = Trimmed(text.substr(0, end));
        // The last line may lack its '\n': the whole rest is then consumed, which ends the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++lineNumber;
        if (line.empty())
            continue;
        // Only the first '=' separates, so a value may contain more of them.
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            throw fault("« clé = valeur » est attendu");
        const std::string_view key = Trimmed(line.substr(0, equals));
        const std::string value(Trimmed(line.substr(equals + 1)));
        if (key == kStationKey) {
            std::int32_t number = 0;
            const auto [at, status] = std::from_chars(value.data(), value.data() + value.size(), number);
            // from_chars reports an empty or overflowing number through status, and stops early on
            // "269x", which the end pointer shows. It would accept "-5", hence the digits test.
            if (status != std::errc{} || at != value.data() + value.size() || !AllDigits(value))
                throw fault("numéro de station " + Quoted(value) + " incorrect");
            station.Number = number;
            hasNumber = true;
        } else if (key == kNameKey) {
            station.Name = value;
        } else if (key == kSourceKey) {
            station.Source = value;
        } else if (key == kFileKey) {
            station.File = value;
        } else if (key == kFirstDayKey) {
            station.FirstDay = value;
        } else if (key == kLastDayKey) {
            station.LastDay = value;
        } else if (key == kImportedOnKey) {
            station.ImportedOn = value;
        } else if (key == kLatitudeKey) {
            station.Latitude = value;
        } else if (key == kLongitudeKey) {
            station.Longitude = value;
        } else if (key == kAltitudeKey) {
            station.Altitude = value;
        } else if (key == kConventionKey) {
            // Conventions and left-out months accumulate in file order; for the other keys a
            // repeated line replaces the earlier value.
            station.Conventions.push_back(value);
        } else if (key == kLeftOutKey || key == kLeftOutRunKey) {
            const auto month = ParseLeftOut(value);
            if (!month)
                throw fault("mois " + Quoted(value) +
                            " incorrect : « AAAA-MM : raison » ou « AAAA-MM à AAAA-MM : raison » est attendu");
            station.LeftOut.push_back(*month);
        }
    }
    // A flag of its own is needed because 0 is accepted as a station number and is also the
    // field's default.
    if (!hasNumber) {
        lineNumber = 0;
        throw TProgramError(Quoted(fileName) + " : la ligne « station = N » manque");
    }
    return station;
}

std::optional<TArchiveStation> ReadArchiveStation(const std::filesystem::path& archive) {
    const std::filesystem::path path = archive / std::string(kArchiveStationFile);
    const std::optional<std::string> bytes = ReadSafeFile(path.string(), kArchiveStationMaxBytes);
    if (!bytes)
        return std::nullopt;
    // The full path is passed as the name, so a message tells which archive's file is malformed.
    return ParseArchiveStation(*bytes, path.string());
}
