#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "data/ProgramState.h"

// Months of several years, found in folders and loaded as the window loads
// them. A folder that holds at least one month file ("janvier.dbf" ...
// "decembre.dbf") is one year; a folder that holds none is a folder of years,
// whose subfolders holding month files are the years, in name order.

struct TArchiveYear {
    std::filesystem::path Folder;
    std::string Name;                 // the folder's own name ("2025")
    std::optional<std::int32_t> Year; // the name's value when it is a year number
};

// One month file that loaded. The table is exactly what the window's load
// leaves: RecordCount slots from 1 hold a record, the rest are empty.
struct TArchiveMonth {
    std::size_t YearIndex = 0; // into TMonthArchive::Years
    std::int32_t Month = 0;    // 1..12
    std::filesystem::path File;
    TMonthTable Table;
    std::int32_t RecordCount = 0;
};

// One month file that did not load, with the error text the window's error
// box shows for it ("Saisie numérique incorrecte.").
struct TArchiveFailure {
    std::size_t YearIndex = 0;
    std::int32_t Month = 0;
    std::filesystem::path File;
    std::string Error;
};

struct TMonthArchive {
    std::vector<TArchiveYear> Years;
    std::vector<TArchiveMonth> Months;     // year by year in folder order, then month 1..12
    std::vector<TArchiveFailure> Failures; // the same order

    const TArchiveYear& YearOf(const TArchiveMonth& month) const { return Years.at(month.YearIndex); }
};

// Whether a folder holds a month file: an entry by one of the twelve names,
// whatever it is (a directory or a broken link by that name fails its load
// and is named, rather than passed over in silence).
bool HoldsMonthFiles(const std::filesystem::path& folder);

// The years of `folder`: the folder itself when it holds month files, else
// its subfolders that do, sorted by name; none when neither. Raises
// TProgramError, with a French message naming the folder, when it does not
// exist, is not a folder or cannot be read.
std::vector<TArchiveYear> FindYears(const std::filesystem::path& folder);

// The years of every folder in turn, and each of their month files loaded by
// LoadMonthFile with CurrentMonth set, into a state of its own. A load's
// TProgramError becomes a failure; the other months still load. When `stop`
// is set from another thread, the load ends before the next month file.
TMonthArchive LoadMonthArchive(const std::vector<std::filesystem::path>& folders,
                               const std::atomic<bool>* stop = nullptr);
