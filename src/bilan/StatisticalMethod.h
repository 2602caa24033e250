#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "bilan/AnaloguesMethod.h"
#include "forecast/Analogues.h"
#include "forecast/Statistical.h"

// What the caller of the fits watches and asks of them.
struct TFitWatch {
    // Set from another thread: the fits stop within a round and
    // TStatisticalByYear raises TBilanCancelled (of bilan/ArchiveBilan.h).
    const std::atomic<bool>* Cancel = nullptr;
    // Called after each year fitted, from the thread that fitted it, one
    // call at a time and in order: years fitted, years in all.
    std::function<void(std::size_t done, std::size_t total)> Progress;
    // How many fits run side by side; 0: one a core. Each fit holds its
    // pairs and its models' buffers, some ten megabytes on a century of days,
    // while the forecasts are the same whatever the count.
    std::size_t Threads = 0;
};

// The learned forecast of every evening of the years the bilan scores, each
// year's from models fitted on every earlier year of the archive alone (an
// expanding window): the pairs (c, c + 1) with c + 1 before the year's first
// day. The fits run side by side, each on one thread of its own, so the
// forecasts do not depend on how many there are.
class TStatisticalByYear {
public:
    TStatisticalByYear(std::shared_ptr<const TDayArchive> archive, std::vector<std::int32_t> years,
                       const TFitWatch& watch = {});

    const TDayArchive& Archive() const { return *Archive_; }
    // The forecast from the evening at this archive index; a TProgramError
    // when its year is not one of those fitted for.
    const TAnalogueForecast& Forecast(std::int32_t evening) const;
    std::size_t FitCount() const { return Fits; }

private:
    std::shared_ptr<const TDayArchive> Archive_;
    std::vector<std::unique_ptr<TAnalogueForecast>> Forecasts; // by archive index
    std::size_t Fits = 0;
};

// The learned method as the bilan scores it ("statistical", "statistique"),
// with the analogues' Brier reference.
std::unique_ptr<const TVerificationMethod> StatisticalMethod(std::shared_ptr<const TStatisticalByYear> fits);

// The program's default forecast over an archive (DefaultForecast of
// forecast/Statistical.h) as the bilan scores it ("default", "par défaut").
std::unique_ptr<const TVerificationMethod> DefaultMethod(std::shared_ptr<const TStatisticalByYear> fits,
                                                         const TAnalogueSettings& settings = DefaultAnalogueSettings());
