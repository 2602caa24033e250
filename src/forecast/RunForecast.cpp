#include "forecast/RunForecast.h"

#include "data/CodeTables.h"
#include "data/FormatReal.h"
#include "forecast/DirectionSky.h"
#include "forecast/WindSpeedDraw.h"

TForecastReport RunForecast(TProgramState& state, TRandomSource& random, std::string_view decimalSeparator) {
    TForecastReport report;
    TForecastResult& result = report.Result;
    auto& lines = report.Lines;
    const auto real = [&](double value) { return FormatReal(value, decimalSeparator); };

    // Each line is complete before the next step runs, and the steps keep
    // this order: the speed and the sky both depend on the direction.
    result.Direction = PredictDirection(state);
    lines[0] = "direction du vent : ";
    lines[0] += ReportText<TWindDirection>(result.Direction);
    lines[0] += " :=: confiance " + real(state.DirectionConfidence);

    // A speed of 0 (no day to draw from) has no text: the line is "Vent ".
    result.WindSpeed = DrawWindSpeed(state, result.Direction, random);
    lines[1] = "Vent ";
    lines[1] += ReportText<TWindSpeed>(result.WindSpeed);

    result.Sky = PredictSky(state, result.Direction);
    lines[2] = "Etat du ciel : ";
    lines[2] += ReportText<TSkyState>(result.Sky);
    lines[2] += " :=: confiance " + real(state.SkyConfidence);

    lines[3] = "suivant";

    // The means come before the temperature forecast, which falls back on
    // them, but their line is the last one.
    const TMonthlyMeans& means = result.Means = MonthlyMeans(state);
    const TTemperatureForecast& today = result.Temperatures =
        PredictTemperatures(state, result.Direction, result.Sky, means.TempMin, means.TempMax);

    lines[4] = "T° min(c) " + real(today.TempMin) + ": T° max(c) " + real(today.TempMax);
    lines[5] = "Moyennes mensuelles : t° min(c) " + real(means.TempMin) + ": t° max(c) " + real(means.TempMax) +
               ": pluie(mm hauteur) " + real(means.Rain);
    return report;
}
