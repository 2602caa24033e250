/*
 * Turns forecasts by analogues into the form the bilan scores, each with reference frequencies to
 * compare its probabilities with. For an evening, the method finds its index in the archive, runs
 * the forecast from there, then joins the result to the reference for that calendar month. The
 * references are computed once, when the method is built, from the same archive that it shares and
 * keeps alive.
 */
#include "bilan/AnaloguesMethod.h"

#include <map>
#include <string>
#include <utility>

#include "data/Errors.h"

namespace {

// Counts of a month's days by code and of its days of rain.
struct TMonthCounts {
    // A code is used directly as the index of its slot, so every code given to Add must lie from 0
    // to kMaxCategories - 1.
    std::array<std::array<double, kMaxCategories>, 3> Codes{}; // by CodeIndex, then code
    double Rain = 0.0;
    double Days = 0.0;

    void Add(std::int32_t direction, std::int32_t sky, std::int32_t speed, double rain) {
        Codes[CodeIndex(TVariable::Direction)][static_cast<std::size_t>(direction)] += 1.0;
        Codes[CodeIndex(TVariable::Sky)][static_cast<std::size_t>(sky)] += 1.0;
        Codes[CodeIndex(TVariable::Speed)][static_cast<std::size_t>(speed)] += 1.0;
        // The threshold itself counts as rain.
        if (rain >= kRainThreshold)
            Rain += 1.0;
        Days += 1.0;
    }
    // Adds counts rather than averaging frequencies, so that a longer month weighs in proportion
    // to its days.
    void Add(const TMonthCounts& other) {
        for (std::size_t variable = 0; variable < Codes.size(); ++variable)
            for (std::size_t code = 0; code < kMaxCategories; ++code)
                Codes[variable][code] += other.Codes[variable][code];
        Rain += other.Rain;
        Days += other.Days;
    }
    // Needs at least one day counted, since everything is divided by Days. With 6 days of rain
    // among 30, Rain is 0.2.
    TStatedProbabilities Frequencies() const {
        TStatedProbabilities frequencies;
        for (std::size_t variable = 0; variable < Codes.size(); ++variable)
            for (std::size_t code = 0; code < kMaxCategories; ++code)
                frequencies.Codes[variable][code] = Codes[variable][code] / Days;
        frequencies.Rain = Rain / Days;
        return frequencies;
    }
};

class TAnaloguesMethod final : public TVerificationMethod {
public:
    TAnaloguesMethod(std::shared_ptr<const TDayArchive> archive, const TAnalogueSettings& settings)
        : Archive(std::move(archive)), Settings(settings), References(*Archive) {}

    std::string_view Name() const override { return "analogs"; }
    std::string_view Label() const override { return "analogues"; }
    bool IsReference() const override { return false; }
    bool GivesProbabilities(TVariable) const override { return false; }
    bool StatesProbabilities() const override { return true; }

    TMethodForecast Forecast(TEvening& evening) const override {
        const TAnalogueForecast analogues = ForecastByAnalogues(*Archive, EveningIndex(*Archive, evening), Settings);
        return MethodForecastOf(analogues, References.Reference(evening));
    }

private:
    // Must stay declared before References, which is built from *Archive: members are initialised
    // in the order of their declaration.
    std::shared_ptr<const TDayArchive> Archive;
    TAnalogueSettings Settings;
    TMonthFrequencies References;
};

} // namespace

TMonthFrequencies::TMonthFrequencies(const TDayArchive& archive) {
    // Every month's counts, then for each calendar month the sums over the
    // years before each year, kept once: a forecast only looks them up.
    std::map<std::pair<std::int32_t, std::int32_t>, TMonthCounts> months;
    for (const TArchiveDay& day : archive.Days())
        months[{day.Date.Year, day.Date.Month}].Add(day.DirCode, day.SkyCode, day.SpeedCode, day.Rain);
    // Thirteen slots let the month number, 1 to 12, serve as the index; slot 0 stays empty.
    std::array<TMonthCounts, 13> before{};
    // The map runs by year, then month, so the sum read here holds only earlier years, and the
    // month's own counts must be added after the reading. With March in 2001, 2002 and 2003, 2001
    // gets no entry, 2002 gets the frequencies of 31 days and 2003 those of 62, if the months are
    // complete.
    for (const auto& [yearMonth, counts] : months) {
        TMonthCounts& sum = before[static_cast<std::size_t>(yearMonth.second)];
        if (sum.Days > 0.0)
            EarlierYears.emplace(yearMonth, sum.Frequencies());
        sum.Add(counts);
    }
}

TStatedProbabilities TMonthFrequencies::Reference(const TEvening& evening) const {
    // An unknown year is looked up as year 0, which normally finds nothing and leads to the
    // month's own days. So does a year for which the archive lacks this month, even if earlier
    // years have it.
    const auto found = EarlierYears.find({evening.Month.Year.value_or(0), evening.Month.Month});
    if (found != EarlierYears.end())
        return found->second;
    // Counts days 1 to the evening inclusive, so no later day leaks into the reference. The
    // evening's day must be at least 1, or there would be no day to divide by.
    const TMonthTable& table = evening.State.MonthTable;
    TMonthCounts counts;
    for (std::int32_t day = 1; day <= evening.Day; ++day)
        counts.Add(table.DirCode[day], table.SkyCode[day], table.SpeedCode[day], table.Rain[day]);
    return counts.Frequencies();
}

std::int32_t EveningIndex(const TDayArchive& archive, const TEvening& evening) {
    const TVerificationMonth& month = evening.Month;
    // A month without a year takes the same -1 as a failed search, so both end in the one error
    // below.
    const std::int32_t index = month.Year ? archive.IndexOf(TCalendarDate{*month.Year, month.Month, evening.Day}) : -1;
    if (index < 0)
        throw TProgramError("le jour " + std::to_string(evening.Day) +
                            " de ce mois n'a pas de date dans l'archive des analogues");
    return index;
}

TMethodForecast MethodForecastOf(const TAnalogueForecast& day, const TStatedProbabilities& reference) {
    TMethodForecast forecast;
    forecast.Codes[CodeIndex(TVariable::Direction)].Code = day.DirectionCode;
    forecast.Codes[CodeIndex(TVariable::Sky)].Code = day.SkyCode;
    forecast.Codes[CodeIndex(TVariable::Speed)].Code = day.SpeedCode;
    forecast.TempMin = day.TempMin.Value;
    forecast.TempMax = day.TempMax.Value;

    TStatedProbabilities stated;
    // Codes start at 1, so slot 0 keeps its initial value.
    for (std::size_t code = 1; code < day.Direction.size(); ++code)
        stated.Codes[CodeIndex(TVariable::Direction)][code] = day.Direction[code];
    // Sky and speed share one loop bounded by the size of Sky, so Speed must have at least as many
    // slots.
    for (std::size_t code = 1; code < day.Sky.size(); ++code) {
        stated.Codes[CodeIndex(TVariable::Sky)][code] = day.Sky[code];
        stated.Codes[CodeIndex(TVariable::Speed)][code] = day.Speed[code];
    }
    stated.Rain = day.RainProbability;
    forecast.Stated = stated;
    forecast.StatedReference = reference;
    return forecast;
}

std::unique_ptr<const TVerificationMethod> AnaloguesMethod(std::shared_ptr<const TDayArchive> archive,
                                                           const TAnalogueSettings& settings) {
    return std::make_unique<TAnaloguesMethod>(std::move(archive), settings);
}
