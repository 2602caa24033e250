#pragma once

#include <cstdint>
#include <filesystem>

// The example archive (KNMI's Lelystad record, station 269) is installed
// read-only; an archive is written to (its cache, the stated evenings, its
// updates), so the user opens a copy of it in a folder of their own.

inline constexpr std::int32_t kExampleStation = 269;

enum class TExamplePlace {
    Copied,       // the folder was absent or empty: the example is there now
    AlreadyThere, // the folder is already an archive of the example's station: opened as it is
    Occupied,     // the folder holds something else: nothing was touched
};

// Puts a copy of the example at `source` in `destination`, never over a
// folder that holds anything. The copy is made beside it and renamed into
// place whole, so that an interrupted copy leaves no half archive; its
// files and folders are the user's to write, whatever the installed ones'
// modes. Links and other special files of `source` are not followed nor
// copied. Raises TProgramError, naming the folder, when the copy fails.
TExamplePlace PlaceExample(const std::filesystem::path& source, const std::filesystem::path& destination);
