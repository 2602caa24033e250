#pragma once

// The 24 years of month files the bilan benchmarks run on, made at run time
// in a temporary folder and never kept: Lelystad 2001-2024 imported from the
// shared KNMI record where it is there, else the shipped sample year copied
// into 24 year folders.

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bilan/VerificationMethods.h"
#include "data/CodeTables.h"
#include "data/MonthArchive.h"
#include "import/Import.h"

#ifndef PREVISIONS_SOURCE_DIR
#error "PREVISIONS_SOURCE_DIR must be defined by the build"
#endif
#ifndef PREVISIONS_SHARED_DATA
#error "PREVISIONS_SHARED_DATA must be defined by the build"
#endif

// The folder of years, made once and removed at the end.
class TYearsFolder {
public:
    TYearsFolder() {
        namespace fs = std::filesystem;
        std::random_device entropy;
        Path = fs::temp_directory_path() / ("previsions-bilan-bench-" + std::to_string(entropy()));
        fs::create_directories(Path);
        const fs::path station = fs::path(PREVISIONS_SHARED_DATA) / "knmi-daily" / "etmgeg_269.txt";
        if (fs::exists(station)) {
            TImportOptions options;
            options.FirstYear = 2001;
            options.LastYear = 2024;
            ImportStationRecords({station.string()}, Path.string(), options);
            Source = "Lelystad 2001-2024, imported from " + station.string();
        } else {
            for (int year = 2001; year <= 2024; ++year) {
                const fs::path folder = Path / std::to_string(year);
                fs::create_directories(folder);
                for (const TMonthRow& row : TMonthNames::Rows) {
                    const fs::path file = fs::path(PREVISIONS_SOURCE_DIR) / "samples" / std::string(row.FileName);
                    if (fs::exists(file))
                        fs::copy_file(file, folder / std::string(row.FileName));
                }
            }
            Source = "the sample year copied into 24 year folders (no shared data)";
        }
    }
    ~TYearsFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(Path, ignored);
    }
    TYearsFolder(const TYearsFolder&) = delete;
    TYearsFolder& operator=(const TYearsFolder&) = delete;

    std::filesystem::path Path;
    std::string Source;
};

inline TYearsFolder& Years() {
    static TYearsFolder folder;
    return folder;
}

// The bilan's months of a loaded archive, every one of them.
inline std::vector<TVerificationMonth> VerificationMonths(const TMonthArchive& archive) {
    std::vector<TVerificationMonth> months;
    for (std::size_t index = 0; index < archive.Months.size(); ++index) {
        const TArchiveMonth& month = archive.Months[index];
        months.push_back({&month.Table, month.RecordCount, month.Month, archive.YearOf(month).Year, index});
    }
    return months;
}
