#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "forecast/Analogues.h"

// Tomorrow's forecast over an archive as previsions-cli prevision and the
// archive window both make it, so that the two always show the same figures.

enum class TForecastMethod { Analogues, Statistical, Default };

// What the forecast comes from: its method, and the learned models' fit when
// they count.
struct TForecastSource {
    TForecastMethod Method = TForecastMethod::Default;
    std::size_t Pairs = 0;
};

struct TArchiveForecast {
    // Its Analogues are always the analogues' nearest evenings, which show
    // where a forecast comes from, whatever the method.
    TAnalogueForecast Forecast;
    TForecastSource Source;
};

// The forecast of the day after the evening at `evening` of the archive's
// days (with their complements) by `method`; the learned models are kept in
// the archive's cache (`folder`). `stop`, set from another thread, ends it
// with TFitCancelled before the learned method's fit.
TArchiveForecast ForecastOfArchive(const std::filesystem::path& folder, const TDayArchive& days, std::int32_t evening,
                                   TForecastMethod method, const std::atomic<bool>* stop = nullptr);

// "Prévision par analogues", "Prévision statistique", "Prévision
// (analogues et méthode statistique)".
std::string_view ForecastTitle(TForecastMethod method);

// What the learned method was fitted on, in one line; empty for the
// analogues alone.
std::string StatisticalFitText(const TForecastSource& source);
