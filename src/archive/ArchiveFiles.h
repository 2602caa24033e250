#pragma once

#include <string_view>

// The names of the files an archive keeps beside its year folders. Readers
// of the record (the month files) skip every one of them.
namespace archive_files {

inline constexpr std::string_view kStation = "station.txt";
inline constexpr std::string_view kComplements = "complements.csv";
inline constexpr std::string_view kStatedEvenings = "soirs.csv";
inline constexpr std::string_view kCacheFolder = ".cache";

// Whether `name`, an entry of the archive's own folder, is one of the files
// above rather than a part of the record.
bool IsArchiveFile(std::string_view name);

} // namespace archive_files
