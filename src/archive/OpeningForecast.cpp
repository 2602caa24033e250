/*
 * Keeps a finished forecast as a small text file and gives it back only while the files behind it
 * look unchanged. ArchiveFilesState and ModelsState reduce those files to fingerprints from their
 * metadata, without reading their contents. OpeningForecastText and ParseOpeningForecast are the
 * two halves of one line format and must change together, tag for tag and in the same order. Doubt
 * at any step ends in no state, no file or a miss, not in a forecast that might be stale.
 */
#include "archive/OpeningForecast.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <vector>

#include "data/ArchiveStation.h"
#include "data/CacheFolder.h"
#include "data/CodeTables.h"
#include "data/Errors.h"
#include "data/FormatReal.h"
#include "data/WordHash.h"
#include "forecast/AnalogueText.h"
#include "forecast/StatisticalCache.h"

#ifndef PREVISIONS_VERSION
#error "PREVISIONS_VERSION must be defined by the build"
#endif

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kOpeningForecastFile = "demain.txt";
// The first line: a file of another layout is a miss.
constexpr std::string_view kFirstLine = "demain 1";
// Some thirty lines of a few hundred bytes: anything longer is no such file.
constexpr std::size_t kMaxBytes = 64 << 10;
// What a file system's clock may not tell apart (seconds).
constexpr long kUnsureSeconds = 2;

// The state of one entry (its name hashed by the caller), or false when it
// changed too lately to be told; `mode`, when given, what it is.
bool AddEntry(TTextHash& hash, int folderFd, const char* relative, const timespec& since, mode_t* mode = nullptr) {
    struct stat status {};
    // No flag is given, so links are followed and the file they lead to is what gets described.
    if (fstatat(folderFd, relative, &status, 0) != 0) {
        // A month file that is not there (or a link to nothing, which
        // gives no day either).
        hash.AddWord(static_cast<std::uint64_t>(errno) << 32);
        return true;
    }
    // Equal times count as recent, and so do times in the future. With the clock at 100.5 s and a
    // margin of 2 s, a change at 98.5 is too recent and one at 98.4 is accepted.
    const auto recent = [&](const timespec& time) {
        return time.tv_sec > since.tv_sec || (time.tv_sec == since.tv_sec && time.tv_nsec >= since.tv_nsec);
    };
    // The change time is tested along with the modification time because a program can set the
    // latter back, while the former still moves.
    if (recent(status.st_mtim) || recent(status.st_ctim))
        return false;
    if (mode)
        *mode = status.st_mode;
    for (const std::uint64_t word :
         {static_cast<std::uint64_t>(status.st_mode), static_cast<std::uint64_t>(status.st_dev),
          static_cast<std::uint64_t>(status.st_ino), static_cast<std::uint64_t>(status.st_size),
          static_cast<std::uint64_t>(status.st_mtim.tv_sec), static_cast<std::uint64_t>(status.st_mtim.tv_nsec),
          static_cast<std::uint64_t>(status.st_ctim.tv_sec), static_cast<std::uint64_t>(status.st_ctim.tv_nsec)})
        hash.AddWord(word);
    return true;
}

// Writes the code, then the values from index 1, since index 0 is unused. An array of 5 thus gives
// five fields: the code and four probabilities.
std::string Probabilities(std::int32_t code, const double* values, std::size_t count) {
    std::string text = std::to_string(code);
    for (std::size_t i = 1; i < count; ++i)
        text += ' ' + FileExact(values[i]);
    return text;
}

// Reads "code p1 … pN": a code of the table, probabilities within 0..1,
// as the program writes them whatever the C locale.
template <std::size_t N>
bool ParseProbabilities(std::string_view text, std::int32_t& code, std::array<double, N>& values) {
    const char* at = text.data();
    const char* const last = text.data() + text.size();
    // from_chars ignores the C locale and skips no leading space, so fields must be separated by
    // exactly one space. For N = 5 the codes accepted are 1 to 4.
    const std::from_chars_result read = std::from_chars(at, last, code);
    if (read.ec != std::errc() || code < 1 || code >= static_cast<std::int32_t>(N))
        return false;
    at = read.ptr;
    values[0] = 0.0;
    for (std::size_t i = 1; i < N; ++i) {
        if (at == last || *at != ' ')
            return false;
        const std::from_chars_result value = std::from_chars(at + 1, last, values[i]);
        // from_chars also accepts "inf" and "nan". The latter would pass both range comparisons,
        // hence the separate test for finite values.
        if (value.ec != std::errc() || !std::isfinite(values[i]) || values[i] < 0.0 || values[i] > 1.0)
            return false;
        at = value.ptr;
    }
    // Anything left over, such as one probability too many or a trailing space, refuses the whole
    // line.
    return at == last;
}

// The file's lines, each a tag and its text, read in order.
class TLines {
public:
    explicit TLines(std::string_view text) : Rest(text) {}
    // The next line's text when its tag is `tag`.
    std::optional<std::string> Next(std::string_view tag) {
        const std::size_t end = Rest.find('\n');
        // A last line without its newline is refused, which catches a file cut in the middle of a
        // line.
        if (end == std::string_view::npos)
            return std::nullopt;
        const std::string_view line = Rest.substr(0, end);
        // The space after the tag is part of the match. Without it, "analogue" would also match a
        // line tagged "analogues".
        if (line.size() <= tag.size() || line.substr(0, tag.size()) != tag || line[tag.size()] != ' ')
            return std::nullopt;
        Rest.remove_prefix(end + 1);
        return std::string(line.substr(tag.size() + 1));
    }
    bool AtEnd() const { return Rest.empty(); }

private:
    std::string_view Rest;
};

} // namespace

// Gathers what the window needs into a value that can be compared, written and read back without
// the archive.
TShownForecast ShownForecastOf(const TDayArchive& days, const TArchiveForecast& made, std::string_view separator,
                               TEveningOrigin origin) {
    const TAnalogueForecast& forecast = made.Forecast;
    TShownForecast shown;
    shown.Report = ForecastReportOf(days, forecast, made.Source, separator, origin);
    shown.Date = forecast.Date;
    // In the forecast the evening is an index into `days`; here it becomes a date, which keeps its
    // meaning once the archive is gone.
    shown.Evening = days[forecast.Evening].Date;
    shown.Direction = forecast.Direction;
    shown.Speed = forecast.Speed;
    shown.Sky = forecast.Sky;
    shown.DirectionCode = forecast.DirectionCode;
    shown.SpeedCode = forecast.SpeedCode;
    shown.SkyCode = forecast.SkyCode;
    shown.CacheFault = made.CacheFault;
    return shown;
}

std::optional<std::string> ArchiveFilesState(const fs::path& folder, std::string_view context) {
    const int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (folderFd < 0)
        return std::nullopt;
    // The listing's own descriptor, so that the folder's stays for fstatat.
    const int listFd = openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    DIR* listing = listFd < 0 ? nullptr : fdopendir(listFd);
    if (!listing) {
        // After a successful fdopendir the listing owns this descriptor and closedir closes it. It
        // is closed by hand only when that step failed.
        if (listFd >= 0)
            close(listFd);
        close(folderFd);
        return std::nullopt;
    }
    std::vector<std::string> names;
    bool listed = true;
    for (;;) {
        // readdir returns null both at the end and on an error, and only errno tells them apart. A
        // listing cut short by an error must not pass for a complete one.
        errno = 0;
        const dirent* entry = readdir(listing);
        if (!entry) {
            listed = errno == 0;
            break;
        }
        const std::string name = entry->d_name;
        // Hidden entries are never read as the record: an import's
        // staging, the cache (whose models ModelsState tells).
        if (name != "." && name != ".." && !IsHiddenName(name))
            names.push_back(name);
    }
    closedir(listing);
    // readdir promises no order. Sorting makes the same set of files give the same hash each time.
    std::sort(names.begin(), names.end());

    timespec since{};
    // The clock is read before the first entry is examined, so that a file written during the loop
    // below also counts as recent.
    clock_gettime(CLOCK_REALTIME, &since);
    since.tv_sec -= kUnsureSeconds;
    TTextHash hash;
    // A new program version, another context or another folder path each changes the state, even
    // when no file has moved.
    hash.Add(PREVISIONS_VERSION);
    hash.Add(context);
    hash.Add(folder.string());
    bool sure = listed;
    const auto add = [&](const std::string& relative, mode_t* mode) {
        hash.Add(relative);
        return AddEntry(hash, folderFd, relative.c_str(), since, mode);
    };
    for (const std::string& name : names) {
        if (!sure)
            break;
        mode_t mode = 0;
        sure = add(name, &mode);
        // For a directory, the twelve month names are examined whether or not the files exist. A
        // folder holding three directories and one plain file thus gives 4 + 36 = 40 entries. The
        // first one in doubt ends both loops.
        if (sure && S_ISDIR(mode))
            for (std::int32_t month = 1; month <= 12 && sure; ++month)
                sure = add(name + "/" + std::string(MonthFileName(month)), nullptr);
    }
    close(folderFd);
    if (!sure)
        return std::nullopt;
    return hash.Hex();
}

std::string ModelsState(const fs::path& folder) {
    TTextHash entry;
    const int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (folderFd < 0)
        return "-";
    // Never too new to tell: each version is a new file.
    const timespec never{std::numeric_limits<time_t>::max(), 0};
    AddEntry(entry, folderFd, (".cache/" + std::string(kStatisticalCacheFile)).c_str(), never);
    close(folderFd);
    return entry.Hex();
}

std::optional<std::string> OpeningForecastText(const std::string& state, const TShownForecast& shown) {
    const TArchiveForecastReport& report = shown.Report;
    std::string text = std::string(kFirstLine) + "\n";
    bool fits = true;
    // A value holding a newline would be read back as two lines, and an empty one would be a field
    // without content. Either makes the whole text be dropped at the end, which is why the
    // optional lines are written only when they have something to say.
    const auto line = [&](std::string_view tag, const std::string& value) {
        fits = fits && value.find('\n') == std::string::npos && !value.empty();
        text += std::string(tag) + ' ' + value + '\n';
    };
    line("etat", state);
    line("titre", report.Title);
    for (const std::string& evening : report.Evening)
        line("soir", evening);
    line("direction", report.Direction);
    line("vitesse", report.Speed);
    line("ciel", report.Sky);
    line("tmin", report.TempMin);
    line("tmax", report.TempMax);
    line("pluie", report.Rain);
    if (!report.AnaloguesHeading.empty())
        line("analogues", report.AnaloguesHeading);
    for (const TAnalogueReport& analogue : report.Analogues) {
        line("analogue", analogue.Evening);
        line("lendemain", analogue.Next);
    }
    line("date", IsoDateText(shown.Date));
    line("veille", IsoDateText(shown.Evening));
    line("p-direction", Probabilities(shown.DirectionCode, shown.Direction.data(), shown.Direction.size()));
    line("p-vitesse", Probabilities(shown.SpeedCode, shown.Speed.data(), shown.Speed.size()));
    line("p-ciel", Probabilities(shown.SkyCode, shown.Sky.data(), shown.Sky.size()));
    if (!shown.CacheFault.empty())
        line("cache", shown.CacheFault);
    if (!fits)
        return std::nullopt;
    return text;
}

std::optional<TShownForecast> ParseOpeningForecast(std::string_view text, const std::string& state) {
    // The newline is part of the comparison, so a first line of "demain 10" does not pass for
    // "demain 1". A text shorter than that simply fails to match.
    if (text.substr(0, kFirstLine.size() + 1) != std::string(kFirstLine) + "\n")
        return std::nullopt;
    text.remove_prefix(kFirstLine.size() + 1);
    TLines lines(text);
    // A missing line compares as different from any state, so it is a miss just like a wrong one.
    if (lines.Next("etat") != state)
        return std::nullopt;
    TShownForecast shown;
    TArchiveForecastReport& report = shown.Report;
    std::optional<std::string> value;
    // Leaves `into` untouched when the tag is not the next one, so optional fields keep their
    // empty default.
    const auto take = [&](std::string_view tag, std::string& into) {
        value = lines.Next(tag);
        if (value)
            into = *value;
        return value.has_value();
    };
    if (!take("titre", report.Title))
        return std::nullopt;
    // Takes evening lines until another tag comes up. That line is not consumed and serves the
    // check for "direction" just after.
    for (std::string evening; take("soir", evening);)
        report.Evening.push_back(evening);
    if (report.Evening.empty() || !take("direction", report.Direction) || !take("vitesse", report.Speed) ||
        !take("ciel", report.Sky) || !take("tmin", report.TempMin) || !take("tmax", report.TempMax) ||
        !take("pluie", report.Rain))
        return std::nullopt;
    take("analogues", report.AnaloguesHeading);
    // Analogues come in pairs: an evening without its next day refuses the file. The variable is
    // reused from one turn to the next, but both its fields are overwritten before each push.
    for (TAnalogueReport analogue; take("analogue", analogue.Evening);) {
        if (!take("lendemain", analogue.Next))
            return std::nullopt;
        report.Analogues.push_back(analogue);
    }
    std::string date, evening, direction, speed, sky;
    if (!take("date", date) || !take("veille", evening) || !take("p-direction", direction) ||
        !take("p-vitesse", speed) || !take("p-ciel", sky))
        return std::nullopt;
    take("cache", shown.CacheFault);
    const std::optional<TCalendarDate> day = ParseDate(date);
    const std::optional<TCalendarDate> before = ParseDate(evening);
    // The day forecast must directly follow the evening. Day numbers are compared so that month
    // and year ends work: 31 December followed by 1 January passes. A line left over after the
    // last known tag is a miss too.
    if (!lines.AtEnd() || !day || !before || DayNumber(*day) != DayNumber(*before) + 1 ||
        !ParseProbabilities(direction, shown.DirectionCode, shown.Direction) ||
        !ParseProbabilities(speed, shown.SpeedCode, shown.Speed) || !ParseProbabilities(sky, shown.SkyCode, shown.Sky))
        return std::nullopt;
    shown.Date = *day;
    shown.Evening = *before;
    return shown;
}

std::optional<TShownForecast> ReadOpeningForecast(const fs::path& folder, const std::string& state) {
    const std::optional<std::string> text = ReadCacheFile(folder, kOpeningForecastFile, kMaxBytes);
    return text ? ParseOpeningForecast(*text, state) : std::nullopt;
}

// Failing to keep the forecast is not an error for the caller: a text that does not fit, a cache
// that cannot be opened and a TProgramError all end quietly.
void WriteOpeningForecast(const fs::path& folder, const std::string& state, const TShownForecast& shown) {
    const std::optional<std::string> text = OpeningForecastText(state, shown);
    if (!text)
        return;
    try {
        if (const std::optional<TCacheFolder> cache = TCacheFolder::Open(folder, true))
            cache->Replace(kOpeningForecastFile, *text);
    } catch (const TProgramError&) {
        // A link or a folder in its place: nothing is written through it,
        // and the window opens on the forecast made of the archive.
    }
}
