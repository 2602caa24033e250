#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "forecast/Statistical.h"

// The learned models of an archive, kept in DOSSIER/.cache/ with the
// forecast they make, so that the next forecast from the same evening is
// read, not fitted again. The file holds one fit, under a key made of every
// value of the archive's days up to the evening (what the fit and the
// forecast read, and nothing else): a month file changed on a day before the
// evening changes the key, and the models are fitted again. The forecast
// comes first, so that a hit reads a few hundred bytes and never loads the
// models.
// Nothing there is ever needed: a cache that cannot be read, or written (a
// read-only archive), only costs a fit.
inline constexpr std::string_view kStatisticalCacheFile = "statistique.bin";

// The key of the fit from the evening at `evening`.
std::string StatisticalCacheKey(const TDayArchive& archive, std::int32_t evening);

struct TCachedForecast {
    TAnalogueForecast Forecast; // the learned method's, with no analogues
    std::size_t Pairs = 0;      // the pairs its models were fitted on
    bool FromCache = false;
    // Why the cache was not written, when it was refused rather than only
    // not writable: a link or something else than a file in its place.
    std::string CacheFault;
};

// The learned forecast from the evening, by models fitted on the archive up
// to it: read from the cache when it holds it, every field checked against
// what the method can give; fitted and written there otherwise (silently not
// when the folder cannot be written). `cancel`, set from another thread,
// stops the fit with TFitCancelled.
TCachedForecast StatisticalForecastFor(const std::filesystem::path& folder, const TDayArchive& archive,
                                       std::int32_t evening, const std::atomic<bool>* cancel = nullptr);

// The forecast the cache keeps for the evening, when it holds one that the
// method could have made there (every field checked); nothing otherwise.
// Never fits.
std::optional<TCachedForecast> KeptStatisticalForecast(const std::filesystem::path& folder, const TDayArchive& archive,
                                                       std::int32_t evening);

// The models the cache file holds after its key and forecast, for whoever
// wants to look at them; nothing when there are none.
std::optional<TStatisticalModels> CachedStatisticalModels(const std::filesystem::path& folder);
// The same, only when they are the fit under `key` (StatisticalCacheKey's),
// the key and the models read from one opening of the file, so that another
// forecast's rename in between cannot mix two fits.
std::optional<TStatisticalModels> CachedStatisticalModels(const std::filesystem::path& folder, const std::string& key);
