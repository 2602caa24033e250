#include "data/MonthImport.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include "data/CodeTables.h"
#include "data/MonthFileLoader.h"
#include "data/ProgramState.h"
#include "data/SystemReason.h"

namespace {

using TColumn = TStationColumn;

// The eight sectors of 45° centred on the compass points, clockwise from
// north. Whole degrees never fall on a boundary (22.5°, 67.5°, ...).
constexpr std::array<std::string_view, 8> kSectorCodes{"nn", "ne", "ee", "se", "ss", "so", "oo", "no"};

// Each sector's TWindDirection number, looked up once, at compile time.
constexpr std::array<std::int32_t, 8> kSectorDirections = [] {
    std::array<std::int32_t, 8> numbers{};
    for (std::size_t i = 0; i < numbers.size(); ++i)
        numbers[i] = NumberFromFileCode<TWindDirection>(kSectorCodes[i]).value_or(0);
    return numbers;
}();

std::int32_t DirectionOf(std::int32_t degrees) {
    return kSectorDirections[static_cast<std::size_t>((degrees + 22) / 45 % 8)];
}

// Daily mean wind in 0.1 m/s: below 3.4 m/s faible, to 5.4 modéré, to 7.9
// assez fort, then très fort.
std::int32_t SpeedOf(std::int32_t fg) {
    if (fg < 34)
        return 1;
    if (fg <= 54)
        return 2;
    if (fg <= 79)
        return 3;
    return 4;
}

constexpr std::int32_t kSpeedVeryStrong = 4;

// Cloud cover in oktas (9: the sky cannot be seen), with the rain and the
// wind making a grey sky a stormy one.
std::int32_t SkyOf(std::int32_t ng, std::int32_t rh, std::int32_t speed) {
    if (ng >= 8)
        return 4;
    if (ng >= 6)
        return rh >= 100 || speed == kSpeedVeryStrong ? 4 : 3;
    if (ng >= 3)
        return 2;
    return 1;
}

// 0.1 m/s to whole km/h, halves up: × 3.6, rounded. In 64 bits, as the
// station may give any 32-bit value.
std::int32_t KilometresPerHour(std::int32_t fg) {
    return static_cast<std::int32_t>((std::int64_t{fg} * 36 + 50) / 100);
}

// The range a needed value must be in for its month to be written; outside
// it the value makes no sense for the codes derived from it.
struct TValueRange {
    std::int64_t Lowest;
    std::int64_t Highest;
};

constexpr TValueRange kAnyValue{INT32_MIN, INT32_MAX};
constexpr std::array<TValueRange, kStationColumnCount> kValueRanges{{
    {0, 360},        // DDVEC, degrees; 0 calm
    {0, INT32_MAX},  // FG
    kAnyValue,       // TG
    kAnyValue,       // TN
    kAnyValue,       // TX
    {-1, INT32_MAX}, // SQ, -1 below 0.05 h
    {-1, INT32_MAX}, // RH, -1 below 0.05 mm
    {0, 9},          // NG
    {0, 100},        // UG
}};

// The columns whose range leaves out some 32-bit values, in order.
struct TLimitedColumns {
    std::array<std::size_t, kStationColumnCount> Columns{};
    std::size_t Count = 0;
};

constexpr TLimitedColumns kLimitedColumns = [] {
    TLimitedColumns limited;
    for (std::size_t k = 0; k < kStationColumnCount; ++k)
        if (kValueRanges[k].Lowest > INT32_MIN || kValueRanges[k].Highest < INT32_MAX)
            limited.Columns[limited.Count++] = k;
    return limited;
}();

// Tenths, -1 ("below 0.05") counting as 0.
std::int32_t TraceAsZero(std::int32_t tenths) {
    return tenths == -1 ? 0 : tenths;
}

// The direction each day of the record takes: its own, or for a calm day
// that of the nearest earlier day with a direction, or when there is none,
// of the nearest later one. 0 where there is no direction at all.
std::vector<std::int32_t> Directions(const std::vector<TStationDay>& days) {
    std::vector<std::int32_t> directions(days.size(), 0);
    std::int32_t last = 0;
    std::int32_t first = 0;
    for (std::size_t i = 0; i < days.size(); ++i) {
        const TStationDay& day = days[i];
        if (!day.Has(TColumn::Ddvec))
            continue;
        const std::int32_t degrees = day.Value(TColumn::Ddvec);
        if (degrees >= 1 && degrees <= 360) {
            last = DirectionOf(degrees);
            if (first == 0)
                first = last;
            directions[i] = last;
        } else if (degrees == 0) {
            directions[i] = last; // 0 until a day with a direction is met
        }
    }
    for (std::size_t i = 0; i < days.size() && directions[i] == 0; ++i)
        directions[i] = first;
    return directions;
}

// What keeps one day out of its month file, told by numbers: the needed
// columns not measured, those measured outside their range with their
// values, and a calm day with no direction to take. Two days with the same
// fault have the same text (FaultText), so runs of days are made on these
// and only the runs shown get a text.
struct TDayFault {
    std::uint32_t Blank = 0;
    std::uint32_t Outside = 0;
    bool NoDirection = false;
    std::array<std::int32_t, kStationColumnCount> Values{}; // of the columns outside, 0 elsewhere

    bool Any() const { return Blank != 0 || Outside != 0 || NoDirection; }
    bool operator==(const TDayFault&) const = default;
};

TDayFault FaultOf(const TStationDay& day, std::int32_t direction) {
    constexpr std::uint32_t kAllMeasured = (1u << kStationColumnCount) - 1;
    TDayFault fault;
    fault.Blank = ~day.Measured & kAllMeasured;
    // Only the columns with a range narrower than a 32-bit value can be
    // outside it, each tested without a branch.
    for (std::size_t i = 0; i < kLimitedColumns.Count; ++i) {
        const std::size_t k = kLimitedColumns.Columns[i];
        const std::int32_t value = day.Values[k];
        const auto below = static_cast<std::uint32_t>(value < static_cast<std::int32_t>(kValueRanges[k].Lowest));
        const auto above = static_cast<std::uint32_t>(value > static_cast<std::int32_t>(kValueRanges[k].Highest));
        fault.Outside |= (below | above) << k;
    }
    fault.Outside &= day.Measured;
    for (std::size_t k = 0; k < kStationColumnCount && fault.Outside != 0; ++k)
        if ((fault.Outside >> k & 1u) != 0)
            fault.Values[k] = day.Values[k];
    fault.NoDirection = fault.Blank == 0 && fault.Outside == 0 && direction == 0;
    return fault;
}

// The words after "jour N ".
std::string FaultText(const TDayFault& fault) {
    std::string blanks;
    std::string outside;
    for (std::size_t k = 0; k < kStationColumnCount; ++k) {
        const std::string name(StationColumnName(static_cast<TColumn>(k)));
        if ((fault.Blank >> k & 1u) != 0)
            blanks += (blanks.empty() ? "" : ", ") + name;
        else if ((fault.Outside >> k & 1u) != 0)
            outside += (outside.empty() ? "" : ", ") + name + " hors limites (" + std::to_string(fault.Values[k]) + ")";
    }
    std::string text;
    if (!blanks.empty())
        text = "sans " + blanks;
    if (!outside.empty())
        text += (text.empty() ? "avec " : ", avec ") + outside;
    if (fault.NoDirection)
        text = "sans direction (jour calme, et aucun jour du fichier n'a de direction)";
    return text;
}

TMonthRecord RecordOf(const TStationDay& day, std::int32_t direction) {
    TMonthRecord record;
    const std::int32_t fg = day.Value(TColumn::Fg);
    record.Day = day.Day;
    record.Aux1 = KilometresPerHour(fg);
    record.Aux2 = day.Value(TColumn::Ug);
    record.Aux3 = day.Value(TColumn::Ng);
    record.Aux4 = day.Value(TColumn::Tg);
    record.TempMax = day.Value(TColumn::Tx);
    record.TempMin = day.Value(TColumn::Tn);
    record.Direction = direction;
    record.Speed = SpeedOf(fg);
    record.Sky = SkyOf(day.Value(TColumn::Ng), day.Value(TColumn::Rh), record.Speed);
    record.Sun = TraceAsZero(day.Value(TColumn::Sq));
    record.Rain = TraceAsZero(day.Value(TColumn::Rh));
    record.Calm = day.Value(TColumn::Ddvec) == 0;
    return record;
}

// Consecutive days with the same fault, shown together.
struct TFaultRun {
    std::int32_t First = 0;
    std::int32_t Last = 0;
    bool Absent = false;
    TDayFault Fault;
};

std::string RunText(const TFaultRun& run) {
    std::string days =
        "jours " + std::to_string(run.First) + (run.Last == run.First + 1 ? " et " : " à ") + std::to_string(run.Last);
    if (run.First == run.Last)
        days = "jour " + std::to_string(run.First);
    if (run.Absent)
        return days + (run.First == run.Last ? " absent" : " absents");
    return days + " " + FaultText(run.Fault);
}

std::string LeftOutReason(const std::vector<TFaultRun>& runs) {
    constexpr std::size_t kRunsShown = 3;
    std::string reason;
    std::int32_t daysNotShown = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (i < kRunsShown)
            reason += (i == 0 ? "" : " ; ") + RunText(runs[i]);
        else
            daysNotShown += runs[i].Last - runs[i].First + 1;
    }
    if (daysNotShown > 0)
        reason += " ; et " + std::to_string(daysNotShown) + (daysNotShown == 1 ? " autre jour" : " autres jours");
    return reason;
}

// A month's text is made in a buffer on the stack, then copied once into
// the string: a month is at most 31 records of twelve fields. Most numbers
// are of one or two digits, written here; to_chars writes the others.
char* PutInteger(char* at, std::int64_t value) {
    if (value >= 0 && value < 100) {
        if (value >= 10)
            *at++ = static_cast<char>('0' + value / 10);
        *at++ = static_cast<char>('0' + value % 10);
        return at;
    }
    return std::to_chars(at, at + 24, value).ptr;
}

// Tenths with one decimal: -5 gives -0.5, 123 gives 12.3.
char* PutTenths(char* at, std::int32_t tenths) {
    std::int64_t value = tenths;
    if (value < 0) {
        *at++ = '-';
        value = -value;
    }
    at = PutInteger(at, value / 10);
    *at++ = '.';
    *at++ = static_cast<char>('0' + value % 10);
    return at;
}

char* PutCode(char* at, std::string_view code) {
    for (const char c : code)
        *at++ = c;
    return at;
}

// --- Writing ---------------------------------------------------------------

std::string JoinPath(const std::string& folder, std::string_view name) {
    std::string path = folder;
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += name;
    return path;
}

[[noreturn]] void WriteFailure(const std::string& path, const std::string& what, int error,
                               std::vector<std::string> inPlace = {}) {
    throw TImportError(TImportError::TKind::Write, QuotedName(path) + " : " + what + " (" + SystemReason(error) + ")",
                       std::move(inPlace));
}

int OpenDirectory(const std::string& path) {
    return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Makes the entries of a folder durable: a new file's name, a rename.
void SyncDirectory(const std::string& path) {
    const int fd = OpenDirectory(path);
    if (fd < 0)
        return; // the entries are written anyway, only later
    ::fsync(fd);
    ::close(fd);
}

std::string ParentOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The whole text to `path`, a new file. It is not flushed here: every staged
// file is flushed at once before any is renamed (FlushStaged). On a failure
// the file is removed and the error raised names `shownPath`, the month file
// it stands for.
void WriteNewFile(const std::string& path, std::string_view text, const std::string& shownPath) {
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        WriteFailure(shownPath, "écriture impossible", errno);
    const auto fail = [&](int error) {
        ::close(fd);
        ::unlink(path.c_str());
        WriteFailure(shownPath, "écriture impossible", error);
    };
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t count = ::write(fd, text.data() + done, text.size() - done);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            fail(errno);
        }
        done += static_cast<std::size_t>(count);
    }
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(path.c_str());
        WriteFailure(shownPath, "écriture impossible", error);
    }
}

// Flushes one staged file to the disk; the error raised names `shownPath`.
void FlushFile(const std::string& path, const std::string& shownPath) {
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        WriteFailure(shownPath, "écriture impossible", errno);
    if (::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        WriteFailure(shownPath, "écriture impossible", error);
    }
    ::close(fd);
}

// Linux reports the write-back errors of a whole file system through
// syncfs(2) from 5.8 on; before, syncfs flushes but may return 0 after an
// error, and only fsync on each file tells it.
bool SyncfsReportsErrors() {
    utsname name{};
    if (::uname(&name) != 0)
        return false;
    unsigned major = 0;
    unsigned minor = 0;
    if (std::sscanf(name.release, "%u.%u", &major, &minor) != 2)
        return false;
    return major > 5 || (major == 5 && minor >= 8);
}

// A month file read back with the program's own loader must give what was
// written, or the writer and the loader disagree on the format.
void CheckReadBack(const TMonthPlan& month, const std::string& stagingFolder, const std::string& shownPath) {
    TProgramState state;
    state.CurrentMonth = month.Month;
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
    const TMonthTable& table = state.MonthTable;
    int count = 0;
    for (int slot = 1; slot <= kSlotCount; ++slot)
        count += table.DirCode[slot] != 0 ? 1 : 0;
    if (count != static_cast<int>(month.Records.size()))
        mismatch(std::to_string(count) + " enregistrements au lieu de " + std::to_string(month.Records.size()));
    for (int slot = 1; slot <= count; ++slot) {
        const TMonthRecord& r = month.Records[static_cast<std::size_t>(slot - 1)];
        const bool same = table.Day[slot] == r.Day && table.Aux1[slot] == r.Aux1 && table.Aux2[slot] == r.Aux2 &&
                          table.Aux3[slot] == r.Aux3 && table.Aux4[slot] == r.Aux4 / 10.0 &&
                          table.TempMax[slot] == r.TempMax / 10.0 && table.TempMin[slot] == r.TempMin / 10.0 &&
                          table.Rain[slot] == r.Rain / 10.0 && table.DirCode[slot] == r.Direction &&
                          table.SpeedCode[slot] == r.Speed && table.SkyCode[slot] == r.Sky;
        if (!same)
            mismatch("l'enregistrement " + std::to_string(slot) + " diffère de ce qui a été écrit");
    }
}

struct TStagedMonth {
    const TMonthPlan* Month = nullptr;
    std::string Staged; // in the staging folder
    std::string Target; // its place
};

struct TStagingFolder {
    std::string Year;
    std::string Path;
};

// A file system that staging folders are on, held open from before the
// first file is staged there: syncfs(2) on it then reports every write-back
// error since.
struct TFileSystem {
    dev_t Device = 0;
    int Fd = -1;
};

// Everything an import made that must go if it stops: the staging folders
// with their files, and the folders it created, when they stay empty.
class TWriteSession {
public:
    ~TWriteSession() {
        for (const TStagedMonth& staged : Staged)
            ::unlink(staged.Staged.c_str());
        for (const TStagingFolder& folder : StagingFolders)
            ::rmdir(folder.Path.c_str());
        for (auto it = Created.rbegin(); it != Created.rend(); ++it)
            ::rmdir(it->c_str());
        for (const TFileSystem& fileSystem : FileSystems)
            ::close(fileSystem.Fd);
    }

    // Makes `path` and the folders above it that are missing. Their entries
    // are made durable with the month files' (SyncEntries).
    void MakeFolders(const std::string& path, const std::string& shownPath) {
        struct stat info {};
        if (path.empty() || ::stat(path.c_str(), &info) == 0)
            return;
        if (errno != ENOENT)
            WriteFailure(shownPath, "dossier inaccessible", errno);
        const std::string parent = ParentOf(path);
        if (parent != path)
            MakeFolders(parent, shownPath);
        if (::mkdir(path.c_str(), 0777) != 0) {
            if (errno == EEXIST)
                return;
            WriteFailure(path, "création du dossier impossible", errno);
        }
        Created.push_back(path);
    }

    const std::string& StagingFolder(const std::string& yearFolder, const std::string& shownPath) {
        if (StagingFolders.empty() || StagingFolders.back().Year != yearFolder) {
            std::string pattern = JoinPath(yearFolder, ".previsions-import-XXXXXX");
            if (::mkdtemp(pattern.data()) == nullptr)
                WriteFailure(shownPath, "écriture impossible", errno);
            StagingFolders.push_back({yearFolder, pattern});
            HoldFileSystem(pattern);
        }
        return StagingFolders.back().Path;
    }

    // Every staged file on the disk before any is renamed: one syncfs per
    // file system instead of one fsync per file (a few hundred flushes of
    // the journal on ext4). Where syncfs fails, or cannot tell a failure,
    // each file is flushed on its own, so that the error names its file.
    void FlushStaged() {
        bool flushed = !FlushEach && SyncfsReportsErrors();
        for (const TFileSystem& fileSystem : FileSystems)
            flushed = flushed && ::syncfs(fileSystem.Fd) == 0;
        if (flushed)
            return;
        for (const TStagedMonth& staged : Staged)
            FlushFile(staged.Staged, staged.Target);
    }

    // The renames and the new folders made durable: one syncfs per file
    // system, or where it fails, an fsync of each year folder.
    void SyncEntries() {
        bool synced = !FlushEach;
        for (const TFileSystem& fileSystem : FileSystems)
            synced = synced && ::syncfs(fileSystem.Fd) == 0;
        if (synced)
            return;
        for (const TStagingFolder& folder : StagingFolders)
            SyncDirectory(folder.Year);
        for (const std::string& created : Created)
            SyncDirectory(ParentOf(created));
    }

    std::vector<TStagedMonth> Staged;
    std::vector<TStagingFolder> StagingFolders;
    std::vector<std::string> Created;

private:
    void HoldFileSystem(const std::string& folder) {
        const int fd = OpenDirectory(folder);
        struct stat info {};
        if (fd < 0 || ::fstat(fd, &info) != 0) {
            if (fd >= 0)
                ::close(fd);
            FlushEach = true;
            return;
        }
        for (const TFileSystem& fileSystem : FileSystems) {
            if (fileSystem.Device == info.st_dev) {
                ::close(fd);
                return;
            }
        }
        FileSystems.push_back({info.st_dev, fd});
    }

    std::vector<TFileSystem> FileSystems;
    bool FlushEach = false; // a file system could not be held open
};

std::string YearFolder(const std::string& outFolder, std::int32_t year) {
    return JoinPath(outFolder, std::to_string(year));
}

std::string TargetPath(const std::string& outFolder, const TMonthPlan& month) {
    return JoinPath(YearFolder(outFolder, month.Year), MonthFileName(month.Month));
}

std::string MonthName(std::int32_t year, std::int32_t month) {
    return std::string(MenuCaption<TMonthNames>(month)) + " " + std::to_string(year);
}

std::string DateText(const TStationDay& day) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d/%02d/%04d", static_cast<int>(day.Day), static_cast<int>(day.Month),
                  static_cast<int>(day.Year));
    return text;
}

std::string Count(std::size_t count, std::string_view one, std::string_view many) {
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

} // namespace

TImportError::TImportError(TKind kind, const std::string& message, std::vector<std::string> inPlace)
    : TProgramError(message), Kind_(kind), InPlace_(std::move(inPlace)) {}

TImportPlan PlanImport(const TStationRecord& record, const TImportOptions& options) {
    TImportPlan plan;
    const std::vector<TStationDay>& days = record.Days;
    if (days.empty())
        return plan;
    const std::vector<std::int32_t> directions = Directions(days);
    const TStationDay& last = days.back();
    const std::int32_t firstKey = days.front().Year * 12 + days.front().Month - 1;
    const std::int32_t lastKey = last.Year * 12 + last.Month - 1;
    std::int32_t fromKey = firstKey;
    std::int32_t toKey = lastKey;
    if (options.FirstYear)
        fromKey = std::max(fromKey, *options.FirstYear * 12);
    if (options.LastYear)
        toKey = std::min(toKey, *options.LastYear * 12 + 11);

    std::size_t at = 0;
    for (std::int32_t key = fromKey; key <= toKey; ++key) {
        const std::int32_t year = key / 12;
        const std::int32_t month = key % 12 + 1;
        while (at < days.size() && days[at].Year * 12 + days[at].Month - 1 < key)
            ++at;
        const std::int32_t length = key == lastKey ? last.Day : DaysInMonth(year, month);

        TMonthPlan planned{year, month, {}};
        planned.Records.reserve(static_cast<std::size_t>(length));
        std::vector<TFaultRun> runs;
        const auto fault = [&](std::int32_t day, bool absent, const TDayFault& dayFault) {
            if (!runs.empty() && runs.back().Last == day - 1 && runs.back().Absent == absent &&
                runs.back().Fault == dayFault) {
                runs.back().Last = day;
                return;
            }
            runs.push_back({day, day, absent, dayFault});
        };
        for (std::int32_t dayOfMonth = 1; dayOfMonth <= length; ++dayOfMonth) {
            if (at >= days.size() || days[at].Year != year || days[at].Month != month || days[at].Day != dayOfMonth) {
                fault(dayOfMonth, true, {});
                continue;
            }
            const TStationDay& day = days[at];
            const std::int32_t direction = directions[at];
            ++at;
            const TDayFault dayFault = FaultOf(day, direction);
            if (dayFault.Any())
                fault(dayOfMonth, false, dayFault);
            else if (runs.empty())
                planned.Records.push_back(RecordOf(day, direction));
        }
        if (runs.empty())
            plan.Months.push_back(std::move(planned));
        else
            plan.LeftOut.push_back({year, month, LeftOutReason(runs)});
    }
    return plan;
}

std::string MonthFileText(const std::vector<TMonthRecord>& records) {
    // Four integers of up to 11 characters, six tenths of up to 13, three
    // codes of 2, twelve separators: 150 at most a record.
    constexpr std::size_t kLongestRecord = 150;
    constexpr std::size_t kRecordsAtOnce = 32;
    char buffer[kRecordsAtOnce * kLongestRecord];
    std::string text;
    for (std::size_t from = 0; from < records.size(); from += kRecordsAtOnce) {
        char* at = buffer;
        const std::size_t to = std::min(records.size(), from + kRecordsAtOnce);
        for (std::size_t i = from; i < to; ++i) {
            const TMonthRecord& r = records[i];
            at = PutInteger(at, r.Day);
            *at++ = ' ';
            at = PutInteger(at, r.Aux1);
            *at++ = ' ';
            at = PutInteger(at, r.Aux2);
            *at++ = ' ';
            at = PutInteger(at, r.Aux3);
            *at++ = ' ';
            at = PutTenths(at, r.Aux4);
            *at++ = ' ';
            at = PutTenths(at, r.TempMax);
            *at++ = ' ';
            at = PutTenths(at, r.TempMin);
            *at++ = ' ';
            at = PutCode(at, RowOf<TWindDirection>(r.Direction)->FileCode);
            *at++ = ' ';
            at = PutCode(at, RowOf<TWindSpeed>(r.Speed)->FileCode);
            *at++ = ' ';
            at = PutCode(at, RowOf<TSkyState>(r.Sky)->FileCode);
            *at++ = ' ';
            at = PutTenths(at, r.Sun);
            *at++ = ' ';
            at = PutTenths(at, r.Rain);
            *at++ = '\n';
        }
        text.append(buffer, static_cast<std::size_t>(at - buffer));
    }
    return text;
}

TImportSummary ImportStationFile(const std::string& stationFile, const std::string& outFolder,
                                 const TImportOptions& options) {
    const TStationRecord record = ReadStationFile(stationFile);
    TImportPlan plan = PlanImport(record, options);

    TImportSummary summary;
    summary.StationFile = stationFile;
    summary.Station = record.Station;
    summary.DayCount = record.Days.size();
    if (!record.Days.empty()) {
        summary.FirstDay = record.Days.front();
        summary.LastDay = record.Days.back();
    }
    summary.OutFolder = outFolder;
    summary.LeftOut = std::move(plan.LeftOut);

    // Nothing is written while a file to write is already there.
    if (!options.Force) {
        std::vector<std::string> existing;
        for (const TMonthPlan& month : plan.Months) {
            const std::string target = TargetPath(outFolder, month);
            struct stat info {};
            if (::lstat(target.c_str(), &info) == 0)
                existing.push_back(target);
        }
        if (!existing.empty()) {
            std::string message = QuotedName(existing.front()) + " existe déjà";
            if (existing.size() > 1)
                message += ", comme " + Count(existing.size() - 1, "autre fichier", "autres fichiers") + " à écrire";
            throw TImportError(TImportError::TKind::Existing, message + " : rien n'a été écrit");
        }
    }

    TWriteSession session;
    for (const TMonthPlan& month : plan.Months) {
        const std::string yearFolder = YearFolder(outFolder, month.Year);
        const std::string target = TargetPath(outFolder, month);
        session.MakeFolders(yearFolder, target);
        const std::string& staging = session.StagingFolder(yearFolder, target);
        const std::string staged = JoinPath(staging, MonthFileName(month.Month));
        WriteNewFile(staged, MonthFileText(month.Records), target);
        session.Staged.push_back({&month, staged, target});
        CheckReadBack(month, staging, target);
    }

    // Every month is staged, checked and on the disk: each now takes its
    // place in one rename, which leaves either the file before or the new one.
    session.FlushStaged();
    std::vector<std::string> inPlace;
    for (std::size_t i = 0; i < session.Staged.size(); ++i) {
        TStagedMonth& staged = session.Staged[i];
        if (::rename(staged.Staged.c_str(), staged.Target.c_str()) != 0)
            WriteFailure(staged.Target, "mise en place impossible", errno, inPlace);
        staged.Staged.clear();
        inPlace.push_back(staged.Target);
        const TMonthPlan& month = *staged.Month;
        summary.Written.push_back(
            {month.Year, month.Month, static_cast<std::int32_t>(month.Records.size()), staged.Target});
        for (const TMonthRecord& r : month.Records)
            summary.CalmDays += r.Calm ? 1 : 0;
    }
    session.SyncEntries();
    session.Created.clear(); // they hold the month files now
    return summary;
}

std::vector<std::string> ImportSummaryLines(const TImportSummary& summary) {
    std::vector<std::string> lines;
    std::string head = QuotedName(summary.StationFile) + " : station " + std::to_string(summary.Station) + ", " +
                       Count(summary.DayCount, "jour", "jours");
    if (summary.FirstDay && summary.LastDay)
        head += ", du " + DateText(*summary.FirstDay) + " au " + DateText(*summary.LastDay);
    lines.push_back(head + ".");

    if (summary.Written.empty()) {
        if (summary.DayCount == 0)
            lines.push_back("Le fichier ne contient aucun jour : rien n'a été écrit.");
        else if (summary.LeftOut.empty())
            lines.push_back("Aucun mois du fichier dans les années demandées : rien n'a été écrit.");
        else
            lines.push_back("Aucun fichier de mois écrit.");
    } else {
        const std::int32_t firstYear = summary.Written.front().Year;
        const std::int32_t lastYear = summary.Written.back().Year;
        std::string years = firstYear == lastYear
                                ? std::to_string(firstYear)
                                : "de " + std::to_string(firstYear) + " à " + std::to_string(lastYear);
        lines.push_back(Count(summary.Written.size(), "fichier de mois écrit", "fichiers de mois écrits") + " dans " +
                        QuotedName(summary.OutFolder) + " (" + years + ").");
    }
    if (summary.CalmDays > 0)
        lines.push_back(Count(static_cast<std::size_t>(summary.CalmDays), "jour calme (DDVEC 0) a pris",
                              "jours calmes (DDVEC 0) ont pris") +
                        " la direction du jour venté le plus proche.");
    if (!summary.LeftOut.empty()) {
        lines.push_back(Count(summary.LeftOut.size(), "mois non écrit, incomplet :", "mois non écrits, incomplets :"));
        for (const TMonthLeftOut& month : summary.LeftOut)
            lines.push_back("  " + MonthName(month.Year, month.Month) + " : " + month.Reason);
    }
    return lines;
}
