#include "data/MonthArchive.h"

#include <algorithm>
#include <system_error>

#include "data/ArchiveStation.h"
#include "data/Calendar.h"
#include "data/CodeTables.h"
#include "data/Errors.h"
#include "data/MonthFileLoader.h"

namespace fs = std::filesystem;

namespace {

std::string Quoted(const fs::path& path) {
    return "« " + path.string() + " »";
}

// The name a folder goes by: its last component, also when it was given as
// "." or with a trailing "/".
std::string FolderName(const fs::path& folder) {
    std::error_code error;
    fs::path full = fs::weakly_canonical(fs::absolute(folder, error), error);
    if (error)
        full = folder.lexically_normal();
    if (!full.has_filename())
        full = full.parent_path();
    const std::string name = full.filename().string();
    return name.empty() ? full.string() : name;
}

// The number of slots, from 1, that hold a record in a table as a load leaves
// it (a record's codes are never 0).
std::int32_t LoadedRecords(const TMonthTable& table) {
    std::int32_t count = 0;
    while (count < kSlotCount && table.DirCode[count + 1] != 0)
        ++count;
    return count;
}

TArchiveYear YearAt(const fs::path& folder) {
    TArchiveYear year;
    year.Folder = folder;
    year.Name = FolderName(folder);
    year.Year = ParseYear(year.Name);
    return year;
}

} // namespace

bool HoldsMonthFiles(const fs::path& folder) {
    for (const TMonthRow& row : TMonthNames::Rows) {
        std::error_code error;
        if (fs::exists(fs::symlink_status(folder / fs::path(std::string(row.FileName)), error)))
            return true;
    }
    return false;
}

std::vector<TArchiveYear> FindYears(const fs::path& folder) {
    std::error_code error;
    const fs::file_status status = fs::status(folder, error);
    if (!fs::exists(status))
        throw TProgramError("le dossier " + Quoted(folder) + " n'existe pas");
    if (!fs::is_directory(status))
        throw TProgramError(Quoted(folder) + " n'est pas un dossier");
    if (HoldsMonthFiles(folder))
        return {YearAt(folder)};

    std::vector<fs::path> subfolders;
    fs::directory_iterator entry(folder, error);
    for (; !error && entry != fs::directory_iterator(); entry.increment(error)) {
        std::error_code ignored;
        // Hidden entries are never years: an import's staging, the cache.
        if (!IsHiddenName(entry->path().filename().string()) && entry->is_directory(ignored) &&
            HoldsMonthFiles(entry->path()))
            subfolders.push_back(entry->path());
    }
    if (error)
        throw TProgramError("le dossier " + Quoted(folder) + " ne peut pas être lu (" + error.message() + ")");
    // Name order, byte by byte, so that the order never depends on the locale.
    std::sort(subfolders.begin(), subfolders.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });

    std::vector<TArchiveYear> years;
    years.reserve(subfolders.size());
    for (const fs::path& subfolder : subfolders)
        years.push_back(YearAt(subfolder));
    return years;
}

TMonthArchive LoadMonthArchive(const std::vector<fs::path>& folders, const std::atomic<bool>* stop) {
    TMonthArchive archive;
    for (const fs::path& folder : folders)
        for (TArchiveYear& year : FindYears(folder))
            archive.Years.push_back(std::move(year));

    for (std::size_t yearIndex = 0; yearIndex < archive.Years.size(); ++yearIndex) {
        const fs::path& folder = archive.Years[yearIndex].Folder;
        for (std::int32_t month = 1; month <= 12; ++month) {
            if (stop && stop->load())
                return archive;
            const fs::path file = folder / fs::path(std::string(MonthFileName(month)));
            std::error_code error;
            if (!fs::exists(fs::symlink_status(file, error)))
                continue;
            // A state of its own for each month, as the window has right
            // after its start: nothing of one month can leak into the next.
            TProgramState state;
            state.CurrentMonth = month;
            try {
                LoadMonthFile(state, folder.string());
            } catch (const TProgramError& failure) {
                archive.Failures.push_back({yearIndex, month, file, ErrorBoxText(failure.what())});
                continue;
            }
            TArchiveMonth loaded;
            loaded.YearIndex = yearIndex;
            loaded.Month = month;
            loaded.File = file;
            loaded.Table = state.MonthTable;
            loaded.RecordCount = LoadedRecords(state.MonthTable);
            archive.Months.push_back(std::move(loaded));
        }
    }
    return archive;
}
