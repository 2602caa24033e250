#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "import/MonthRules.h"
#include "import/StationInputs.h"
#include "import/StationRecord.h"

// An import: a station's record read and checked whole, its months planned,
// compared with the archive's month files, then staged, read back and put
// in place at once with the archive's station.txt.
//
// A month file already in the archive is left alone when it is byte for
// byte what the import writes ("déjà à jour"); replaced when it is a byte
// prefix of it (a month that was in progress at the last import, now
// longer); any other difference is refused unless Force, as is an archive
// whose station.txt names another station.

struct TWrittenMonth {
    std::int32_t Year = 0;
    std::int32_t Month = 0;
    std::int32_t Days = 0;
    std::string Path;
};

struct TImportSummary {
    std::string StationFile; // the inputs, as named, joined by ", "
    std::string Source;
    std::int32_t Station = 0;
    std::string StationName;
    std::size_t DayCount = 0;
    std::optional<TStationDay> FirstDay;
    std::optional<TStationDay> LastDay;
    std::string OutFolder;
    std::vector<TWrittenMonth> Written;  // new month files
    std::vector<TWrittenMonth> Updated;  // grown months in progress
    std::vector<TWrittenMonth> Replaced; // differing files replaced under Force
    std::vector<TWrittenMonth> UpToDate; // left alone, already what the import writes
    std::vector<TMonthLeftOut> LeftOut;
    // The first month written, when any is: after months left out, the
    // summary says why the archive does not start with the record.
    std::optional<std::pair<std::int32_t, std::int32_t>> FirstWritten;
    // Under Force, over another station's archive: its month files that this
    // record does not rewrite, removed (Days 0), and that station as named.
    std::vector<TWrittenMonth> Removed;
    std::string RemovedStation;
    // Under Force, a complements.csv that did not read, rebuilt from the
    // record: the days of it that are lost.
    std::optional<std::size_t> ComplementsDropped;
    int CalmDays = 0; // among the days written
    // Days of the months imported with their air pressure, kept in
    // complements.csv; 0 when the record has none.
    std::size_t PressureDays = 0;
    // Among the days written, those whose humidity or sunshine was not
    // measured, written as their marks (kNoHumidity, kNoSunshine).
    std::size_t NoHumidityDays = 0;
    std::size_t NoSunshineDays = 0;
    // ECA&D: the element files read, the elements, and per element the days
    // counted as not measured because suspect or outside the range.
    std::size_t FilesRead = 0;
    std::vector<std::string> Elements;
    std::vector<TElementCount> Suspect;
    std::vector<TElementCount> OutOfRange;
    std::vector<std::string> Notes; // on the record's period, from its reader
    // The files of the folders given that are no station file, passed over.
    std::vector<std::string> Skipped;

    // Every month of the range is in the archive as the record gives it.
    bool Complete() const {
        return LeftOut.empty() && !(Written.empty() && Updated.empty() && Replaced.empty() && UpToDate.empty());
    }
};

// Imports the record that `inputs` hold into the archive `outFolder` (made
// when missing). Raises TStationFileError for an input refused, TImportError
// for an import that stopped.
TImportSummary ImportStationRecords(const std::vector<std::string>& inputs, const std::string& outFolder,
                                    const TImportOptions& options);

// The summary in French, one line per element, for the user.
std::vector<std::string> ImportSummaryLines(const TImportSummary& summary);
