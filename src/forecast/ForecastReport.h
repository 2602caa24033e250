#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "forecast/AnalogueArchive.h"
#include "forecast/Analogues.h"
#include "forecast/ArchiveForecast.h"

// Tomorrow's forecast over an archive told in lines, written once for
// previsions-cli prevision, which prints them, and the archive window, which
// lays them out: the two say the same words to the character.

// One of the nearest evenings and what followed it.
struct TAnalogueReport {
    std::string Evening; // "14 mars 2025 (distance 0,42) : vent …"
    std::string Next;    // "lendemain : vent …"
    friend bool operator==(const TAnalogueReport&, const TAnalogueReport&) = default;
};

struct TArchiveForecastReport {
    std::string Title;                // "Prévision … pour le …, depuis le soir du …"
    std::vector<std::string> Evening; // "Le soir : …", what the analogues were chosen from, the learned method's fit
    // The most probable value with its probability, then the others that
    // have any: "Direction du vent : nord-est (44 %) ; puis est (25 %), …".
    std::string Direction;
    std::string Speed;
    std::string Sky;
    std::string TempMin; // "T° min : …"
    std::string TempMax;
    std::string Rain; // "Pluie d'au moins 1 mm : …"
    // "Les cinq jours les plus proches du soir, et leur lendemain :", and
    // those days; none without analogues.
    std::string AnaloguesHeading;
    std::vector<TAnalogueReport> Analogues;
    friend bool operator==(const TArchiveForecastReport&, const TArchiveForecastReport&) = default;
};

// Where the forecast's evening comes from, as its title says it: a day of
// the record picked, the record's last day (the window says so, since a
// record that stopped long ago forecasts a day long gone), or an evening the
// user stated, whose calm wind is said "calme" rather than left unnamed.
enum class TEveningOrigin { Record, RecordLastDay, Stated };

TArchiveForecastReport ForecastReportOf(const TDayArchive& days, const TAnalogueForecast& forecast,
                                        const TForecastSource& source, std::string_view separator,
                                        TEveningOrigin origin = TEveningOrigin::Record);
