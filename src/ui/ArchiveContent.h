#pragma once

#include <atomic>
#include <filesystem>

#include "archive/ArchiveContent.h"
#include "archive/BilanDigest.h"

// What the archive window shows of an archive is what the archive's one door
// (src/archive) reads, off the GUI thread: the window keeps only its
// presentation.

inline TArchiveContent LoadArchiveContent(const std::filesystem::path& folder,
                                          const std::atomic<bool>* stop = nullptr) {
    return ReadArchive(folder, stop);
}
