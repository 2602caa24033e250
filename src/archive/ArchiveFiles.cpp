/*
 * Tells an archive's side files from its record by exact name.
 */
#include "archive/ArchiveFiles.h"

namespace archive_files {

bool IsArchiveFile(std::string_view name) {
    return name == kStation || name == kComplements || name == kStatedEvenings || name == kCacheFolder;
}

} // namespace archive_files
