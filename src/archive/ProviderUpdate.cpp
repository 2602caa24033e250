/*
 * Brings a station's archive up to date by asking a web service for the days it lacks and feeding
 * the answer to the ordinary importer. The archive's station description picks the path: a source
 * other than KNMI gets only a written report, while KNMI leads to a request, checks on the answer,
 * a daily text file in a scratch folder, and an import of that file. One result object is filled
 * in along the way, so an early return hands back what is known by then. Faults found before the
 * import are thrown as TUpdateError, and the importer is called only once the answer has passed
 * its checks.
 */
#include "archive/ProviderUpdate.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "archive/HttpFetch.h"
#include "data/ArchiveStation.h"
#include "data/Calendar.h"
#include "data/CodeTables.h"
#include "data/MonthArchive.h"
#include "data/MonthFileLoader.h"
#include "data/ProgramState.h"
#include "data/SystemReason.h"
#include "import/KnmiServiceReader.h"

namespace {

namespace fs = std::filesystem;
namespace chrono = std::chrono;
using TKind = TUpdateError::TKind;

std::string Quoted(std::string_view text) {
    return "« " + std::string(text) + " »";
}

// Turns a date into a count of days, so that adding or subtracting one crosses month and year ends
// by itself: 2024-03-01 less one day is 2024-02-29. The date must be a real calendar day.
chrono::sys_days DaysOf(const TUpdateDate& date) {
    return chrono::sys_days{chrono::year{date.Year} / chrono::month{static_cast<unsigned>(date.Month)} /
                            chrono::day{static_cast<unsigned>(date.Day)}};
}

// The double casts are needed because chrono's year converts explicitly to int, but its month and
// day only to unsigned.
TUpdateDate DateOf(chrono::sys_days days) {
    const chrono::year_month_day date{days};
    return {static_cast<std::int32_t>(static_cast<int>(date.year())),
            static_cast<std::int32_t>(static_cast<unsigned>(date.month())),
            static_cast<std::int32_t>(static_cast<unsigned>(date.day()))};
}

// Lets a received day be compared with the archive's dates, which order by year, then month, then
// day.
TUpdateDate DateOf(const TStationDay& day) {
    return {day.Year, day.Month, day.Day};
}

// Yesterday in the user's local time: the last day a provider can have whole.
TUpdateDate Yesterday() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0. The day is taken off the calendar date and not
    // off the clock's seconds, so a day of 23 or 25 hours cannot shift the result. On 1 January
    // 2024 the fields are 124, 0 and 1, which gives 31 December 2023.
    return DateOf(DaysOf({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday}) - chrono::days{1});
}

// JJ/MM/AAAA, as the import's summary gives a date.
std::string Shown(const TUpdateDate& date) {
    // Room for three ints of any value: 11 characters each, two slashes and the ending zero make
    // 36.
    char text[40];
    std::snprintf(text, sizeof text, "%02d/%02d/%04d", static_cast<int>(date.Day), static_cast<int>(date.Month),
                  static_cast<int>(date.Year));
    return text;
}

// AAAAMMJJ, as the service takes a date.
std::string Compact(const TUpdateDate& date) {
    char text[40];
    std::snprintf(text, sizeof text, "%04d%02d%02d", static_cast<int>(date.Year), static_cast<int>(date.Month),
                  static_cast<int>(date.Day));
    return text;
}

// Gives nothing unless the text is exactly AAAA-MM-JJ and names a day of the calendar:
// "2024-02-30" fails because that month has 29 days. The length is tested first, so that the fixed
// positions read after it exist.
std::optional<TUpdateDate> ParseIsoDate(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !AllDigits(text.substr(5, 2)) ||
        !AllDigits(text.substr(8, 2)))
        return std::nullopt;
    const std::optional<std::int32_t> year = ParseYear(text.substr(0, 4));
    const std::int32_t month = (text[5] - '0') * 10 + (text[6] - '0');
    const std::int32_t day = (text[8] - '0') * 10 + (text[9] - '0');
    // The order matters: DaysInMonth is reached only with a year that was read and a month from 1
    // to 12.
    if (!year || month < 1 || month > 12 || day < 1 || day > DaysInMonth(*year, month))
        return std::nullopt;
    return TUpdateDate{*year, month, day};
}

// An unset or empty variable gives the default; any other text must be a whole number in range, or
// the update stops with a Setting error rather than falling back silently.
long StallSeconds() {
    const char* text = std::getenv(kStallVariable);
    if (text == nullptr || *text == '\0')
        return kStallSeconds;
    const std::string_view value(text);
    long seconds = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
    // Each test catches its own case: "90s" leaves end before the text's end, a number too large
    // for a long sets error, and "0" or "3601" is out of range.
    if (!AllDigits(value) || error != std::errc() || end != value.data() + value.size() || seconds < 1 ||
        seconds > 3600)
        throw TUpdateError(TKind::Setting, std::string(kStallVariable) + " " + Quoted(value) +
                                               " incorrect : un nombre entier de secondes de 1 à 3600 est attendu");
    return seconds;
}

// The archive's last day: the last day of the last month file of its last
// year folder, where the record is; station.txt's last day where the archive
// holds no month file.
TUpdateDate LastDayOf(const std::string& archive, const TArchiveStation& station) {
    std::vector<TArchiveYear> years;
    try {
        years = FindYears(archive);
    } catch (const TProgramError& error) {
        throw TUpdateError(TKind::Archive, error.what());
    }
    // Folders without a year are passed over and the greatest year is kept, so the order in which
    // the folders were found does not matter.
    const TArchiveYear* last = nullptr;
    for (const TArchiveYear& year : years)
        if (year.Year && (last == nullptr || *year.Year > *last->Year))
            last = &year;
    if (last != nullptr) {
        // Walks back from December, so the first month file met is the year's latest. That file
        // decides alone: if it cannot be read or holds no day, the update stops instead of falling
        // back to an earlier month, which would give a wrong last day.
        for (std::int32_t month = 12; month >= 1; --month) {
            const fs::path file = last->Folder / std::string(MonthFileName(month));
            std::error_code error;
            // symlink_status does not follow links, so a link whose target is gone still counts as
            // a file here and goes on to the loader, rather than being skipped as a missing month.
            if (!fs::exists(fs::symlink_status(file, error)))
                continue;
            auto state = std::make_unique<TProgramState>();
            // The loader is given only the state and the year's folder, so the month to read has
            // to be set in the state before the call.
            state->CurrentMonth = month;
            try {
                LoadMonthFile(*state, last->Folder.string());
            } catch (const TProgramError& fault) {
                throw TUpdateError(TKind::Archive, Quoted(file.string()) + " ne se lit pas (" + fault.what() +
                                                       ") : l'archive n'a pas été touchée");
            }
            std::int32_t lastDay = 0;
            // Slots count from 1, and the first with a direction code of 0 ends the filled ones.
            // The greatest day is kept, so the slots need not be in date order; with no filled
            // slot lastDay stays 0 and the range test below refuses it.
            for (int slot = 1; slot <= kSlotCount && state->MonthTable.DirCode[slot] != 0; ++slot)
                lastDay = std::max(lastDay, state->MonthTable.Day[slot]);
            if (lastDay >= 1 && lastDay <= DaysInMonth(*last->Year, month))
                return {*last->Year, month, lastDay};
            throw TUpdateError(TKind::Archive,
                               Quoted(file.string()) + " ne tient aucun jour : l'archive n'a pas été touchée");
        }
    }
    if (const std::optional<TUpdateDate> day = ParseIsoDate(station.LastDay))
        return *day;
    throw TUpdateError(TKind::Archive, Quoted(archive) +
                                           " ne tient aucun fichier de mois : importer d'abord le relevé de la "
                                           "station (previsions-cli import)");
}

// The days of the answer in the layout of KNMI's daily files, which the
// import reads: so that an update writes what the import of the same days
// writes, through the same code.
std::string KnmiDailyText(const TStationRecord& record) {
    // The header's names and each line's values run over the same index k, so a column's name and
    // its values stay in step.
    std::string text = "# STN,YYYYMMDD";
    for (std::size_t k = 0; k < kStationValueCount; ++k)
        text += "," + std::string(StationColumnName(static_cast<TStationColumn>(k)));
    text += '\n';
    text.reserve(text.size() + record.Days.size() * 64);
    // A station number of up to 11 characters, a comma, eight date digits and the ending zero take
    // 21 bytes. The caller has already refused days outside the period asked.
    char field[24];
    for (const TStationDay& day : record.Days) {
        std::snprintf(field, sizeof field, "%d,%04d%02d%02d", static_cast<int>(record.Station),
                      static_cast<int>(day.Year), static_cast<int>(day.Month), static_cast<int>(day.Day));
        text += field;
        for (std::size_t k = 0; k < kStationValueCount; ++k) {
            text += ',';
            // Bit k of Measured tells whether value k exists. A missing value leaves its field
            // empty between commas, so later columns keep their place: with bits 0 and 2 set, the
            // first three fields read "a,,c".
            if ((day.Measured >> k & 1u) != 0)
                text += std::to_string(day.Values[k]);
        }
        text += '\n';
    }
    return text;
}

// A private folder of the system's temporary folder for the days to import,
// removed with them.
class TScratchFile {
public:
    // Either finishes with the whole text on disk or throws with nothing left behind. A destructor
    // does not run for an object whose constructor threw, which is why Fail cleans up itself.
    TScratchFile(const std::string& name, const std::string& text) {
        const char* base = std::getenv("TMPDIR");
        std::string pattern =
            std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/previsions-update-XXXXXX";
        // mkdtemp replaces the X's in the buffer it is given, hence a modifiable string. Folder_
        // is set only after it succeeds, so a failure here leaves Remove nothing to delete.
        if (::mkdtemp(pattern.data()) == nullptr)
            Fail(pattern, errno);
        Folder_ = pattern;
        Path_ = Folder_ + "/" + name;
        // O_EXCL makes the call fail if the name already exists, O_CLOEXEC keeps the descriptor
        // out of programs started meanwhile, and 0600 limits the file to its owner.
        const int fd = ::open(Path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0)
            Fail(Path_, errno);
        std::size_t done = 0;
        // write may take only part of the text: if 4096 bytes of 10000 are accepted, the next call
        // starts at 4096. A call interrupted by a signal is simply repeated.
        while (done < text.size()) {
            const ssize_t count = ::write(fd, text.data() + done, text.size() - done);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0) {
                // The error is saved before close, which may change errno. A write that accepts
                // nothing sets no errno, so it is reported as a full disk.
                const int error = count < 0 ? errno : ENOSPC;
                ::close(fd);
                Fail(Path_, error);
            }
            done += static_cast<std::size_t>(count);
        }
        // Some file systems report a failed write only at close, so its result counts too.
        if (::close(fd) != 0)
            Fail(Path_, errno);
    }
    ~TScratchFile() { Remove(); }
    TScratchFile(const TScratchFile&) = delete;
    TScratchFile& operator=(const TScratchFile&) = delete;

    const std::string& Path() const { return Path_; }

private:
    // The file goes first because rmdir removes only an empty folder. Clearing both names makes a
    // second call do nothing.
    void Remove() {
        if (!Path_.empty())
            ::unlink(Path_.c_str());
        if (!Folder_.empty())
            ::rmdir(Folder_.c_str());
        Path_.clear();
        Folder_.clear();
    }

    [[noreturn]] void Fail(const std::string& path, int error) {
        // The path passed in may be Path_ itself, which Remove empties, so the message needs its
        // own copy.
        const std::string shown = path;
        Remove();
        throw TUpdateError(TKind::Archive, Quoted(shown) + " : écriture impossible (" + SystemReason(error) +
                                               ") : l'archive n'a pas été touchée");
    }

    std::string Folder_;
    std::string Path_;
};

// Reports instead of throwing: a source without a service is a normal outcome, and the lines tell
// the user how to fetch the files by hand and import them into the same archive.
void NoService(TUpdateResult& result, const std::string& archive) {
    result.Outcome = TUpdateOutcome::NoService;
    const std::string station = std::to_string(result.Station);
    if (result.Source == "ECA&D") {
        result.Lines = {
            Quoted(archive) + " est le relevé de la station " + station +
                " d'ECA&D, qui n'a pas de service de données journalières : rien n'a été demandé, l'archive n'a pas "
                "été touchée.",
            "Pour le mettre à jour, télécharger de nouveau les fichiers d'élément de la station (séries « blended ») "
            "sur https://www.ecad.eu/dailydata/predefinedseries.php, puis : previsions-cli import FICHIERS... "
            "--station " +
                station + " --out " + archive};
        return;
    }
    if (result.Source == "Météo-France") {
        // NUM_POSTE: eight digits, the first two the department's.
        char number[16];
        // The number is stored as an integer, which loses a leading zero. Padding restores it:
        // 1234567 becomes "01234567", and the department is then "01".
        std::snprintf(number, sizeof number, "%08d", static_cast<int>(result.Station));
        const std::string department(number, 2);
        result.Lines = {
            Quoted(archive) + " est le relevé de la station " + number +
                " de Météo-France, dont la mise à jour n'est pas encore possible : rien n'a été demandé, l'archive "
                "n'a pas été touchée.",
            "Pour le mettre à jour, télécharger la paire « latest » du département " + department + " (Q_" +
                department + "_latest-…_RR-T-Vent.csv.gz et Q_" + department +
                "_latest-…_autres-parametres.csv.gz, données climatologiques de base quotidiennes) sur "
                "https://meteo.data.gouv.fr, puis : previsions-cli import LES-DEUX-FICHIERS --station " +
                number + " --out " + archive};
        return;
    }
    result.Lines = {Quoted(archive) + " est un relevé de la source " + Quoted(result.Source) +
                    ", qui n'a pas de mise à jour : rien n'a été demandé, l'archive n'a pas été touchée."};
}

} // namespace

std::string KnmiServiceUrl() {
    const char* url = std::getenv(kKnmiUrlVariable);
    return url != nullptr && *url != '\0' ? std::string(url) : std::string(kKnmiServiceUrl);
}

// The order of the steps keeps faults cheap: the folder, its description, the setting and the last
// day are checked before the network is used, and the answer is checked in full before the import.
TUpdateResult UpdateFromProvider(const std::string& archive, const TUpdateOptions& options) {
    struct stat info {};
    if (::stat(archive.c_str(), &info) != 0)
        throw TUpdateError(TKind::Archive, Quoted(archive) + " : " + SystemReason(errno));
    if (!S_ISDIR(info.st_mode))
        throw TUpdateError(TKind::Archive, Quoted(archive) + " n'est pas un dossier d'archive");
    std::optional<TArchiveStation> station;
    try {
        station = ReadArchiveStation(archive);
    } catch (const TProgramError& error) {
        throw TUpdateError(TKind::Archive, std::string(error.what()) + " : l'archive n'a pas été touchée");
    }
    // A missing description comes back as an empty optional, while one that cannot be read throws;
    // the two get different messages.
    if (!station)
        throw TUpdateError(TKind::Archive,
                           Quoted((fs::path(archive) / kArchiveStationFile).string()) +
                               " manque : la source du relevé est inconnue (previsions-cli import l'écrit)");

    TUpdateResult result;
    result.Source = station->Source;
    result.Station = station->Number;
    // Tested before the stall setting is read, so a wrong setting does not prevent the report for
    // the other sources.
    if (station->Source != "KNMI") {
        NoService(result, archive);
        return result;
    }
    const long stall = StallSeconds();
    result.ArchiveLastDay = LastDayOf(archive, *station);
    const TUpdateDate yesterday = Yesterday();
    // The outcome already defaults to NothingNew and Asked to false, so only the report has to be
    // filled in.
    if (result.ArchiveLastDay >= yesterday) {
        result.Lines = {Quoted(archive) + " est à jour : son dernier jour est le " + Shown(result.ArchiveLastDay) +
                        " ; rien n'a été demandé au service."};
        return result;
    }

    result.Asked = true;
    result.Url = KnmiServiceUrl();
    // The request starts at the first of the archive's last month, not at the day after its last
    // one, so that the import receives that month from its beginning. With a last day of
    // 12/03/2024 and yesterday the 20th, it sends start=20240301 and end=20240320.
    result.AskedFirst = {result.ArchiveLastDay.Year, result.ArchiveLastDay.Month, 1};
    result.AskedLast = yesterday;
    THttpRequest request;
    request.Url = result.Url;
    request.Form = "start=" + Compact(result.AskedFirst) + "&end=" + Compact(result.AskedLast) +
                   "&stns=" + std::to_string(result.Station) + "&vars=" + std::string(kKnmiServiceColumns) +
                   "&fmt=json";
    request.ConnectSeconds = kConnectSeconds;
    request.StallSeconds = stall;
    request.Cancel = options.Cancel;
    // The callback is set only when the caller gave one, since calling an empty std::function
    // throws. It holds references to this call's variables, which outlive the fetch.
    if (options.Progress) {
        request.Progress = [&](std::size_t received, std::size_t announced) {
            options.Progress({TUpdateProgress::TStage::Fetching, received, announced});
        };
    }
    const std::string untouched = " : l'archive n'a pas été touchée";
    THttpAnswer answer;
    try {
        answer = HttpFetch(request);
    } catch (const THttpError& error) {
        throw TUpdateError(error.Kind() == THttpError::TKind::Cancelled ? TKind::Cancelled : TKind::Network,
                           error.what() + untouched);
    }
    if (answer.Status >= 400)
        throw TUpdateError(TKind::Http, Quoted(result.Url) + " : le service a répondu par l'erreur HTTP " +
                                            std::to_string(answer.Status) +
                                            (answer.Status >= 500 ? " (le service a une panne ; réessayer plus tard)"
                                                                  : " (la demande est refusée)") +
                                            untouched);
    // What is left here is below 200 or from 300 to 399, such as a redirect handed back as the
    // answer; its body is not read as days.
    if (answer.Status < 200 || answer.Status >= 300)
        throw TUpdateError(TKind::Http, Quoted(result.Url) + " : réponse inattendue, HTTP " +
                                            std::to_string(answer.Status) + untouched);

    TStationRecord record;
    try {
        record = ParseKnmiServiceAnswer(answer.Body, result.Url);
    } catch (const TStationFileError& error) {
        throw TUpdateError(TKind::Answer, error.what() + untouched);
    }
    answer.Body = std::string();
    // Catches a cancellation set after the transfer ended, while the answer was being read.
    if (options.Cancel != nullptr && options.Cancel->load())
        throw TUpdateError(TKind::Cancelled, Quoted(result.Url) + " : demande annulée" + untouched);
    // An answer without days has no station worth comparing; it passes here and ends as "nothing
    // new" below.
    if (!record.Days.empty() && record.Station != result.Station)
        throw TUpdateError(TKind::Answer, Quoted(result.Url) + " : la réponse tient les jours de la station " +
                                              std::to_string(record.Station) + ", et l'archive est de la station " +
                                              std::to_string(result.Station) + untouched);
    for (const TStationDay& day : record.Days)
        if (DateOf(day) < result.AskedFirst || DateOf(day) > result.AskedLast)
            throw TUpdateError(TKind::Answer, Quoted(result.Url) + " : jour " + std::to_string(day.Line) +
                                                  " de la réponse (" + Shown(DateOf(day)) +
                                                  ") hors de la période demandée, du " + Shown(result.AskedFirst) +
                                                  " au " + Shown(result.AskedLast) + untouched);
    result.DaysFetched = record.Days.size();
    // Taking the two ends as first and last day relies on the record's days being in date order,
    // as does the search for a gap further down.
    if (!record.Days.empty()) {
        result.FirstFetched = DateOf(record.Days.front());
        result.LastFetched = DateOf(record.Days.back());
    }
    const std::string asked = "Demandé au service journalier du KNMI (" + result.Url + ") : station " +
                              std::to_string(result.Station) + ", du " + Shown(result.AskedFirst) + " au " +
                              Shown(result.AskedLast) + ".";
    // Days up to the archive's last one are expected, since the whole month was asked for. Without
    // a later day the import is not run, even if the service now gives other values for the days
    // already held, and even with Force.
    if (!result.LastFetched || *result.LastFetched <= result.ArchiveLastDay) {
        result.Lines = {asked, std::to_string(result.DaysFetched) +
                                   (result.DaysFetched == 1 ? " jour reçu" : " jours reçus") + ", aucun après le " +
                                   Shown(result.ArchiveLastDay) +
                                   ", dernier jour de l'archive : rien de nouveau, l'archive n'a pas été touchée."};
        return result;
    }
    // Only the first day after the archive's last one is examined. If the archive ends on 31/03
    // and that day is 04/04, next is 01/04 and the gap runs from 01/04 to 03/04. Holes between
    // later days are not looked for here.
    for (const TStationDay& day : record.Days) {
        if (DateOf(day) <= result.ArchiveLastDay)
            continue;
        const TUpdateDate next = DateOf(DaysOf(result.ArchiveLastDay) + chrono::days{1});
        if (DateOf(day) > next) {
            result.GapFirst = next;
            result.GapLast = DateOf(DaysOf(DateOf(day)) - chrono::days{1});
        }
        break;
    }

    // The days go through the import as a daily file of KNMI's, named as
    // station.txt will name what was imported.
    const TScratchFile file("daggegevens_" + std::to_string(result.Station) + "_" + Compact(result.AskedFirst) + "-" +
                                Compact(*result.LastFetched) + ".txt",
                            KnmiDailyText(record));
    // The days are now in the scratch file, so the copy in memory is released before the import.
    record = TStationRecord();
    TImportOptions importing;
    importing.Force = options.Force;
    importing.Cancel = options.Cancel;
    if (options.Progress) {
        importing.Progress = [&](std::size_t done, std::size_t total) {
            options.Progress({TUpdateProgress::TStage::Importing, done, total});
        };
    }
    // The scratch file lives until this function returns or throws, so the importer can read it
    // throughout, and it is removed in both cases.
    TImportSummary summary = ImportStationRecords({file.Path()}, archive, importing);
    // The report must name the service's address, not a scratch path that will be gone when the
    // user reads it. This has to come before the summary's lines are made.
    summary.StationFile = result.Url;
    result.Lines = {asked};
    for (std::string& line : ImportSummaryLines(summary))
        result.Lines.push_back(std::move(line));
    if (result.GapFirst)
        result.Lines.push_back("Aucun jour reçu " +
                               (*result.GapFirst == *result.GapLast
                                    ? "pour le " + Shown(*result.GapFirst)
                                    : "du " + Shown(*result.GapFirst) + " au " + Shown(*result.GapLast)) +
                               ", entre le dernier jour de l'archive et la réponse : le relevé a un trou.");
    // Days received do not prove that a file changed: if the import wrote, updated and replaced no
    // month, the outcome is NothingNew, although the summary is still returned.
    const bool written = !summary.Written.empty() || !summary.Updated.empty() || !summary.Replaced.empty();
    result.Outcome = written ? TUpdateOutcome::Imported : TUpdateOutcome::NothingNew;
    // Moved last, because the lines and the outcome above are drawn from the summary.
    result.Import = std::move(summary);
    return result;
}
