#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "data/ProgramState.h"
#include "data/Variables.h"

// What the bilan scores: three codes and two temperatures of the next day,
// which every method forecasts; and rain of 1 mm or more, of which only
// methods that state probabilities give a forecast, scored by Brier alone.
inline constexpr std::array<TVariable, 5> kVariables{TVariable::Direction, TVariable::Sky, TVariable::Speed,
                                                     TVariable::TempMin, TVariable::TempMax};
inline constexpr std::array<TVariable, 3> kCodeVariables{TVariable::Direction, TVariable::Sky, TVariable::Speed};
// The variables of the Brier scores: the three codes, then the rain.
inline constexpr std::array<TVariable, 4> kStatedVariables{TVariable::Direction, TVariable::Sky, TVariable::Speed,
                                                           TVariable::Rain};
inline constexpr double kRainThreshold = 1.0; // mm: a day of rain

constexpr bool IsCode(TVariable variable) {
    return VariableInfo(variable).Kind == TVariableKind::Code;
}
constexpr std::size_t CodeIndex(TVariable variable) {
    return static_cast<std::size_t>(variable); // Direction, Sky, Speed come first
}
constexpr std::size_t TemperatureIndex(TVariable variable) {
    return variable == TVariable::TempMin ? 0 : 1;
}

// The categories of a code variable: 0 (nothing forecast) and the codes of
// its table, 1..8 for the direction, 1..4 for the sky and the speed.
constexpr std::int32_t CategoryCount(TVariable variable) {
    return variable == TVariable::Direction ? 9 : 5;
}
// A code in no table counts as 0, "nothing forecast".
constexpr std::int32_t Category(TVariable variable, std::int32_t code) {
    return code >= 1 && code < CategoryCount(variable) ? code : 0;
}

inline constexpr std::size_t kMaxCategories = 9;
using TCodeProbabilities = std::array<double, kMaxCategories>; // by category 0..8

// One forecast of a code: the code itself, or the probability of each
// category when the method gives them (they then count as fractional
// forecasts in every score, and the code is only informative).
struct TCodeForecast {
    std::int32_t Code = 0;
    std::optional<TCodeProbabilities> Probabilities;
};

// Probabilities a method states beside its forecast, scored by the Brier
// score alone (its codes stay its forecast for every other score): each
// code's, by category 0..8, and that of rain of 1 mm or more.
struct TStatedProbabilities {
    std::array<TCodeProbabilities, 3> Codes{}; // by CodeIndex
    double Rain = 0.0;
};

struct TMethodForecast {
    std::array<TCodeForecast, 3> Codes; // by CodeIndex
    double TempMin = 0.0;
    double TempMax = 0.0;
    // Given by a method that states probabilities, with the reference its
    // Brier scores are measured against.
    std::optional<TStatedProbabilities> Stated;
    std::optional<TStatedProbabilities> StatedReference;
};

// A month as the bilan replays it, with where it comes from, for methods
// that look beyond the month itself.
struct TVerificationMonth {
    const TMonthTable* Table = nullptr;
    std::int32_t RecordCount = 0;     // slots 1..RecordCount hold a record
    std::int32_t Month = 0;           // 1..12
    std::optional<std::int32_t> Year; // when known
    std::size_t Source = 0;           // the caller's own index of the month
};

// The month as it stood on the evening of day `Day`: slots Day + 1 ... 31
// empty, yesterday's direction the direction of slot Day. A method may set
// the state's two confidences and nothing else, since every method of the
// evening reads the same state.
struct TEvening {
    TProgramState& State;
    std::int32_t Day;
    const TVerificationMonth& Month;
};

// One way of forecasting the next day, scored by the bilan.
class TVerificationMethod {
public:
    virtual ~TVerificationMethod() = default;
    virtual std::string_view Name() const = 0;  // csv and json: "method", "persistence", ...
    virtual std::string_view Label() const = 0; // French, for people: "programme", "persistance", ...
    // A reference is what the other methods are measured against
    // (skill_<name>); it gets no skill scores of its own.
    virtual bool IsReference() const = 0;
    // Whether Forecast gives probabilities for this code variable; fixed for
    // the method, since the sums are laid out by it.
    virtual bool GivesProbabilities(TVariable variable) const = 0;
    // Whether Forecast gives Stated and StatedReference, for the Brier
    // scores; fixed for the method too.
    virtual bool StatesProbabilities() const { return false; }
    virtual TMethodForecast Forecast(TEvening& evening) const = 0;
};

using TMethodList = std::vector<std::unique_ptr<const TVerificationMethod>>;

// The program's own steps as "Prévision du jour" runs them, the speed given
// by the draw's exact distribution rather than by a draw.
std::unique_ptr<const TVerificationMethod> ProgramMethod();
// Tomorrow like today: day e's codes and temperatures.
std::unique_ptr<const TVerificationMethod> PersistenceMethod();
// The month so far: the most frequent code of days 1..e (ties to the lowest
// code, as the program tallies), the program's monthly means of days 1..e.
std::unique_ptr<const TVerificationMethod> ClimatologyMethod();

// The program, then persistence and climatology.
TMethodList StandardMethods();

// The probability of each speed under the draw: candidate slot k weighs 2
// for k = 1..30 and 1 for k = 31 (u * 31 rounded halves to even reaches 31
// half as often as the others); the weight of the candidates with speed s
// over the total. No candidate at all gives category 0 with probability 1.
TCodeProbabilities SpeedDrawProbabilities(const TMonthTable& table, std::int32_t direction);
