/*
 * Reads an archive's month files, then its station and complements, storing the text of each
 * TProgramError beside the part that failed. A failure of the month files ends the reading; the
 * other two fail independently. ReadArchive also prepares the forecasts' days, which
 * ReadArchiveFolders leaves out.
 */
#include "archive/ArchiveContent.h"

#include "bilan/ArchiveBilan.h"
#include "data/Errors.h"

namespace fs = std::filesystem;

TArchiveContent ReadArchive(const fs::path& folder, const std::atomic<bool>* stop) {
    TArchiveContent content;
    content.Folder = folder;
    // Taken before the first read: ArchiveSignature refuses files changed from this time on, so a
    // later clock would miss a change made during loading.
    content.ReadFrom = fs::file_time_type::clock::now();
    try {
        content.Months = LoadMonthArchive({folder}, stop);
        if (stop && stop->load())
            return content;
    } catch (const TProgramError& error) {
        content.FolderError = error.what();
        return content;
    }
    try {
        content.Station = ReadArchiveStation(folder);
    } catch (const TProgramError& error) {
        content.StationError = error.what();
    }
    content.Analogues = AnalogueArchiveOf(content.Months);
    // The air pressure, which the forecasts read where the archive has it;
    // a complements.csv that cannot be read is named, and they do without.
    try {
        content.Complements = ReadComplements(folder);
        content.Analogues.Days = WithComplements(content.Analogues.Days, content.Complements);
    } catch (const TProgramError& error) {
        // Complements may already be filled when WithComplements raises: emptied, it agrees with
        // the days, left without them.
        content.Complements.clear();
        content.ComplementsError = error.what();
    }
    return content;
}

TArchiveFolders ReadArchiveFolders(const std::vector<fs::path>& folders) {
    TArchiveFolders read;
    try {
        read.Months = LoadMonthArchive(folders);
    } catch (const TProgramError& error) {
        read.FolderError = error.what();
        return read;
    }
    if (folders.size() != 1 || read.Months.Years.empty())
        return read;
    if (IsArchiveOfYears(folders, read.Months)) {
        try {
            read.Complements = ReadComplements(folders.front());
        } catch (const TProgramError& error) {
            read.ComplementsError = error.what();
        }
    }
    // A year folder given alone, holding month files directly, is not asked for a station.
    if (!HoldsMonthFiles(folders.front())) {
        try {
            read.Station = ReadArchiveStation(folders.front());
        } catch (const TProgramError& error) {
            read.StationError = error.what();
        }
    }
    return read;
}
