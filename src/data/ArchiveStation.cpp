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
constexpr std::string_view kLeftOutKey = "mois laissé de côté";
constexpr std::string_view kSeparator = " = ";

std::string Quoted(const std::string& text) {
    return "« " + text + " »";
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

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

// "1990-02 : jours 1 et 2 sans NG"
std::optional<TArchiveLeftOut> ParseLeftOut(std::string_view value) {
    if (value.size() < 7 || value[4] != '-')
        return std::nullopt;
    const auto year = ParseYear(value.substr(0, 4));
    if (!year || !AllDigits(value.substr(5, 2)))
        return std::nullopt;
    const std::int32_t month = (value[5] - '0') * 10 + (value[6] - '0');
    if (month < 1 || month > 12)
        return std::nullopt;
    std::string_view reason = value.substr(7);
    const std::size_t colon = reason.find(':');
    reason = colon == std::string_view::npos ? std::string_view{} : Trimmed(reason.substr(colon + 1));
    return TArchiveLeftOut{*year, month, std::string(reason)};
}

} // namespace

bool IsHiddenName(std::string_view name) {
    return !name.empty() && name.front() == '.';
}

std::string ArchiveStationText(const TArchiveStation& station) {
    std::string text;
    Put(text, kStationKey, std::to_string(station.Number));
    Put(text, kNameKey, station.Name);
    Put(text, kSourceKey, station.Source);
    Put(text, kFileKey, station.File);
    Put(text, kFirstDayKey, station.FirstDay);
    Put(text, kLastDayKey, station.LastDay);
    Put(text, kImportedOnKey, station.ImportedOn);
    for (const TArchiveLeftOut& month : station.LeftOut)
        Put(text, kLeftOutKey, MonthText(month.Year, month.Month) + " : " + month.Reason);
    return text;
}

TArchiveStation ParseArchiveStation(std::string_view text, const std::string& fileName) {
    TArchiveStation station;
    bool hasNumber = false;
    int lineNumber = 0;
    const auto fault = [&](const std::string& what) {
        return TProgramError(Quoted(fileName) + ", ligne " + std::to_string(lineNumber) + " : " + what);
    };
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = Trimmed(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++lineNumber;
        if (line.empty())
            continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            throw fault("« clé = valeur » est attendu");
        const std::string_view key = Trimmed(line.substr(0, equals));
        const std::string value(Trimmed(line.substr(equals + 1)));
        if (key == kStationKey) {
            std::int32_t number = 0;
            const auto [at, status] = std::from_chars(value.data(), value.data() + value.size(), number);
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
        } else if (key == kLeftOutKey) {
            const auto month = ParseLeftOut(value);
            if (!month)
                throw fault("mois " + Quoted(value) + " incorrect : « AAAA-MM : raison » est attendu");
            station.LeftOut.push_back(*month);
        }
    }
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
    return ParseArchiveStation(*bytes, path.string());
}
