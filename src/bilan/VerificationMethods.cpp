/*
 * Builds the three standard ways of forecasting the next day from one evening's month table, so
 * that they can be scored side by side. The program's way chains the forecast steps, each fed with
 * earlier results, and gives the speed as a distribution; persistence copies the evening's slot;
 * climatology tallies the days so far. The method classes hold no data of their own: everything
 * they use comes from the evening passed in. They are reachable only through the factories at the
 * end, which hand out ownership through the base type.
 */
#include "bilan/VerificationMethods.h"

#include "forecast/DirectionSky.h"
#include "forecast/Temperatures.h"
#include "forecast/WindSpeedDraw.h"

namespace {

class TProgramMethod final : public TVerificationMethod {
public:
    std::string_view Name() const override { return "method"; }
    std::string_view Label() const override { return "programme"; }
    bool IsReference() const override { return false; }
    // Must agree with Forecast below, which fills Probabilities for the speed alone: the sums are
    // laid out from this answer.
    bool GivesProbabilities(TVariable variable) const override { return variable == TVariable::Speed; }

    TMethodForecast Forecast(TEvening& evening) const override {
        // A reference, not a copy: anything the steps write here is seen by whichever method reads
        // the evening next.
        TProgramState& state = evening.State;
        TMethodForecast forecast;
        // The order of "Prévision du jour": direction, speed, sky, means,
        // temperatures; the speed and the sky both follow the direction.
        const std::int32_t direction = PredictDirection(state);
        forecast.Codes[CodeIndex(TVariable::Direction)].Code = direction;

        TCodeForecast& speed = forecast.Codes[CodeIndex(TVariable::Speed)];
        speed.Probabilities = SpeedDrawProbabilities(state.MonthTable, direction);
        // Picks the likeliest category, starting from the default code 0. The strict comparison
        // leaves ties to the lowest: with 0.5 for both 2 and 3, the code moves from 0 to 2 and
        // stays there. Without candidates category 0 holds 1, so the code remains 0.
        for (std::int32_t code = 1; code < CategoryCount(TVariable::Speed); ++code)
            if ((*speed.Probabilities)[static_cast<std::size_t>(code)] >
                (*speed.Probabilities)[static_cast<std::size_t>(speed.Code)])
                speed.Code = code;

        const std::int32_t sky = PredictSky(state, direction);
        forecast.Codes[CodeIndex(TVariable::Sky)].Code = sky;

        const TMonthlyMeans means = MonthlyMeans(state);
        const TTemperatureForecast temperatures =
            PredictTemperatures(state, direction, sky, means.TempMin, means.TempMax);
        forecast.TempMin = temperatures.TempMin;
        forecast.TempMax = temperatures.TempMax;
        return forecast;
    }
};

class TPersistenceMethod final : public TVerificationMethod {
public:
    std::string_view Name() const override { return "persistence"; }
    std::string_view Label() const override { return "persistance"; }
    bool IsReference() const override { return true; }
    bool GivesProbabilities(TVariable) const override { return false; }

    TMethodForecast Forecast(TEvening& evening) const override {
        const TMonthTable& table = evening.State.MonthTable;
        const std::int32_t day = evening.Day;
        TMethodForecast forecast;
        forecast.Codes[CodeIndex(TVariable::Direction)].Code = table.DirCode[day];
        forecast.Codes[CodeIndex(TVariable::Sky)].Code = table.SkyCode[day];
        forecast.Codes[CodeIndex(TVariable::Speed)].Code = table.SpeedCode[day];
        forecast.TempMin = table.TempMin[day];
        forecast.TempMax = table.TempMax[day];
        return forecast;
    }
};

class TClimatologyMethod final : public TVerificationMethod {
public:
    std::string_view Name() const override { return "climatology"; }
    std::string_view Label() const override { return "climatologie"; }
    bool IsReference() const override { return true; }
    bool GivesProbabilities(TVariable) const override { return false; }

    TMethodForecast Forecast(TEvening& evening) const override {
        const TMonthTable& table = evening.State.MonthTable;
        TCodeTally directions;
        TCodeTally skies;
        TCodeTally speeds;
        // Stops at the evening's own day, included, so that the tallies cover the same days as the
        // means below.
        for (std::int32_t day = 1; day <= evening.Day; ++day) {
            directions.Add(table.DirCode[day]);
            skies.Add(table.SkyCode[day]);
            speeds.Add(table.SpeedCode[day]);
        }
        TMethodForecast forecast;
        forecast.Codes[CodeIndex(TVariable::Direction)].Code = MostFrequentCode(directions);
        forecast.Codes[CodeIndex(TVariable::Sky)].Code = MostFrequentCode(skies);
        forecast.Codes[CodeIndex(TVariable::Speed)].Code = MostFrequentCode(speeds);
        // The evening's month holds days 1..e alone, so its monthly means
        // are the means of those days, computed as the forecast computes them.
        const TMonthlyMeans means = MonthlyMeans(evening.State);
        forecast.TempMin = means.TempMin;
        forecast.TempMax = means.TempMax;
        return forecast;
    }
};

} // namespace

TCodeProbabilities SpeedDrawProbabilities(const TMonthTable& table, std::int32_t direction) {
    const TSpeedCandidates candidates = SpeedCandidates(table, direction);
    std::array<std::int32_t, kMaxCategories> weights{};
    std::int32_t total = 0;
    for (std::int32_t slot = 1; slot <= kSlotCount; ++slot) {
        const std::int32_t speed = candidates.Speed[slot];
        // An empty candidate adds to neither its category nor the total, so the probabilities are
        // shared among the remaining candidates only.
        if (speed == 0)
            continue;
        // For example, speed 2 in slots 3 and 31 and speed 3 in slot 10 weigh 2 + 1 = 3 and 2,
        // total 5, hence probabilities 0.6 and 0.4.
        const std::int32_t weight = slot == kSlotCount ? 1 : 2;
        // Category sends a speed outside 1..4 to 0, which also keeps the index within the array.
        // Its weight still enters the total, so the probabilities sum to 1 up to rounding.
        weights[static_cast<std::size_t>(Category(TVariable::Speed, speed))] += weight;
        total += weight;
    }
    TCodeProbabilities probabilities{};
    // Returning here avoids dividing zero by zero, which would fill the result with NaN.
    if (total == 0) {
        probabilities[0] = 1.0;
        return probabilities;
    }
    // Covers all nine categories of the shared array type; 5..8 stay at 0 for a speed. The casts
    // prevent an integer division, which would truncate each fraction to 0.
    for (std::size_t code = 0; code < kMaxCategories; ++code)
        probabilities[code] = static_cast<double>(weights[code]) / static_cast<double>(total);
    return probabilities;
}

std::unique_ptr<const TVerificationMethod> ProgramMethod() {
    return std::make_unique<TProgramMethod>();
}
std::unique_ptr<const TVerificationMethod> PersistenceMethod() {
    return std::make_unique<TPersistenceMethod>();
}
std::unique_ptr<const TVerificationMethod> ClimatologyMethod() {
    return std::make_unique<TClimatologyMethod>();
}

// The list is the sole owner of its methods, and a method's position in it serves as its index in
// the sums and scores, so reordering changes those indices.
TMethodList StandardMethods() {
    TMethodList methods;
    methods.push_back(ProgramMethod());
    methods.push_back(PersistenceMethod());
    methods.push_back(ClimatologyMethod());
    return methods;
}
