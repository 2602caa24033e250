/*
 * Turns the daily records of station files into an archive of month files in year folders, with
 * station.txt and complements.csv beside them, and tells the outcome in lines of French text. An
 * import first reads and plans without touching the archive; it then opens a TStagedWriter on it
 * and compares what is there with the text each planned month would give. New texts are staged,
 * month files among them are read back with the program's loader, and PutInPlace comes last, so a
 * refusal or a cancellation before it leaves the old files in place. The state found for each
 * month before staging decides both whether it is written and under which list of TImportSummary
 * it is reported. ImportSummaryLines then works from that summary alone and reads no file.
 */
#include "import/Import.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <set>
#include <string_view>
#include <tuple>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "data/ArchiveStation.h"
#include "data/Calendar.h"
#include "data/CodeTables.h"
#include "data/Complements.h"
#include "data/MonthFileLoader.h"
#include "data/ProgramState.h"
#include "data/SafeFile.h"
#include "data/SystemReason.h"
#include "import/MeteoFranceReader.h"
#include "import/StagedWriter.h"
#include "import/StationInputs.h"

namespace {

// A month file read back with the program's own loader must give what was
// written, or the writer and the loader disagree on the format.
void CheckReadBack(const TMonthPlan& month, const std::string& stagingFolder, const std::string& shownPath) {
    // The loader is told the month through CurrentMonth and the place through stagingFolder, which
    // is what Stage returned for this file: it is the staged copy that is read, before any rename.
    TProgramState state;
    state.CurrentMonth = month.Month;
    // Does not return: each check below goes on only if the one before it held. In particular, the
    // loop over the records indexes month.Records up to `count`, which is in range because a
    // different count has already thrown.
    const auto mismatch = [&](const std::string& what) {
        throw TImportError(TImportError::TKind::ReadBack, QuotedName(shownPath) +
                                                              " : relu par le chargeur de fichiers de mois, " + what +
                                                              " ; rien n'a été mis en place");
    };
    try {
        LoadMonthFile(state, stagingFolder);
    } catch (const TProgramError& error) {
        mismatch(std::string("erreur « ") + error.what() + " »");
    }
    // Slots of the table start at 1, records at 0. A slot counts as filled when its DirCode is not
    // 0, so `count` is a number of filled slots, not the last one used; a gap among them shows up
    // in the comparison below, where the empty slot meets a record.
    const TMonthTable& table = state.MonthTable;
    int count = 0;
    for (int slot = 1; slot <= kSlotCount; ++slot)
        count += table.DirCode[slot] != 0 ? 1 : 0;
    if (count != static_cast<int>(month.Records.size()))
        mismatch(std::to_string(count) + " enregistrements au lieu de " + std::to_string(month.Records.size()));
    for (int slot = 1; slot <= count; ++slot) {
        const TMonthRecord& r = month.Records[static_cast<std::size_t>(slot - 1)];
        // Records hold temperatures, rain and Aux4 as whole tenths, the table as doubles. Exact
        // equality works here: 123 / 10.0 is the double nearest to 12.3, the same one that a
        // correctly rounded reading of the text 12.3 gives. A tolerance would let a lost digit
        // through.
        const bool same = table.Day[slot] == r.Day && table.Aux1[slot] == r.Aux1 && table.Aux2[slot] == r.Aux2 &&
                          table.Aux3[slot] == r.Aux3 && table.Aux4[slot] == r.Aux4 / 10.0 &&
                          table.TempMax[slot] == r.TempMax / 10.0 && table.TempMin[slot] == r.TempMin / 10.0 &&
                          table.Rain[slot] == r.Rain / 10.0 && table.DirCode[slot] == r.Direction &&
                          table.SpeedCode[slot] == r.Speed && table.SkyCode[slot] == r.Sky;
        if (!same)
            mismatch("l'enregistrement " + std::to_string(slot) + " diffère de ce qui a été écrit");
    }
}

// A year folder's name: four digits, as every reader of an archive takes
// a year.
std::string YearFolder(const std::string& outFolder, std::int32_t year) {
    // Padded with zeros to four digits: year 987 gives 0987. MonthFilesOf looks only at names of
    // four characters, so a shorter name would not be found again.
    char name[16];
    std::snprintf(name, sizeof name, "%04d", static_cast<int>(year));
    return JoinPath(outFolder, name);
}

// The full path, as messages and the summary show it. Comparing and staging go by year folder and
// file name under the writer's archive instead; both ways must name the same file.
std::string TargetPath(const std::string& outFolder, const TMonthPlan& month) {
    return JoinPath(YearFolder(outFolder, month.Year), MonthFileName(month.Month));
}

std::string MonthName(std::int32_t year, std::int32_t month) {
    return std::string(MenuCaption<TMonthNames>(month)) + " " + std::to_string(year);
}

// Day first, for the French lines of the summary; IsoDate is the form for files and for
// comparisons.
std::string DateText(const TStationDay& day) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d/%02d/%04d", static_cast<int>(day.Day), static_cast<int>(day.Month),
                  static_cast<int>(day.Year));
    return text;
}

// AAAA-MM-JJ, as station.txt writes its dates.
std::string IsoDate(std::int32_t year, std::int32_t month, std::int32_t day) {
    // Year first and fixed widths, so that comparing two of these texts compares the dates:
    // NextStation relies on it to join periods, and DroppedComplementDays takes the first ten
    // characters of a line as its date. The buffer holds any three 32-bit values: 11 characters
    // each, two hyphens and the final null make 36.
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", static_cast<int>(year), static_cast<int>(month),
                  static_cast<int>(day));
    return text;
}

// The import's date in local time; under SOURCE_DATE_EPOCH (seconds since
// 1970, UTC), as reproducible builds set it, that day instead, so that the
// example archive the build makes is the same bytes on every build.
std::string Today() {
    std::tm day{};
    // An unset variable becomes an empty view, which the test below sends to the clock just as it
    // does a value that does not parse.
    const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
    const std::string_view digits = epoch ? std::string_view(epoch) : std::string_view();
    std::int64_t seconds = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), seconds);
    // The whole value must be one number: for 12x, from_chars stops at the x, `end` falls short of
    // the end of the text and the clock is used. The upper bound keeps the year at four digits, as
    // the text comparison of dates needs.
    if (!digits.empty() && error == std::errc() && end == digits.data() + digits.size() && seconds >= 0 &&
        seconds < 253402300800) { // before year 10000
        const std::time_t fixed = static_cast<std::time_t>(seconds);
        ::gmtime_r(&fixed, &day);
    } else {
        const std::time_t now = std::time(nullptr);
        ::localtime_r(&now, &day);
    }
    // tm_year counts from 1900 and tm_mon from 0: 124 and 0 stand for January 2024.
    return IsoDate(day.tm_year + 1900, day.tm_mon + 1, day.tm_mday);
}

// Exactly 1 takes `one`; any other count, 0 included, takes `many`.
std::string Count(std::size_t count, std::string_view one, std::string_view many) {
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

std::string StationText(std::int32_t number, const std::string& source) {
    return "station " + StationNumberText(number, source) + (source.empty() ? "" : " (" + source + ")");
}

// What the archive holds where a month of the plan goes.
enum class TTargetState { Absent, Same, Grown, Differs, Unreadable, NotAFile };

// The file `name` of the folder open as `folderFd` (-1: a folder that does
// not exist) compared with `text`, read no further than one byte past the
// text's length: a longer file differs whatever it holds. A link is
// NotAFile, never followed; a file that cannot be read is Unreadable, with
// the reason in `error`.
TTargetState TargetState(int folderFd, const std::string& name, std::string_view text, int& error) {
    // `error` means something only with Unreadable: it is also left at ENOENT when the file is
    // Absent.
    error = 0;
    if (folderFd < 0)
        return TTargetState::Absent;
    struct stat info {};
    if (::fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        error = errno;
        return error == ENOENT ? TTargetState::Absent : TTargetState::Unreadable;
    }
    if (!S_ISREG(info.st_mode))
        return TTargetState::NotAFile;
    // A longer file can be neither the text nor a beginning of it, so it need not be opened. A
    // shorter one must be read, since it may be Grown.
    if (static_cast<std::size_t>(info.st_size) > text.size())
        return TTargetState::Differs;
    int fd = -1;
    do {
        // The name may have changed hands since fstatat. O_NONBLOCK keeps the open from waiting on
        // a pipe put there meanwhile, and O_NOFOLLOW makes it fail on a link, which then counts as
        // Unreadable.
        fd = ::openat(folderFd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error = errno;
        return TTargetState::Unreadable; // it cannot be compared: only --force replaces it
    }
    // The extra byte tells a file that has become longer since its size was taken: for a text of
    // 100 bytes, reading 101 means that the file goes on past it.
    std::string bytes(text.size() + 1, '\0');
    std::size_t got = 0;
    // One read may give fewer bytes than asked for, so reading goes on until the buffer is full,
    // the file ends (0) or an error comes. An interrupted read is tried again and counts as
    // neither.
    while (got < bytes.size()) {
        const ssize_t count = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (count < 0 && errno == EINTR)
            continue;
        // Kept before close, which may set errno itself.
        if (count < 0)
            error = errno;
        if (count <= 0)
            break;
        got += static_cast<std::size_t>(count);
    }
    ::close(fd);
    if (error != 0)
        return TTargetState::Unreadable;
    // The file must be a beginning of the text. For the text abcd, a file abcd is Same, ab is
    // Grown, ax Differs. An empty file is Grown too, unless the text is empty as well. Grown is
    // what lets a month that has gained days at its end be updated without Force, since no byte
    // already there changes.
    if (got > text.size() || text.compare(0, got, bytes.data(), got) != 0)
        return TTargetState::Differs;
    return got == text.size() ? TTargetState::Same : TTargetState::Grown;
}

[[noreturn]] void NotAFileRefused(int folderFd, const std::string& name, const std::string& shownPath) {
    // Looks again only to choose the wording. If this second look fails or finds something else,
    // the general message is given; the import is refused in both cases.
    struct stat info {};
    const bool link = ::fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
    throw TImportError(TImportError::TKind::Write,
                       QuotedName(shownPath) +
                           (link ? " est un lien symbolique, que l'importation ne suit pas : rien n'a été écrit"
                                 : " n'est pas un fichier ordinaire : rien n'a été écrit"));
}

// station.txt and complements.csv are a few lines a month: far below these.
constexpr std::size_t kStationTextCap = 1 << 20;
constexpr std::size_t kComplementsCap = 32 << 20;

// The text of an archive's own file (station.txt, complements.csv), read
// without blocking nor following a link; none when it is absent. Anything
// but a regular file there stops the import before it writes, whatever
// --force says: the import would write or delete there.
std::optional<std::string> ReadArchiveFile(int archiveFd, std::string_view name, const std::string& shownPath,
                                           std::size_t cap) {
    // Checked before reading so that a link or a folder gets the import's own message, as a
    // TImportError, which the caller passes on even under Force. TLinkRule::Refuse remains for a
    // link that appears between the check and the read.
    struct stat info {};
    if (::fstatat(archiveFd, std::string(name).c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(info.st_mode))
        NotAFileRefused(archiveFd, std::string(name), shownPath);
    return ReadSafeFileAt(archiveFd, std::string(name), shownPath, cap, TLinkRule::Refuse);
}

// A month of the plan with its text and what the archive held in its place. Month points into
// plan.Months, so the plan must stay unchanged while these are in use. Text is made once: the
// bytes compared are the bytes staged. State is taken before anything is staged and still
// describes the old file when the summary is filled after the renames.
struct TPlannedFile {
    const TMonthPlan* Month = nullptr;
    std::string Target;
    std::string Text;
    TTargetState State = TTargetState::Absent;
};

// The archive's station.txt after this import: the new station, its period
// joined to the one before when the archive was already this station's (or
// when Force makes it so), and the months left out that have no month file.
TArchiveStation NextStation(const std::optional<TArchiveStation>& before, const TStationInputs& inputs,
                            const TImportPlan& plan, const std::string& outFolder,
                            const std::set<std::pair<std::int32_t, std::int32_t>>& removed) {
    TArchiveStation station;
    station.Number = inputs.Record.Station;
    station.Name = inputs.Record.Name;
    station.Source = inputs.Source;
    for (const std::string& file : inputs.Files) {
        // Only the names are kept, not the folders: in/a.csv and b.csv give "a.csv, b.csv".
        const std::size_t slash = file.find_last_of('/');
        if (!station.File.empty())
            station.File += ", ";
        station.File.append(file, slash == std::string::npos ? 0 : slash + 1);
    }
    station.ImportedOn = Today();
    station.Latitude = inputs.Record.Latitude;
    station.Longitude = inputs.Record.Longitude;
    station.Altitude = inputs.Record.Altitude;
    station.Conventions = inputs.Conventions;
    // Takes the period from the first and last months, so plan.Months must be in date order and
    // each of its months must hold at least one record, itself in day order.
    if (!plan.Months.empty()) {
        const TMonthPlan& first = plan.Months.front();
        const TMonthPlan& last = plan.Months.back();
        station.FirstDay = IsoDate(first.Year, first.Month, first.Records.front().Day);
        station.LastDay = IsoDate(last.Year, last.Month, last.Records.back().Day);
    }
    std::map<std::pair<std::int32_t, std::int32_t>, std::string> leftOut;
    if (before) {
        // The dates are compared as text. An empty text sorts before any date, so an empty
        // FirstDay would win as the earliest and has to be ruled out on both sides. For LastDay no
        // such test is needed: an empty one is never the greater.
        if (!before->FirstDay.empty() && (station.FirstDay.empty() || before->FirstDay < station.FirstDay))
            station.FirstDay = before->FirstDay;
        if (before->LastDay > station.LastDay)
            station.LastDay = before->LastDay;
        // The runs read month by month: years are four digits, so that
        // whatever station.txt says, they hold fewer than 120,000 months.
        for (const TArchiveLeftOut& run : before->LeftOut)
            for (std::int32_t key = run.FirstKey(); key <= run.LastKey(); ++key)
                leftOut[{key / 12, key % 12 + 1}] = run.Reason;
    }
    // The order of these steps matters. This import's reason replaces an earlier one for the same
    // month, then the months it does import are struck out: a month left out last year and
    // complete now leaves the list.
    for (const TMonthLeftOut& month : plan.LeftOut)
        leftOut[{month.Year, month.Month}] = month.Reason;
    for (const TMonthPlan& month : plan.Months)
        leftOut.erase({month.Year, month.Month});
    std::vector<TMonthLeftOut> months;
    for (const auto& [key, reason] : leftOut) {
        struct stat info {};
        // A month that is left out this time may still have its file from an earlier import; it is
        // then held by the archive and not listed. Files in `removed` are still on the disk at
        // this point, since they go only with the renames, so they are counted as gone by hand.
        const std::string path = JoinPath(YearFolder(outFolder, key.first), MonthFileName(key.second));
        if (::lstat(path.c_str(), &info) != 0 || removed.count(key) != 0)
            months.push_back({key.first, key.second, reason});
    }
    // `leftOut` is a map, so `months` reaches LeftOutRuns in date order, which joining neighbours
    // into runs calls for.
    for (TLeftOutRun& run : LeftOutRuns(months)) {
        // A run of a single month is stored with 0 as its last year and month rather than with the
        // same month twice.
        const bool one = run.Year == run.LastYear && run.Month == run.LastMonth;
        station.LeftOut.push_back(
            {run.Year, run.Month, std::move(run.Reason), one ? 0 : run.LastYear, one ? 0 : run.LastMonth});
    }
    return station;
}

// The pressures KNMI and ECA&D give that can be one: 800 to 1100 hPa, in
// tenths; anything else counts as not measured, as the month files' values
// out of their ranges do.
constexpr std::int32_t kLowestPressure = 8000;
constexpr std::int32_t kHighestPressure = 11000;

// complements.csv after this import: the air pressure of every day of the
// months imported, beside the days that `earlier` gives (an earlier import's,
// for other months). None when the record gives no pressure at all, so that
// the file of an earlier import stays as it is; `earlier` is then not called.
std::vector<TComplementDay> NextComplements(const TStationRecord& record, const TImportPlan& plan,
                                            const std::function<std::vector<TComplementDay>()>& earlier,
                                            std::size_t& pressureDays) {
    // Walks the days and the planned months side by side, both in date order; `month` only moves
    // forward, so one pass over the record is enough.
    pressureDays = 0;
    std::map<std::tuple<std::int32_t, std::int32_t, std::int32_t>, std::optional<double>> days;
    std::size_t month = 0;
    for (const TStationDay& day : record.Days) {
        // Skips the months that lie before this day's. With January and March planned, a day in
        // February moves `month` on to March, and the test further down drops the day because its
        // own month is not planned.
        while (month < plan.Months.size() &&
               std::pair(plan.Months[month].Year, plan.Months[month].Month) < std::pair(day.Year, day.Month))
            ++month;
        // The day is past the last planned month, and so are the ones after it.
        if (month == plan.Months.size())
            break;
        if (plan.Months[month].Year != day.Year || plan.Months[month].Month != day.Month)
            continue;
        // Stays empty when nothing usable was measured, but the day is entered all the same. That
        // entry matters below: it keeps an earlier import's pressure for the same day from coming
        // back.
        std::optional<double> pressure;
        const std::int32_t tenths = day.Value(TStationColumn::Pg);
        // In tenths of hPa, both bounds included: 10132 is kept as 1013.2, 7999 leaves the day
        // without a pressure.
        if (day.Has(TStationColumn::Pg) && tenths >= kLowestPressure && tenths <= kHighestPressure) {
            pressure = tenths / 10.0;
            ++pressureDays;
        }
        days[{day.Year, day.Month, day.Day}] = pressure;
    }
    if (pressureDays == 0)
        return {};
    // try_emplace adds only dates not yet there, so this record wins for the days of its own
    // months, those without a pressure included.
    for (const TComplementDay& day : earlier())
        days.try_emplace({day.Year, day.Month, day.Day}, day.Pressure);
    // The map is ordered by year, month and day, and the list comes out in that order whatever
    // order the earlier days had.
    std::vector<TComplementDay> complements;
    complements.reserve(days.size());
    for (const auto& [date, pressure] : days)
        complements.push_back({std::get<0>(date), std::get<1>(date), std::get<2>(date), pressure});
    return complements;
}

// The days of a damaged complements.csv that a rebuilt one no longer has:
// its lines after the header, less those of a date the rebuilt one keeps.
std::size_t DroppedComplementDays(std::string_view damaged, const std::vector<TComplementDay>& rebuilt) {
    // The damaged file cannot be parsed, so its days are told apart by text alone: the first ten
    // characters of a line against the dates of the rebuilt file.
    std::set<std::string> kept;
    for (const TComplementDay& day : rebuilt)
        kept.insert(IsoDate(day.Year, day.Month, day.Day));
    std::size_t dropped = 0;
    std::size_t at = 0;
    bool header = true;
    while (at < damaged.size()) {
        std::size_t end = damaged.find('\n', at);
        if (end == std::string_view::npos)
            end = damaged.size();
        const std::string_view line = damaged.substr(at, end - at);
        // One past the line feed. For a last line without one, this is one past the end of the
        // text, which ends the loop.
        at = end + 1;
        // The exchange comes first so that the first line is used up as the header even when it is
        // empty; later empty lines are passed over.
        if (std::exchange(header, false) || line.empty())
            continue;
        // A line too short or too garbled to begin with a kept date counts as a lost day: substr
        // gives what there is when fewer than ten characters remain.
        if (kept.count(std::string(line.substr(0, 10))) == 0)
            ++dropped;
    }
    return dropped;
}

// The month files of the archive open as `writer`, by year and month: the
// regular files named as months in its year folders (four digits). Links
// and anything else are no one's month files.
std::vector<std::pair<std::int32_t, std::int32_t>> MonthFilesOf(TStagedWriter& writer, const std::string& outFolder) {
    std::vector<std::pair<std::int32_t, std::int32_t>> months;
    for (const std::string& name : FolderEntries(writer.ArchiveFd())) {
        // The length is tested as well as the value: a folder whose name is not exactly four
        // characters is not one that YearFolder would make for a four-digit year.
        const std::optional<std::int32_t> year = name.size() == 4 ? ParseYear(name) : std::nullopt;
        struct stat info {};
        if (!year || ::fstatat(writer.ArchiveFd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISDIR(info.st_mode))
            continue;
        // The descriptor is not closed here; it stays with the writer. A negative one, for a
        // folder that could not be had, makes the loop below run zero times.
        const int fd = writer.FolderFd(name, JoinPath(outFolder, name));
        for (std::int32_t month = 1; month <= 12 && fd >= 0; ++month)
            if (::fstatat(fd, std::string(MonthFileName(month)).c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISREG(info.st_mode))
                months.emplace_back(*year, month);
    }
    // Folder entries come in no set order; sorting makes the removals and their list in the
    // summary go by date.
    std::sort(months.begin(), months.end());
    return months;
}

// The folder's bare name, for calls that start from the archive's descriptor. It must stay in step
// with the name YearFolder puts in a path.
std::string YearName(std::int32_t year) {
    char name[16];
    std::snprintf(name, sizeof name, "%04d", static_cast<int>(year));
    return name;
}

// The message says that nothing was written or replaced, so this may be called only before
// PutInPlace.
void ThrowIfCancelled(const TStagedWriter& writer) {
    if (writer.Cancelled())
        throw TImportError(TImportError::TKind::Cancelled, "importation annulée : rien n'a été écrit ni remplacé");
}

} // namespace

// Force lets through a station.txt that does not parse, another station's archive, month files
// that differ or cannot be read, and a complements.csv that does not parse. It does not let
// through a link or other non-regular file where a file is to be written. Throws TImportError for
// these refusals and for a cancellation.
TImportSummary ImportStationRecords(const std::vector<std::string>& inputs, const std::string& outFolder,
                                    const TImportOptions& options) {
    const TStationInputs read = ReadStationInputs(inputs, options);
    const TStationRecord& record = read.Record;
    const TImportPlan plan = PlanImport(record, options);

    TImportSummary summary;
    for (const std::string& file : inputs)
        summary.StationFile += (summary.StationFile.empty() ? "" : ", ") + file;
    summary.Source = read.Source;
    summary.Station = record.Station;
    summary.StationName = record.Name;
    summary.DayCount = record.Days.size();
    // Without days both dates stay unset, which ImportSummaryLines tests before it prints a
    // period.
    if (!record.Days.empty()) {
        summary.FirstDay = record.Days.front();
        summary.LastDay = record.Days.back();
    }
    summary.OutFolder = outFolder;
    summary.LeftOut = plan.LeftOut;
    // Taken from the plan, so it is set even if that month then proves to be up to date and is not
    // rewritten.
    if (!plan.Months.empty())
        summary.FirstWritten = std::pair(plan.Months.front().Year, plan.Months.front().Month);
    summary.Skipped = read.Skipped;
    // For KNMI these fields keep their initial values, and ImportSummaryLines prints the line on
    // the files read only when FilesRead is above 0.
    if (read.Source != "KNMI") {
        summary.FilesRead = read.Files.size();
        summary.Elements = read.Elements;
        summary.Suspect = read.Suspect;
        summary.OutOfRange = read.OutOfRange;
        summary.Notes = read.Notes;
    }
    // No writer exists yet to ask, so the flag is read directly. A cancellation here ends the
    // import before the archive is opened.
    if (options.Cancel != nullptr && options.Cancel->load())
        throw TImportError(TImportError::TKind::Cancelled, "importation annulée : rien n'a été écrit ni remplacé");
    if (plan.Months.empty())
        return summary; // no month file to hold: the archive is not touched

    // From here on the archive is locked: what it holds is compared and
    // replaced by this import alone.
    TStagedWriter writer(outFolder, options.Cancel);
    ThrowIfCancelled(writer);

    const std::string stationPath = JoinPath(outFolder, kArchiveStationFile);
    std::optional<TArchiveStation> before;
    bool stationUnknown = false; // a station.txt that does not read, replaced under Force
    try {
        const std::optional<std::string> text =
            ReadArchiveFile(writer.ArchiveFd(), kArchiveStationFile, stationPath, kStationTextCap);
        if (text)
            before = ParseArchiveStation(*text, stationPath);
    } catch (const TImportError&) {
        // The refusal of a link or other non-regular file passes as it is, before the handler
        // below can turn it into a case that Force overrides.
        throw;
    } catch (const TProgramError& error) {
        if (!options.Force)
            throw TImportError(TImportError::TKind::OtherStation, std::string(error.what()) + " : rien n'a été écrit");
        // `before` stays empty here: whose archive it was is not known, so it is handled as
        // another station's.
        stationUnknown = true;
    }
    // Number and source must both match, since two sources may use the same number for different
    // stations. An archive without a station.txt does not count as another station's; its month
    // files are still compared one by one.
    const bool otherStation =
        stationUnknown || (before && (before->Number != record.Station || before->Source != read.Source));
    // `before` holds a value whenever this throws: a station.txt that did not parse has already
    // stopped an import without Force.
    if (otherStation && !options.Force)
        throw TImportError(TImportError::TKind::OtherStation,
                           QuotedName(outFolder) + " tient les mois de la " +
                               StationText(before->Number, before->Source) + ", et " + QuotedName(summary.StationFile) +
                               " est de la " + StationText(record.Station, read.Source) + " : rien n'a été écrit");

    std::vector<TPlannedFile> files;
    files.reserve(plan.Months.size());
    std::vector<std::string> differing;
    std::set<std::pair<std::int32_t, std::int32_t>> planned;
    for (const TMonthPlan& month : plan.Months) {
        TPlannedFile file{&month, TargetPath(outFolder, month), MonthFileText(month.Records)};
        const std::string year = YearName(month.Year);
        const std::string name(MonthFileName(month.Month));
        // Negative when the year folder does not exist yet; TargetState then answers Absent.
        const int folderFd = writer.FolderFd(year, file.Target);
        int error = 0;
        file.State = TargetState(folderFd, name, file.Text, error);
        if (file.State == TTargetState::NotAFile)
            NotAFileRefused(folderFd, name, file.Target);
        if (file.State == TTargetState::Unreadable && !options.Force)
            throw TImportError(TImportError::TKind::Existing,
                               QuotedName(file.Target) + " existe déjà mais ne peut pas être lu (" +
                                   SystemReason(error) + ") : rien n'a été écrit",
                               {}, {file.Target});
        // Gathered over all the months instead of stopping at the first, so that the error can
        // list each file in the way.
        if (file.State == TTargetState::Differs || file.State == TTargetState::Unreadable)
            differing.push_back(file.Target);
        planned.emplace(month.Year, month.Month);
        files.push_back(std::move(file));
    }
    // Names the first file and counts the rest: with three, the message ends in "comme 2 autres
    // fichiers à écrire", while the error carries all three paths. Grown files are not among them
    // and need no Force.
    if (!differing.empty() && !options.Force) {
        std::string message = QuotedName(differing.front()) + " existe déjà et diffère";
        if (differing.size() > 1)
            message += ", comme " + Count(differing.size() - 1, "autre fichier", "autres fichiers") + " à écrire";
        throw TImportError(TImportError::TKind::Existing, message + " : rien n'a été écrit", {}, differing);
    }

    // Replacing another station's archive replaces it: its month files that
    // this record does not rewrite go with the renames, so that the archive
    // never holds two stations.
    std::set<std::pair<std::int32_t, std::int32_t>> removed;
    if (otherStation) {
        for (const auto& [year, month] : MonthFilesOf(writer, outFolder)) {
            // This month's old file is replaced by the staged one; removing it as well would work
            // against that rename.
            if (planned.count({year, month}) != 0)
                continue;
            const std::string target = JoinPath(YearFolder(outFolder, year), MonthFileName(month));
            writer.RemoveWithRenames(YearName(year), std::string(MonthFileName(month)), target);
            removed.emplace(year, month);
            // The 0 stands where the number of records goes: the old file is not read to count
            // them.
            summary.Removed.push_back({year, month, 0, target});
        }
        // After a station.txt that did not parse there is no station to name, and the summary
        // falls back on "station d'avant".
        if (before)
            summary.RemovedStation = StationText(before->Number, before->Source);
    }

    // complements.csv is read before anything is staged: a damaged one stops
    // the import as it is, unless Force rebuilds it from this record.
    const std::string complementsPath = JoinPath(outFolder, kArchiveComplementsFile);
    // Set only when earlierComplements runs under Force and finds a file that does not parse. It
    // keeps the old text so that the days lost can be counted once the new list is known.
    std::optional<std::string> damagedComplements;
    // Handed to NextComplements, which calls it only if the record gives a pressure. A record
    // without any therefore leaves a damaged complements.csv unread. Reading stands outside the
    // try: if the file cannot be read at all, the import stops even under Force, which covers only
    // the parsing.
    const auto earlierComplements = [&]() -> std::vector<TComplementDay> {
        const std::optional<std::string> text =
            ReadArchiveFile(writer.ArchiveFd(), kArchiveComplementsFile, complementsPath, kComplementsCap);
        if (!text || otherStation)
            return {}; // another station's pressures are not this one's
        try {
            return ParseComplements(*text, complementsPath);
        } catch (const TProgramError& error) {
            if (!options.Force)
                throw TImportError(TImportError::TKind::Damaged,
                                   std::string(error.what()) + " : le fichier est gardé tel quel, rien n'a été écrit");
            damagedComplements = *text;
            return {};
        }
    };
    const std::vector<TComplementDay> complements =
        NextComplements(record, plan, earlierComplements, summary.PressureDays);
    if (damagedComplements)
        summary.ComplementsDropped = DroppedComplementDays(*damagedComplements, complements);
    bool complementsChange = false;
    {
        struct stat info {};
        const bool present = ::fstatat(writer.ArchiveFd(), std::string(kArchiveComplementsFile).c_str(), &info,
                                       AT_SYMLINK_NOFOLLOW) == 0;
        // Needed again here because ReadArchiveFile, which makes the same check, has not run when
        // the record gives no pressure.
        if (present && !S_ISREG(info.st_mode))
            NotAFileRefused(writer.ArchiveFd(), std::string(kArchiveComplementsFile), complementsPath);
        // With no pressures to write, nothing would take the place of the other station's file, so
        // it is removed with the renames. When there are pressures, the file staged further down
        // replaces it.
        if (complements.empty() && otherStation && present) {
            writer.RemoveWithRenames("", std::string(kArchiveComplementsFile), complementsPath);
            complementsChange = true;
        }
    }

    // One step for each month and a last one after the renames: 12 months make 13 steps, so the
    // count is not complete while files are still being put in place.
    const std::size_t total = files.size() + 1;
    std::size_t done = 0;
    const auto progress = [&] {
        ++done;
        if (options.Progress)
            options.Progress(done, total);
    };
    // In the order of the Stage calls, and these come before those for complements.csv and
    // station.txt. PutInPlace hands back indexes in that order, so staging anything else ahead of
    // the months would pair the wrong months with them.
    std::vector<const TPlannedFile*> staged;
    for (const TPlannedFile& file : files) {
        ThrowIfCancelled(writer);
        if (file.State == TTargetState::Same) {
            summary.UpToDate.push_back({file.Month->Year, file.Month->Month,
                                        static_cast<std::int32_t>(file.Month->Records.size()), file.Target});
            progress();
            continue;
        }
        // Stage returns the folder that holds the new file, and the check reads it from there at
        // once. A month that fails the check stops the import with the archive still as it was.
        const std::string& staging = writer.Stage(
            YearName(file.Month->Year), std::string(MonthFileName(file.Month->Month)), file.Text, file.Target);
        CheckReadBack(*file.Month, staging, file.Target);
        staged.push_back(&file);
        progress();
    }
    if (!complements.empty()) {
        const std::string text = ComplementsText(complements);
        int error = 0;
        const TTargetState state = TargetState(writer.ArchiveFd(), std::string(kArchiveComplementsFile), text, error);
        // Any state but Same is staged, without asking for Force: the earlier days of this station
        // for other months have already been merged into the new text.
        if (state != TTargetState::Same) {
            writer.Stage("", std::string(kArchiveComplementsFile), text, complementsPath);
            complementsChange = true;
        }
    }
    // For another station's archive the old station.txt is withheld, so that neither its period
    // nor its months left out are joined to this station's.
    TArchiveStation station = NextStation(otherStation ? std::nullopt : before, read, plan, outFolder, removed);
    // An import that changes nothing leaves station.txt as it is, its date
    // with it: a read-only archive that is up to date imports without fault.
    if (before && !otherStation && staged.empty() && !complementsChange) {
        // Compares with the old import date put in: if the date is the only difference, the old
        // record is kept whole and the test below finds nothing to stage.
        TArchiveStation same = station;
        same.ImportedOn = before->ImportedOn;
        if (same == *before)
            station = *before;
    }
    if (!before || !(station == *before))
        writer.Stage("", std::string(kArchiveStationFile), ArchiveStationText(station), stationPath);
    // The last point at which a cancellation still counts.
    ThrowIfCancelled(writer);

    // Every file is staged, checked and about to be on the disk: each now
    // takes its place in one rename, which leaves either the file before or
    // the new one. The renames are not cancelled: they take milliseconds,
    // and once begun, the archive is whole only when all are done.
    writer.PutInPlace([&](std::size_t index) {
        if (index >= staged.size())
            return; // complements.csv, station.txt
        const TPlannedFile& file = *staged[index];
        const TMonthPlan& month = *file.Month;
        const TWrittenMonth written{month.Year, month.Month, static_cast<std::int32_t>(month.Records.size()),
                                    file.Target};
        // Same files were not staged, so what remains for the last branch is Differs or
        // Unreadable, both reached only under Force.
        if (file.State == TTargetState::Absent)
            summary.Written.push_back(written);
        else if (file.State == TTargetState::Grown)
            summary.Updated.push_back(written);
        else
            summary.Replaced.push_back(written);
        // Counts only the months put in place by this import: days of months already up to date do
        // not add to these figures.
        for (const TMonthRecord& r : month.Records) {
            summary.CalmDays += r.Calm ? 1 : 0;
            summary.NoHumidityDays += r.Aux2 == kNoHumidity ? 1 : 0;
            summary.NoSunshineDays += r.Sun == kNoSunshine ? 1 : 0;
        }
    });
    progress();
    return summary;
}

// Gives each fact its own line and leaves out those with nothing to tell; only the first, on the
// station and its days, is there whatever the summary holds.
std::vector<std::string> ImportSummaryLines(const TImportSummary& summary) {
    std::vector<std::string> lines;
    std::string head =
        QuotedName(summary.StationFile) + " : station " + StationNumberText(summary.Station, summary.Source);
    if (!summary.StationName.empty())
        head += " (" + summary.StationName + ")";
    head += ", " + Count(summary.DayCount, "jour", "jours");
    if (summary.FirstDay && summary.LastDay)
        head += ", du " + DateText(*summary.FirstDay) + " au " + DateText(*summary.LastDay);
    lines.push_back(head + ".");
    if (summary.FilesRead > 0) {
        std::string elements;
        for (const std::string& element : summary.Elements)
            elements += (elements.empty() ? "" : ", ") + element;
        lines.push_back(summary.Source + " : " + Count(summary.FilesRead, "fichier lu", "fichiers lus") + ", " +
                        (summary.Elements.size() == 1 ? "élément " : "éléments ") + elements + ".");
    }
    // Prints one line for a list of counts, as in "A 3 jours, B 1 jour.", or none when the list is
    // empty.
    const auto perElement = [&](const std::vector<TElementCount>& counts, std::string_view what) {
        if (counts.empty())
            return;
        std::string line(what);
        // The first element is known by its address, which works only because the loop takes the
        // counts by reference; a copy would put a comma before the first one too.
        for (const TElementCount& count : counts)
            line += (&count == &counts.front() ? " " : ", ") + count.Element + " " + Count(count.Days, "jour", "jours");
        lines.push_back(line + ".");
    };
    lines.insert(lines.end(), summary.Notes.begin(), summary.Notes.end());
    if (!summary.Skipped.empty()) {
        constexpr std::size_t kShown = 8;
        // The singular is a sentence of its own, so Count is not reached with 1 here and its empty
        // first form is not printed.
        std::string line = summary.Skipped.size() == 1
                               ? std::string("1 fichier laissé de côté, qui n'est pas un fichier de station :")
                               : Count(summary.Skipped.size(), "",
                                       "fichiers laissés de côté, qui ne sont pas des "
                                       "fichiers de station :");
        // At most eight names: of 11 files skipped, eight are named and the line ends in "et 3
        // autres".
        for (std::size_t i = 0; i < summary.Skipped.size() && i < kShown; ++i)
            line += (i == 0 ? " " : ", ") + QuotedName(summary.Skipped[i]);
        if (summary.Skipped.size() > kShown)
            line += " et " + Count(summary.Skipped.size() - kShown, "autre", "autres");
        lines.push_back(line + ".");
    }
    perElement(summary.Suspect, summary.Source == kMeteoFranceSource
                                    ? "Valeurs douteuses (qualité 2), comptées comme non mesurées :"
                                    : "Valeurs douteuses (qualité 1), comptées comme non mesurées :");
    perElement(summary.OutOfRange, "Valeurs hors limites, comptées comme non mesurées :");

    std::vector<const TWrittenMonth*> inArchive;
    // Months already up to date are included: the years shown are those of the record's months in
    // the archive, not only of those just written. The pointers are into the summary, which
    // outlives them here.
    for (const auto* list : {&summary.Written, &summary.Updated, &summary.Replaced, &summary.UpToDate})
        for (const TWrittenMonth& month : *list)
            inArchive.push_back(&month);
    // Three reasons for an empty result, tested in this order: no day in the record, no month
    // within the years asked for, or months left out as incomplete, which are listed further down.
    if (inArchive.empty()) {
        if (summary.DayCount == 0)
            lines.push_back("Le fichier ne contient aucun jour : rien n'a été écrit.");
        else if (summary.LeftOut.empty())
            lines.push_back("Aucun mois du fichier dans les années demandées : rien n'a été écrit.");
        else
            lines.push_back("Aucun fichier de mois écrit.");
    } else {
        // Compares years alone, which is all that the text shows. The list is not empty in this
        // branch, so both iterators can be read.
        const auto [first, last] =
            std::minmax_element(inArchive.begin(), inArchive.end(),
                                [](const TWrittenMonth* a, const TWrittenMonth* b) { return a->Year < b->Year; });
        const std::int32_t firstYear = (*first)->Year;
        const std::int32_t lastYear = (*last)->Year;
        const std::string years = firstYear == lastYear
                                      ? std::to_string(firstYear)
                                      : "de " + std::to_string(firstYear) + " à " + std::to_string(lastYear);
        std::string line = summary.Written.empty()
                               ? std::string("Aucun fichier de mois écrit")
                               : Count(summary.Written.size(), "fichier de mois écrit", "fichiers de mois écrits");
        line += " dans " + QuotedName(summary.OutFolder) + " (" + years + ")";
        std::string others;
        // Joins only the counts above 0. With 10 months written, 2 updated and 1 up to date, the
        // line ends in " ; 2 mis à jour, 1 déjà à jour."
        const auto add = [&](std::size_t count, std::string_view one, std::string_view many) {
            if (count > 0)
                others += (others.empty() ? "" : ", ") + Count(count, one, many);
        };
        add(summary.Updated.size(), "mis à jour", "mis à jour");
        add(summary.Replaced.size(), "remplacé (--force)", "remplacés (--force)");
        add(summary.UpToDate.size(), "déjà à jour", "déjà à jour");
        lines.push_back(line + (others.empty() ? "" : " ; " + others) + ".");
    }
    if (!summary.Removed.empty())
        lines.push_back(Count(summary.Removed.size(), "fichier de mois supprimé (--force), qui était",
                              "fichiers de mois supprimés (--force), qui étaient") +
                        " de la " + (summary.RemovedStation.empty() ? "station d'avant" : summary.RemovedStation) +
                        " : l'archive ne tient que la " + StationText(summary.Station, summary.Source) + ".");
    if (summary.CalmDays > 0)
        lines.push_back(summary.Source == kMeteoFranceSource
                            ? Count(static_cast<std::size_t>(summary.CalmDays), "jour calme (DXY 0 ou FXY 0) a pris",
                                    "jours calmes (DXY 0 ou FXY 0) ont pris") +
                                  " la direction du jour venté le plus proche."
                            : Count(static_cast<std::size_t>(summary.CalmDays), "jour calme (DDVEC 0) a pris",
                                    "jours calmes (DDVEC 0) ont pris") +
                                  " la direction du jour venté le plus proche.");
    // Tests that a value is there, not that it is above 0: a rebuilt file is reported even when no
    // day was lost.
    if (summary.ComplementsDropped)
        lines.push_back(QuotedName(JoinPath(summary.OutFolder, kArchiveComplementsFile)) +
                        " abîmé, refait à partir du relevé (--force) : " +
                        Count(*summary.ComplementsDropped, "jour d'avant perdu", "jours d'avant perdus") + ".");
    if (summary.PressureDays > 0)
        lines.push_back("Pression de l'air gardée pour " + Count(summary.PressureDays, "jour", "jours") + " dans " +
                        QuotedName(JoinPath(summary.OutFolder, kArchiveComplementsFile)) + ".");
    if (summary.NoHumidityDays > 0)
        lines.push_back(Count(summary.NoHumidityDays, "jour écrit", "jours écrits") +
                        " sans humidité mesurée (-1 dans les fichiers de mois).");
    if (summary.NoSunshineDays > 0)
        lines.push_back(Count(summary.NoSunshineDays, "jour écrit", "jours écrits") +
                        " sans ensoleillement mesuré (-1.0 dans les fichiers de mois).");
    if (summary.Source == kMeteoFranceSource && summary.FirstDay)
        lines.push_back("Pluie : le RR d'un jour (de 06 h UTC ce jour à 06 h UTC le lendemain) est écrit comme la "
                        "pluie du lendemain ; le premier jour du relevé, le " +
                        DateText(*summary.FirstDay) + ", n'a donc de pluie que si les fichiers tiennent la veille.");
    const std::vector<TLeftOutRun> runs = LeftOutRuns(summary.LeftOut);
    // The first month written after months of the record left out: why.
    if (summary.FirstWritten && !runs.empty() &&
        std::pair(runs.front().Year, runs.front().Month) < *summary.FirstWritten) {
        const TLeftOutRun& first = runs.front();
        const auto [year, month] = *summary.FirstWritten;
        // Counts months as year * 12 + month to see whether the first run ends just before the
        // first month written. A run ending in December 2002 gives 24036, and January 2003 less
        // one month gives 24036 too. The run's reason then explains the late start by itself;
        // otherwise other months lie between, and the line points to the list below.
        const bool reaches = first.LastYear * 12 + first.LastMonth == year * 12 + month - 1;
        lines.push_back(
            "Premier mois écrit : " + MonthName(year, month) + ", et non " + MonthName(first.Year, first.Month) +
            " où commence le relevé" +
            (summary.FirstDay && (summary.FirstDay->Year != first.Year || summary.FirstDay->Month != first.Month)
                 ? " dans les années demandées"
                 : "") +
            " : " + (reaches ? first.Reason : "voir les mois non écrits ci-dessous") + ".");
    }
    if (!summary.LeftOut.empty()) {
        // Counts months, while the lines that follow go by run: three months in a row left out for
        // one reason count as 3 but take one line.
        lines.push_back(Count(summary.LeftOut.size(), "mois non écrit, incomplet :", "mois non écrits, incomplets :"));
        for (const TLeftOutRun& run : runs) {
            const bool one = run.Year == run.LastYear && run.Month == run.LastMonth;
            lines.push_back("  " + MonthName(run.Year, run.Month) +
                            (one ? "" : " à " + MonthName(run.LastYear, run.LastMonth)) + " : " + run.Reason);
        }
    }
    return lines;
}
