#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "forecast/Statistical.h"

// The learned models of an archive, kept in DOSSIER/.cache/ so that the next
// forecast from the same evening does not fit them again. The file holds one
// fit, under a key made of every value of the archive's days up to the
// evening (what the fit reads, and nothing else): a month file changed on a
// day before the evening changes the key, and the models are fitted again.
// Nothing there is ever needed: a cache that cannot be read, or written (a
// read-only archive), only costs a fit.
inline constexpr std::string_view kStatisticalCacheFile = "statistique.bin";

// The key of the fit from the evening at `evening`.
std::string StatisticalCacheKey(const TDayArchive& archive, std::int32_t evening);

struct TCachedModels {
    TStatisticalModels Models;
    bool FromCache = false;
};

// The models fitted on the archive up to the evening, read from the cache
// when it holds them; fitted and written there otherwise (silently not
// when the folder cannot be written).
TCachedModels StatisticalModelsFor(const std::filesystem::path& folder, const TDayArchive& archive,
                                   std::int32_t evening);
