/*
 * Runs the analogues forecast for an evening, adds or substitutes the statistical one according to
 * the method, and records the method and its pair count, from which the French title and fit text
 * are written.
 */
#include "forecast/ArchiveForecast.h"

#include <array>
#include <utility>

#include "forecast/Statistical.h"
#include "forecast/StatisticalCache.h"

TArchiveForecast ForecastOfArchive(const std::filesystem::path& folder, const TDayArchive& days, std::int32_t evening,
                                   TForecastMethod method, const std::atomic<bool>* stop) {
    // Needed by every method, and run first so that an evening outside the archive raises
    // std::out_of_range before any fit.
    const TAnalogueForecast analogues = ForecastByAnalogues(days, evening);
    TArchiveForecast result{analogues, {method, 0}};
    if (method != TForecastMethod::Analogues) {
        // The fit itself cannot be stopped yet once begun: it is the last
        // place to leave before it.
        if (stop && stop->load())
            throw TFitCancelled();
        TCachedForecast cached = StatisticalForecastFor(folder, days, evening);
        result.Source.Pairs = cached.Pairs;
        TAnalogueForecast statistical = std::move(cached.Forecast);
        if (method == TForecastMethod::Statistical) {
            // The analogues found above go with the statistical figures too, so the caller still
            // gets the similar days.
            statistical.Analogues = analogues.Analogues;
            result.Forecast = std::move(statistical);
        } else {
            result.Forecast = DefaultForecast(analogues, statistical);
        }
    }
    return result;
}

std::string_view ForecastTitle(TForecastMethod method) {
    static constexpr std::array<std::string_view, 3> kTitles{"Prévision par analogues", "Prévision statistique",
                                                             "Prévision (analogues et méthode statistique)"};
    // The titles follow the numeric order of TForecastMethod: a new or reordered method must
    // change this table too, since the index is unchecked.
    return kTitles[static_cast<std::size_t>(method)];
}

std::string StatisticalFitText(const TForecastSource& source) {
    if (source.Method == TForecastMethod::Analogues)
        return {};
    // With exactly kMinimumPairs pairs the text already reports fitted models; one fewer reports
    // persistence.
    if (source.Pairs < TStatisticalModels::kMinimumPairs)
        return "Méthode statistique : trop peu de couples de jours avant ce soir (" + std::to_string(source.Pairs) +
               ") : elle prévoit le temps du soir (persistance).";
    return "Méthode statistique : modèles ajustés sur " + std::to_string(source.Pairs) +
           " couples de jours consécutifs jusqu'au soir";
}
