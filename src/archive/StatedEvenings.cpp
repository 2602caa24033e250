#include "archive/StatedEvenings.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

#include "data/ArchiveStation.h"
#include "data/CacheFolder.h"
#include "data/CodeTables.h"
#include "data/Errors.h"
#include "data/SafeFile.h"
#include "data/SystemReason.h"
#include "data/WholeFile.h"
#include "forecast/AnalogueText.h"
#include "forecast/Statistical.h"
#include "forecast/StatisticalCache.h"
#include "import/StagedWriter.h"

namespace {

std::string Quoted(std::string_view text) {
    return "« " + std::string(text) + " »";
}

// A value as a message shows it, in « »: what a user typed, or what a file
// holds, which may be anything. Control bytes become "?", so that no message
// moves the terminal's cursor, and a long value is cut after 24 bytes (at a
// character's start), so that the message stays one readable line.
std::string Shown(std::string_view value) {
    constexpr std::size_t kLongest = 24;
    std::string shown;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const auto byte = static_cast<unsigned char>(value[i]);
        if (i >= kLongest && (byte & 0xC0u) != 0x80u) {
            shown += "…";
            break;
        }
        // C0 controls, DEL, and the C1 controls (U+0080 to U+009F, C2 80 to C2 9F).
        const bool c1 = byte == 0xC2 && i + 1 < value.size() && static_cast<unsigned char>(value[i + 1]) < 0xA0;
        if (byte < 0x20 || byte == 0x7F || c1) {
            shown += '?';
            i += c1 ? 1 : 0;
            continue;
        }
        shown += static_cast<char>(byte);
    }
    return Quoted(shown);
}

// Case folded and the accents of French letters removed, so that "Modéré",
// "MODERE" and "modéré" name one speed: users type them as their keyboard
// makes easy, as the replay's choices take them.
std::string Folded(std::string_view text) {
    // The letters U+00C0 to U+00FF, without their accents, by their second
    // UTF-8 byte (0x80 to 0xBF), the capitals and the small letters alike.
    static constexpr std::string_view kBare = "aaaaaaaceeeeiiiidnooooo/ouuuuypsaaaaaaaceeeeiiiidnooooo/ouuuuypy";
    static_assert(kBare.size() == 64);
    std::string folded;
    folded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == 0xC3 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0xBF) {
                folded += kBare[next - 0x80u];
                ++i;
                continue;
            }
        }
        folded += byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : static_cast<char>(byte);
    }
    return folded;
}

bool AllDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A code of a table by its number, its file code, its menu caption or its
// report text.
template <class Table> std::optional<std::int32_t> CodeOf(std::string_view value) {
    constexpr auto count = static_cast<std::int32_t>(Table::Rows.size());
    if (AllDigits(value)) {
        std::int32_t number = 0;
        const auto [end, status] = std::from_chars(value.data(), value.data() + value.size(), number);
        if (status == std::errc{} && end == value.data() + value.size() && number >= 1 && number <= count)
            return number;
        return std::nullopt;
    }
    const std::string folded = Folded(value);
    for (std::int32_t number = 1; number <= count; ++number) {
        const TCodeRow& row = Table::Rows[static_cast<std::size_t>(number - 1)];
        if (folded == Folded(row.FileCode) || folded == Folded(row.MenuCaption) || folded == Folded(row.ReportText))
            return number;
    }
    return std::nullopt;
}

// A number with "." or "," before its decimals, no exponent.
std::optional<double> NumberOf(std::string_view value) {
    std::string text(value);
    std::replace(text.begin(), text.end(), ',', '.');
    const char* first = text.data();
    if (!text.empty() && text.front() == '+')
        ++first;
    double number = 0.0;
    const auto [end, status] = std::from_chars(first, text.data() + text.size(), number, std::chars_format::fixed);
    if (text.empty() || status != std::errc{} || end != text.data() + text.size() || !std::isfinite(number))
        return std::nullopt;
    return number;
}

enum class TKind { Date, Direction, Speed, Sky, Number, Oktas };

struct TField {
    std::string_view Name;
    TKind Kind;
    bool Required;
    double Lowest;
    double Highest;
    std::string_view Unit; // after the range: "°C", "mm"
};

// In the order of the file's columns. The ranges hold every value a station
// can give: the import's 800-1100 hPa, the temperatures ever measured on
// Earth, a day's rain and wind beyond the records.
constexpr std::array<TField, 13> kFields{{
    {"date", TKind::Date, false, 0, 0, ""},
    {"direction", TKind::Direction, true, 0, 0, ""},
    {"vitesse", TKind::Speed, true, 0, 0, ""},
    {"ciel", TKind::Sky, true, 0, 0, ""},
    {"tmin", TKind::Number, true, -90, 60, "°C"},
    {"tmax", TKind::Number, true, -90, 60, "°C"},
    {"pluie", TKind::Number, true, 0, 2000, "mm"},
    {"vent", TKind::Number, false, 0, 400, "km/h"},
    {"nebulosite", TKind::Oktas, false, 0, 8, "octas"},
    {"tmoy", TKind::Number, false, -90, 60, "°C"},
    {"pression", TKind::Number, false, 800, 1100, "hPa"},
    {"humidite", TKind::Number, false, 0, 100, "%"},
    {"insolation", TKind::Number, false, 0, 24, "heures"},
}};

std::string FieldNames(bool requiredOnly) {
    std::string names;
    for (const TField& field : kFields)
        if (!requiredOnly || field.Required) {
            if (!names.empty())
                names += ", ";
            names += field.Name;
        }
    return names;
}

std::string RangeText(const TField& field) {
    const auto whole = [](double value) { return std::to_string(static_cast<int>(value)); };
    return "de " + whole(field.Lowest) + " à " + whole(field.Highest) + " " + std::string(field.Unit);
}

std::string Expected(const TField& field) {
    switch (field.Kind) {
    case TKind::Date:
        return "un jour AAAA-MM-JJ du calendrier est attendu";
    case TKind::Direction:
        return "1 à 8, le nom (nord, sud-ouest…), le code du fichier (so, oo, no, nn, ne, ee, se, ss) ou calme est "
               "attendu";
    case TKind::Speed:
        return "1 à 4, le nom (faible, modéré…) ou le code du fichier (fa, mo, af, tf) est attendu";
    case TKind::Sky:
        return "1 à 4 ou le code du fichier (so, pn, co, tc) est attendu";
    case TKind::Oktas:
        return "un nombre entier d'octas de 0 à 8 est attendu";
    case TKind::Number:
        break;
    }
    return "un nombre est attendu (" + RangeText(field) + ")";
}

// The fields given, by their place in kFields; an empty text is a value
// not given.
using TGiven = std::array<std::optional<std::string_view>, kFields.size()>;

std::variant<TStatedEvening, TStatedEveningFault> EveningOf(const TGiven& given, const TCalendarDate& today) {
    TStatedEvening evening;
    evening.Date = today;
    const auto fault = [](const TField& field, std::string message) {
        return TStatedEveningFault{std::string(field.Name), std::move(message)};
    };
    const auto wrong = [&](const TField& field, std::string_view value) {
        return fault(field, "valeur " + Shown(value) + " incorrecte pour " + std::string(field.Name) + " : " +
                                Expected(field));
    };
    std::array<std::optional<double>, kFields.size()> numbers;
    for (std::size_t k = 0; k < kFields.size(); ++k) {
        const TField& field = kFields[k];
        if (!given[k]) {
            if (field.Required)
                return fault(field,
                             "champ " + Quoted(field.Name) + " absent (obligatoires : " + FieldNames(true) + ")");
            continue;
        }
        const std::string_view value = *given[k];
        switch (field.Kind) {
        case TKind::Date: {
            const std::optional<TCalendarDate> date = ParseDate(value);
            if (!date)
                return wrong(field, value);
            evening.Date = *date;
            break;
        }
        case TKind::Direction: {
            const std::optional<std::int32_t> code = CodeOf<TWindDirection>(value);
            if (!code && Folded(value) != "calme")
                return wrong(field, value);
            evening.Direction = code.value_or(0);
            break;
        }
        case TKind::Speed:
        case TKind::Sky: {
            const std::optional<std::int32_t> code =
                field.Kind == TKind::Speed ? CodeOf<TWindSpeed>(value) : CodeOf<TSkyState>(value);
            if (!code)
                return wrong(field, value);
            (field.Kind == TKind::Speed ? evening.Speed : evening.Sky) = *code;
            break;
        }
        case TKind::Number:
        case TKind::Oktas: {
            const std::optional<double> number = NumberOf(value);
            if (!number || (field.Kind == TKind::Oktas && (!AllDigits(value) || value.size() > 2)))
                return wrong(field, value);
            if (*number < field.Lowest || *number > field.Highest)
                return fault(field, "valeur " + Shown(value) + " hors limites pour " + std::string(field.Name) + " : " +
                                        RangeText(field) + " attendu");
            numbers[k] = *number;
            break;
        }
        }
    }
    evening.TempMin = *numbers[4];
    evening.TempMax = *numbers[5];
    evening.Rain = *numbers[6];
    if (evening.TempMin > evening.TempMax)
        return fault(kFields[4], "tmin " + Shown(*given[4]) + " au-dessus de tmax " + Shown(*given[5]));
    evening.Wind = numbers[7];
    if (numbers[8])
        evening.Cloud = static_cast<std::int32_t>(*numbers[8]);
    evening.TempMean = numbers[9];
    evening.Pressure = numbers[10];
    evening.Humidity = numbers[11];
    evening.Sunshine = numbers[12];
    return evening;
}

// Shortest text that reads back as the same double, "." before decimals.
std::string NumberText(double value) {
    std::array<char, 32> text{};
    const auto result = std::to_chars(text.data(), text.data() + text.size(), value);
    return std::string(text.data(), result.ptr);
}

std::string TwoDigits(std::int32_t value) {
    return (value < 10 ? "0" : "") + std::to_string(value);
}

std::string DateKey(const TCalendarDate& date) {
    std::string year = std::to_string(date.Year);
    year.insert(0, year.size() < 4 ? 4 - year.size() : 0, '0');
    return year + "-" + TwoDigits(date.Month) + "-" + TwoDigits(date.Day);
}

// The values of one line, separated by commas.
std::string Joined(const std::array<std::string, kFields.size()>& values) {
    std::string line;
    for (const std::string& value : values) {
        if (!line.empty() || &value != &values.front())
            line.push_back(',');
        line.append(value);
    }
    return line;
}

std::string HeaderLine() {
    std::array<std::string, kFields.size()> names;
    for (std::size_t k = 0; k < kFields.size(); ++k)
        names[k] = kFields[k].Name;
    return Joined(names);
}

// Beyond this a soirs.csv is no file the program wrote: some 40 000
// evenings, a century of them.
constexpr std::size_t kLargestFile = 4u << 20;

} // namespace

std::variant<TStatedEvening, TStatedEveningFault> ParseStatedEvening(std::string_view text,
                                                                     const TCalendarDate& today) {
    TGiven given;
    std::size_t at = 0;
    while (at < text.size()) {
        if (text[at] == ' ' || text[at] == '\t' || text[at] == '\n') {
            ++at;
            continue;
        }
        const std::size_t end = std::min(text.find_first_of(" \t\n", at), text.size());
        const std::string_view item = text.substr(at, end - at);
        at = end;
        const std::size_t equals = item.find('=');
        if (equals == std::string_view::npos || equals == 0 || equals + 1 == item.size())
            return TStatedEveningFault{{}, Shown(item) + " n'est pas de la forme CHAMP=VALEUR"};
        const std::string_view name = item.substr(0, equals);
        const auto field = std::find_if(kFields.begin(), kFields.end(),
                                        [&](const TField& candidate) { return candidate.Name == name; });
        if (field == kFields.end())
            return TStatedEveningFault{std::string(name),
                                       "champ inconnu " + Shown(name) + " (les champs : " + FieldNames(false) + ")"};
        auto& slot = given[static_cast<std::size_t>(field - kFields.begin())];
        if (slot)
            return TStatedEveningFault{std::string(name), "champ " + Shown(name) + " donné deux fois"};
        slot = item.substr(equals + 1);
    }
    return EveningOf(given, today);
}

TArchiveDay DayOfStatedEvening(const TStatedEvening& evening) {
    TArchiveDay day;
    day.Date = evening.Date;
    day.DirCode = evening.Direction;
    day.SpeedCode = evening.Speed;
    day.SkyCode = evening.Sky;
    day.TempMin = evening.TempMin;
    day.TempMax = evening.TempMax;
    day.Rain = evening.Rain;
    day.Aux1 = evening.Wind ? static_cast<std::int32_t>(std::lround(*evening.Wind)) : -1;
    day.Aux2 = evening.Humidity ? static_cast<std::int32_t>(std::lround(*evening.Humidity)) : -1;
    day.Aux3 = evening.Cloud.value_or(-1);
    day.Aux4 = evening.TempMean.value_or(std::numeric_limits<double>::quiet_NaN());
    day.Pressure = evening.Pressure.value_or(std::numeric_limits<double>::quiet_NaN());
    return day;
}

std::filesystem::path StatedEveningsFile(const std::filesystem::path& archive) {
    return archive / kArchiveStatedEveningsFile;
}

std::string StatedEveningsText(const std::vector<TStatedEvening>& evenings) {
    std::string text = HeaderLine() + "\n";
    const auto number = [](const std::optional<double>& value) { return value ? NumberText(*value) : std::string(); };
    for (const TStatedEvening& evening : evenings) {
        text += Joined({DateKey(evening.Date),
                        evening.Direction == 0 ? std::string("calme")
                                               : std::string(MenuCaption<TWindDirection>(evening.Direction)),
                        std::string(TWindSpeed::Rows[static_cast<std::size_t>(evening.Speed - 1)].FileCode),
                        std::string(TSkyState::Rows[static_cast<std::size_t>(evening.Sky - 1)].FileCode),
                        NumberText(evening.TempMin), NumberText(evening.TempMax), NumberText(evening.Rain),
                        number(evening.Wind), evening.Cloud ? std::to_string(*evening.Cloud) : std::string(),
                        number(evening.TempMean), number(evening.Pressure), number(evening.Humidity),
                        number(evening.Sunshine)});
        text.push_back('\n');
    }
    return text;
}

std::vector<TStatedEvening> ParseStatedEvenings(std::string_view text, const std::string& file) {
    const auto fail = [&](std::size_t line, const std::string& what) {
        throw TProgramError(Quoted(file) + ", ligne " + std::to_string(line) + " : " + what);
    };
    std::vector<TStatedEvening> evenings;
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos)
            fail(lineNumber, "ligne sans fin (le fichier est tronqué)");
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (lineNumber == 1) {
            if (line != HeaderLine())
                fail(1, "l'en-tête " + Quoted(HeaderLine()) + " est attendu");
            continue;
        }
        TGiven given;
        std::size_t count = 0;
        for (std::size_t at = 0;; ++count) {
            const std::size_t comma = std::min(line.find(',', at), line.size());
            if (count < given.size() && comma > at)
                given[count] = line.substr(at, comma - at);
            if (comma == line.size())
                break;
            at = comma + 1;
        }
        if (count + 1 != given.size())
            fail(lineNumber, std::to_string(given.size()) + " champs séparés par des virgules sont attendus");
        if (!given[0])
            fail(lineNumber, "la date manque");
        const auto parsed = EveningOf(given, {});
        if (const auto* fault = std::get_if<TStatedEveningFault>(&parsed))
            fail(lineNumber, fault->Message);
        const TStatedEvening& evening = std::get<TStatedEvening>(parsed);
        if (!evenings.empty() && DayNumber(evening.Date) <= DayNumber(evenings.back().Date))
            fail(lineNumber, "le " + DateText(evening.Date) + " ne suit pas le " + DateText(evenings.back().Date) +
                                 " (les soirs vont dans l'ordre des dates, chacun une fois)");
        evenings.push_back(evening);
    }
    if (lineNumber == 0)
        fail(1, "le fichier est vide (l'en-tête manque)");
    return evenings;
}

std::vector<TStatedEvening> ReadStatedEvenings(const std::filesystem::path& archive) {
    const std::filesystem::path path = StatedEveningsFile(archive);
    const std::string shown = path.string();
    // Never a blocking open (a FIFO in its place), never through a link,
    // never more than a file of evenings can hold.
    const std::optional<std::string> read = ReadSafeFile(shown, kLargestFile);
    if (!read)
        return {};
    const std::string& bytes = *read;
    return ParseStatedEvenings(bytes, shown);
}

TKeptEvenings KeepStatedEvening(const std::filesystem::path& archive, const TStatedEvening& evening) {
    TStagedWriter writer(archive.string(), nullptr);
    TKeptEvenings kept;
    kept.Evenings = ReadStatedEvenings(archive);
    const auto later = std::find_if(kept.Evenings.begin(), kept.Evenings.end(), [&](const TStatedEvening& other) {
        return DayNumber(other.Date) >= DayNumber(evening.Date);
    });
    if (later != kept.Evenings.end() && later->Date == evening.Date) {
        kept.Replaced = true;
        *later = evening;
    } else {
        kept.Evenings.insert(later, evening);
    }
    const std::filesystem::path file = StatedEveningsFile(archive);
    writer.Stage("", file.filename().string(), StatedEveningsText(kept.Evenings), file.string());
    writer.PutInPlace({});
    return kept;
}

namespace {

// The archive's days with these stated ones among them, in date order.
TDayArchive WithStatedDays(const TDayArchive& days, const std::vector<TArchiveDay>& stated) {
    std::vector<TArchiveDay> all;
    all.reserve(days.Days().size() + stated.size());
    std::merge(days.Days().begin(), days.Days().end(), stated.begin(), stated.end(), std::back_inserter(all),
               [](const TArchiveDay& a, const TArchiveDay& b) { return DayNumber(a.Date) < DayNumber(b.Date); });
    return TDayArchive(std::move(all));
}

// The models fitted on the record's days up to the evening at `last`: from
// the cache when it holds that fit; else fitted there by the forecast it
// keeps (so that the archive's next forecasts find them), or in memory when
// the cache cannot be written.
TStatisticalModels ModelsUpTo(const std::filesystem::path& folder, const TDayArchive& days, std::int32_t last,
                              const std::string& key) {
    const auto cached = [&] { return CachedStatisticalModels(folder, key); };
    if (std::optional<TStatisticalModels> models = cached())
        return std::move(*models);
    // Fitted through the cache only where it can be written: elsewhere the
    // fit would be made twice, once for a cache that keeps nothing.
    const std::filesystem::path cacheFolder = folder / kArchiveCacheFolder;
    std::error_code error;
    const bool writable = std::filesystem::is_directory(cacheFolder, error) ? ::access(cacheFolder.c_str(), W_OK) == 0
                                                                            : ::access(folder.c_str(), W_OK) == 0;
    if (writable) {
        StatisticalForecastFor(folder, days, last);
        if (std::optional<TStatisticalModels> models = cached())
            return std::move(*models);
    }
    return TStatisticalModels::Fit(days, days.DayNumberAt(last));
}

// The learned forecast from the last stated evening, kept beside the models
// in the archive's cache: loading the models costs tens of times the rest of
// a forecast, and the same evening is often asked for again (its forecast
// read once more, the other methods tried). Its key is the models' key and
// every value the forecast reads besides them: the evening's features and
// its two temperatures. Nothing there is ever needed: a file that cannot be
// read or written only costs a load of the models.
constexpr std::string_view kStatedCacheFile = "soir.bin";

struct TStatedRecord {
    std::array<double, 9> Direction{};
    std::array<double, 5> Speed{};
    std::array<double, 5> Sky{};
    std::array<double, 7> Values{}; // the two temperatures' value, low and high, and the rain
    std::array<std::int32_t, 3> Codes{};
    std::int32_t Unused = 0; // no padding: the same forecast writes the same bytes
    std::uint64_t Pairs = 0;
};
static_assert(sizeof(TStatedRecord) == 26 * 8 + 16 + 8);

std::string StatedKey(const std::string& modelsKey, const TDayArchive& learnedDays, std::int32_t index) {
    const std::vector<float> features = EveningFeatures(learnedDays, index);
    // The program's own first line, then what the fits are made with: a
    // file of another version, or of other settings, is a miss.
    std::string key = "previsions soir 1\n" + StatisticalSettingsText() + "\n" + modelsKey;
    key.append(reinterpret_cast<const char*>(features.data()), features.size() * sizeof(float));
    const std::array<double, 2> temperatures{learnedDays[index].TempMin, learnedDays[index].TempMax};
    key.append(reinterpret_cast<const char*>(temperatures.data()), sizeof temperatures);
    return key;
}

// A probability read back: a number from 0 to 1.
bool IsShare(double value) {
    return value >= 0.0 && value <= 1.0;
}

std::optional<TStatedRecord> CachedStatedForecast(const std::filesystem::path& folder, const std::string& key) {
    std::optional<std::string> bytes;
    try {
        const std::optional<TCacheFolder> cache = TCacheFolder::Open(folder, false);
        if (cache) {
            const std::string name(kStatedCacheFile);
            bytes = ReadSafeFileAt(cache->Fd(), name, cache->Shown(name), key.size() + sizeof(TStatedRecord));
        }
    } catch (const TProgramError&) {
        // A link or no file in its place: a miss, and the write says why.
    }
    if (!bytes || bytes->size() != key.size() + sizeof(TStatedRecord) || bytes->compare(0, key.size(), key) != 0)
        return std::nullopt;
    TStatedRecord record;
    std::memcpy(&record, bytes->data() + key.size(), sizeof record);
    const auto shares = [](const auto& values) { return std::all_of(values.begin(), values.end(), IsShare); };
    const bool plausible =
        shares(record.Direction) && shares(record.Speed) && shares(record.Sky) && IsShare(record.Values[6]) &&
        std::all_of(record.Values.begin(), record.Values.end(), [](double v) { return std::isfinite(v); }) &&
        record.Codes[0] >= 1 && record.Codes[0] <= 8 && record.Codes[1] >= 1 && record.Codes[1] <= 4 &&
        record.Codes[2] >= 1 && record.Codes[2] <= 4;
    return plausible ? std::optional<TStatedRecord>(record) : std::nullopt;
}

void KeepStatedForecast(const std::filesystem::path& folder, const std::string& key, const TAnalogueForecast& forecast,
                        std::size_t pairs) {
    TStatedRecord record;
    record.Direction = forecast.Direction;
    record.Speed = forecast.Speed;
    record.Sky = forecast.Sky;
    record.Values = {forecast.TempMin.Value, forecast.TempMin.Low,  forecast.TempMin.High,   forecast.TempMax.Value,
                     forecast.TempMax.Low,   forecast.TempMax.High, forecast.RainProbability};
    record.Codes = {forecast.DirectionCode, forecast.SpeedCode, forecast.SkyCode};
    record.Pairs = pairs;
    std::string bytes = key;
    bytes.append(reinterpret_cast<const char*>(&record), sizeof record);
    try {
        if (const std::optional<TCacheFolder> cache = TCacheFolder::Open(folder, true))
            cache->Replace(kStatedCacheFile, bytes);
    } catch (const TProgramError&) {
        // A link or no file in the file's place: it is left alone, and the
        // next forecast loads the models again.
    }
}

// The learned forecast from the evening at `index` of `learnedDays`, by the
// models fitted on the record's `days` up to the evening at `last`.
TAnalogueForecast LearnedForecast(const std::filesystem::path& folder, const TDayArchive& days, std::int32_t last,
                                  const TDayArchive& learnedDays, std::int32_t index, std::size_t& pairs) {
    const std::string modelsKey = StatisticalCacheKey(days, last);
    const std::string key = StatedKey(modelsKey, learnedDays, index);
    if (const std::optional<TStatedRecord> record = CachedStatedForecast(folder, key)) {
        TAnalogueForecast forecast;
        forecast.Evening = index;
        forecast.Date = DateOfDayNumber(learnedDays.DayNumberAt(index) + 1);
        forecast.Direction = record->Direction;
        forecast.Speed = record->Speed;
        forecast.Sky = record->Sky;
        forecast.DirectionCode = record->Codes[0];
        forecast.SpeedCode = record->Codes[1];
        forecast.SkyCode = record->Codes[2];
        forecast.TempMin = {record->Values[0], record->Values[1], record->Values[2]};
        forecast.TempMax = {record->Values[3], record->Values[4], record->Values[5]};
        forecast.RainProbability = record->Values[6];
        pairs = static_cast<std::size_t>(record->Pairs);
        return forecast;
    }
    const TStatisticalModels models = ModelsUpTo(folder, days, last, modelsKey);
    pairs = models.PairCount();
    TAnalogueForecast forecast = models.Predict(learnedDays, index);
    KeepStatedForecast(folder, key, forecast, pairs);
    return forecast;
}

} // namespace

TStatedForecast ForecastOfStatedEvening(const std::filesystem::path& folder, const TDayArchive& days,
                                        const std::vector<TStatedEvening>& earlier, const TStatedEvening& evening,
                                        TForecastMethod method) {
    const TArchiveDay day = DayOfStatedEvening(evening);
    const std::int32_t number = DayNumber(evening.Date);
    TStatedForecast result{WithStatedDays(days, {day}), {}};
    const std::int32_t index = result.Days.IndexOf(number);
    const TAnalogueForecast analogues = ForecastByAnalogues(result.Days, index);
    result.Made = {analogues, {method, 0}, {}};
    if (method == TForecastMethod::Analogues)
        return result;

    // The learned method's two days before: the record's, else the user's.
    std::vector<TArchiveDay> stated{day};
    for (std::int32_t before = number - 1; before >= number - 2; --before) {
        if (days.IndexOf(before) >= 0)
            continue;
        const auto told = std::find_if(earlier.begin(), earlier.end(),
                                       [&](const TStatedEvening& other) { return DayNumber(other.Date) == before; });
        if (told == earlier.end())
            break;
        stated.insert(stated.begin(), DayOfStatedEvening(*told));
    }
    const TDayArchive learnedDays = WithStatedDays(days, stated);
    // The record's last day before the evening: the fit reads nothing later.
    std::int32_t last = days.Size() - 1;
    while (last >= 0 && days.DayNumberAt(last) >= number)
        --last;
    TAnalogueForecast statistical;
    if (last < 0) {
        statistical = PersistenceForecast(learnedDays, learnedDays.IndexOf(number));
    } else {
        statistical =
            LearnedForecast(folder, days, last, learnedDays, learnedDays.IndexOf(number), result.Made.Source.Pairs);
    }
    statistical.Evening = index;
    if (method == TForecastMethod::Statistical) {
        statistical.Analogues = analogues.Analogues;
        result.Made.Forecast = std::move(statistical);
    } else {
        result.Made.Forecast = DefaultForecast(analogues, statistical);
    }
    return result;
}
