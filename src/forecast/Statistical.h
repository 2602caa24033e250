#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "forecast/Analogues.h"

// The learned forecast ("statistique"): models fitted on the archive's own
// evenings, each pair (c, c + 1) of consecutive days teaching what followed
// an evening like c. It reads only what an archive holds: the values of the
// evening and of the two days before, their changes, the day of the year,
// and the air pressure with its changes when the archive has it
// (complements.csv). Two models for each variable, their forecasts averaged:
//
// - the codes (direction, sky, speed) and rain of 1 mm or more: a
//   regularised multinomial (binary for the rain) logistic regression and
//   small boosted trees (XGBoost's), giving a probability for each code;
// - the temperatures: a ridge regression (Eigen) of the change from the
//   evening to the next day, and boosted trees fitted on its residuals,
//   their sum the forecast; the 10-90 % interval is the value plus the 10th
//   and 90th percentiles of the ridge's residuals over the pairs it was
//   fitted on (with few features and thousands of pairs, close to what it
//   makes on days it never saw).
//
// Every fit runs on one thread with fixed settings, so the same archive gives
// the same models, byte for byte, on any machine with the same libraries.

// The number of features an evening is described by.
inline constexpr std::size_t kStatisticalFeatures = 36;

// The features of the evening at `evening`: a missing day before (or the
// one before it) is taken as the evening itself, a missing value (a calm
// direction, a pressure, any value TArchiveDay says may be missing) is NaN.
std::vector<float> EveningFeatures(const TDayArchive& archive, std::int32_t evening);

// Raised by a fit whose cancel flag was set: it gives no models.
class TFitCancelled : public std::runtime_error {
public:
    TFitCancelled() : std::runtime_error("ajustement annulé") {}
};

class TStatisticalModels {
public:
    // Below this many pairs no model is fitted: the forecast is the
    // evening's weather (persistence), as the analogues give without
    // candidates.
    static constexpr std::size_t kMinimumPairs = 60;

    TStatisticalModels();
    ~TStatisticalModels();
    TStatisticalModels(TStatisticalModels&&) noexcept;
    TStatisticalModels& operator=(TStatisticalModels&&) noexcept;

    // Fits on every pair (c, c + 1) of consecutive archive days with c + 1's
    // day number at most `lastDayNumber`: nothing after it is ever read.
    // `cancel`, set from another thread, stops the fit between two of its
    // rounds with TFitCancelled; it never changes what a finished fit gives.
    static TStatisticalModels Fit(const TDayArchive& archive, std::int32_t lastDayNumber,
                                  const std::atomic<bool>* cancel = nullptr);

    std::size_t PairCount() const;

    // The forecasts of the days after these evenings (archive indexes); the
    // fields of TAnalogueForecast that belong to analogues stay empty.
    std::vector<TAnalogueForecast> Predict(const TDayArchive& archive, const std::vector<std::int32_t>& evenings) const;
    TAnalogueForecast Predict(const TDayArchive& archive, std::int32_t evening) const;

    // The fitted models as bytes, and back; Load gives nothing for bytes
    // that are not what Save writes.
    std::string Save() const;
    static std::optional<TStatisticalModels> Load(std::string_view bytes);

private:
    struct TImpl;
    std::unique_ptr<TImpl> Impl;
};

// What the fits are made with, as text: their settings, the features, the
// format of the saved models and XGBoost's version. Models kept from another
// of these are fitted again.
std::string StatisticalSettingsText();

// Probabilities averaged, temperatures and their bounds averaged, rain
// averaged, `second` weighing secondShare (secondTemperatureShare for the
// temperatures); the codes the most probable of the averages (the lowest on a
// tie); the analogues and the candidates of `first`.
TAnalogueForecast AverageForecasts(const TAnalogueForecast& first, const TAnalogueForecast& second,
                                   double secondShare = 0.5, double secondTemperatureShare = 0.5);

// The program's default forecast over an archive ("default", "par défaut"):
// the weighted average of the analogues and the learned method
// (AverageForecasts), the learned method's shares chosen on Lelystad's
// years up to 2014 and the same for every archive: an even share of the
// probabilities (the codes' hits favour more, their Brier scores less, as
// the learned method is weak on the first years of an archive), and most of
// the temperatures.
inline constexpr double kDefaultStatisticalShare = 0.5;
inline constexpr double kDefaultStatisticalTemperatureShare = 0.7;

// The default forecast of the day after an evening, from the analogues and
// models fitted up to it.
TAnalogueForecast DefaultForecast(const TAnalogueForecast& analogues, const TAnalogueForecast& statistical);
