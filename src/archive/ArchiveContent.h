#pragma once

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "data/ArchiveStation.h"
#include "data/Complements.h"
#include "data/MonthArchive.h"
#include "forecast/AnalogueArchive.h"

// The one door to an archive, for previsions-cli and both windows: its
// years and month files (read by the month-file loader), station.txt and
// complements.csv (read by the safe reader: regular files only, never a
// blocking open, no link followed, a size cap), and its cache
// (data/CacheFolder.h, forecast/StatisticalCache.h, archive/BilanDigest.h).
// Nothing here raises: what cannot be read is said in the content, and
// whoever presents it says it in their own place.

// An archive as it was read: the station, the month files that loaded and
// those that did not, the dated days of the forecasts.
struct TArchiveContent {
    std::filesystem::path Folder;
    std::string FolderError; // the archive cannot be read at all (missing, not a folder)
    std::optional<TArchiveStation> Station;
    std::string StationError; // station.txt is there but cannot be read
    TMonthArchive Months;
    TAnalogueArchive Analogues; // the days with the air pressure of complements.csv
    std::vector<TComplementDay> Complements;
    std::string ComplementsError; // complements.csv is there but cannot be read
    // When the reading began, by the file system's clock.
    std::filesystem::file_time_type ReadFrom;
};

// The archive of year folders (or the one year folder) at `folder`. When
// `stop` is set from another thread, the reading ends before the next month
// file, what was read so far given.
TArchiveContent ReadArchive(const std::filesystem::path& folder, const std::atomic<bool>* stop = nullptr);

// What the bilan reads of the folders it is given, each an archive or a
// year folder: their month files; and when they are one archive of years,
// its complements, and its station when it is no year folder itself.
struct TArchiveFolders {
    std::string FolderError; // a folder cannot be read at all
    TMonthArchive Months;
    std::optional<TArchiveStation> Station;
    std::string StationError;
    std::vector<TComplementDay> Complements;
    std::string ComplementsError;
};

TArchiveFolders ReadArchiveFolders(const std::vector<std::filesystem::path>& folders);
