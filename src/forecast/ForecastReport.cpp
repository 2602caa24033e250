/*
 * Turns a finished forecast into the French lines of a report; it computes no weather itself.
 * ForecastReportOf first has RecordReport write the whole text as for an evening of the record,
 * then alters it for the evening's origin. Probabilities words the direction, speed and sky alike,
 * and NameCalm edits finished lines. The forecast holds indexes into the archive's days, so both
 * must be given together, from the same archive.
 */
#include "forecast/ForecastReport.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "data/CodeTables.h"
#include "data/FormatReal.h"
#include "forecast/AnalogueText.h"

namespace {

// The most probable code with its probability, then the other codes that
// have any, from the most to the least probable.
template <class Table, std::size_t N>
std::string Probabilities(const std::array<double, N>& probabilities, std::int32_t mostProbable) {
    std::string text = std::string(ReportText<Table>(mostProbable)) + " (" +
                       Percent(probabilities[static_cast<std::size_t>(mostProbable)]) + ")";
    // Probabilities are stored negated, so that the plain ascending sort puts the largest first
    // and the lowest code first on a tie: 0.25 for codes 5 and 3 and 0.30 for code 7 sort as
    // (-0.30, 7), (-0.25, 3), (-0.25, 5). The sign is turned back when the text is made.
    std::vector<std::pair<double, std::int32_t>> others;
    // Codes start at 1, so index 0 is passed over; the most probable code already opens the text
    // and is not listed again.
    for (std::size_t code = 1; code < N; ++code)
        if (static_cast<std::int32_t>(code) != mostProbable && probabilities[code] > 0.0)
            others.emplace_back(-probabilities[code], static_cast<std::int32_t>(code));
    std::sort(others.begin(), others.end());
    for (std::size_t i = 0; i < others.size(); ++i)
        text += (i == 0 ? " ; puis " : ", ") + std::string(ReportText<Table>(others[i].second)) + " (" +
                Percent(-others[i].first) + ")";
    return text;
}

// A stated evening with no direction is a calm one: "vent , faible" says
// nothing, "vent calme, faible" says what the user told.
void NameCalm(std::string& text) {
    // The search resumes where the replacement was made; this ends because "vent calme, " no
    // longer contains the pattern. The 7 is the length of "vent , " and must change with it.
    for (std::size_t at = text.find("vent , "); at != std::string::npos; at = text.find("vent , ", at))
        text.replace(at, 7, "vent calme, ");
}

TArchiveForecastReport RecordReport(const TDayArchive& days, const TAnalogueForecast& forecast,
                                    const TForecastSource& source, std::string_view separator) {
    TArchiveForecastReport report;
    const TArchiveDay& evening = days[forecast.Evening];
    report.Title = std::string(ForecastTitle(source.Method)) + " pour le " + DateText(forecast.Date) +
                   ", depuis le soir du " + DateText(evening.Date);
    report.Evening.push_back("Le soir : " + Weather(evening, separator));
    // The default method passes both this test and the next, so its report has the analogues' line
    // and then the fit's; each method alone gets just its own.
    if (source.Method != TForecastMethod::Statistical)
        report.Evening.push_back(forecast.Analogues.empty()
                                     ? std::string("Aucun jour analogue avant ce soir : la prévision est le temps du "
                                                   "soir (persistance).")
                                     : "Analogues : les " + std::to_string(forecast.Analogues.size()) +
                                           " soirs les plus proches parmi " + std::to_string(forecast.CandidateCount) +
                                           " jours candidats");
    if (source.Method != TForecastMethod::Analogues)
        report.Evening.push_back(StatisticalFitText(source));
    report.Direction =
        "Direction du vent : " + Probabilities<TWindDirection>(forecast.Direction, forecast.DirectionCode);
    report.Speed = "Vitesse du vent : " + Probabilities<TWindSpeed>(forecast.Speed, forecast.SpeedCode);
    report.Sky = "État du ciel : " + Probabilities<TSkyState>(forecast.Sky, forecast.SkyCode);
    report.TempMin = "T° min : " + Interval(forecast.TempMin, separator);
    report.TempMax = "T° max : " + Interval(forecast.TempMax, separator);
    report.Rain = "Pluie d'au moins 1 mm : " + Percent(forecast.RainProbability);
    if (forecast.Analogues.empty())
        return report;
    // At most five are shown, in the forecast's order: 30 analogues give "Les cinq jours", 3 give
    // "Les 3 jours".
    const std::size_t shown = std::min<std::size_t>(forecast.Analogues.size(), 5);
    report.AnaloguesHeading = (shown == 5 ? std::string("Les cinq jours") : "Les " + std::to_string(shown) + " jours") +
                              " les plus proches du soir, et leur lendemain :";
    for (std::size_t i = 0; i < shown; ++i) {
        const TAnalogue& analogue = forecast.Analogues[i];
        // The following entry of the archive is told as the lendemain, so an analogue can't be the
        // archive's last day.
        report.Analogues.push_back({DateText(days[analogue.Index].Date) + " (distance " +
                                        FormatFixed(analogue.Distance, 2, separator) +
                                        ") : " + Weather(days[analogue.Index], separator),
                                    "lendemain : " + Weather(days[analogue.Index + 1], separator)});
    }
    return report;
}

} // namespace

TArchiveForecastReport ForecastReportOf(const TDayArchive& days, const TAnalogueForecast& forecast,
                                        const TForecastSource& source, std::string_view separator,
                                        TEveningOrigin origin) {
    TArchiveForecastReport report = RecordReport(days, forecast, source, separator);
    if (origin == TEveningOrigin::RecordLastDay)
        report.Title += " (dernier jour du relevé)";
    // Evenings of the record leave here with their calm winds unnamed; only a stated evening goes
    // on to the rewording.
    if (origin != TEveningOrigin::Stated)
        return report;
    report.Title += " (indiqué)";
    NameCalm(report.Title);
    for (std::string& line : report.Evening)
        NameCalm(line);
    // The nearest evenings and their next days are reworded too, so that a calm wind reads the
    // same throughout a stated evening's report.
    for (TAnalogueReport& analogue : report.Analogues) {
        NameCalm(analogue.Evening);
        NameCalm(analogue.Next);
    }
    return report;
}
