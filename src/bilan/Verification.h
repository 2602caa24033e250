#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bilan/VerificationMethods.h"

// The bilan: every forecast the methods would have made on a list of months,
// day after day, compared with what happened, scored over all the forecasts
// with 95 % intervals from a bootstrap over months.
//
// A month of n records gives n - 1 forecasts. The forecast of day e + 1 is
// made on the month as it stood on the evening of day e: slots e + 1 ... 31
// empty, yesterday's direction the direction of slot e.

// Where each sum of a month lives. Counts (forecasts, hits, categories,
// sector distances) are integers, exact in any order of addition; what a
// method forecasts as probabilities and the temperature errors are doubles.
// A bootstrap resample only adds months' sums up, so they are kept flat.
class TSumLayout {
public:
    struct TSlot {
        bool Real = false;
        std::uint32_t Offset = 0;
    };

    explicit TSumLayout(const TMethodList& methods);

    std::size_t IntegerCount() const { return Integers; }
    std::size_t RealCount() const { return Reals; }

    static constexpr std::uint32_t Forecasts() { return 0; }                 // integer
    std::uint32_t Observed(TVariable variable, std::int32_t category) const; // integer
    TSlot Hits(TVariable variable, std::size_t method) const;
    TSlot Forecast(TVariable variable, std::size_t method, std::int32_t category) const; // category >= 1
    TSlot SectorDistance(std::size_t method) const;
    TSlot WithinOneSector(std::size_t method) const;
    std::uint32_t AbsoluteError(TVariable variable, std::size_t method) const; // real
    std::uint32_t SquaredError(TVariable variable, std::size_t method) const;  // real
    std::uint32_t Error(TVariable variable, std::size_t method) const;         // real
    // For a method that states probabilities: the sum of its Brier scores
    // of a variable of kStatedVariables, and at the next offset the sum of
    // its reference's (real).
    std::uint32_t Brier(TVariable variable, std::size_t method) const;

private:
    std::size_t MethodCount;
    std::array<std::uint32_t, 3> ObservedBase{};
    std::vector<TSlot> CodeBlocks;                // by code variable, then method
    std::vector<std::uint32_t> TemperatureBlocks; // by temperature, then method
    std::vector<std::uint32_t> BrierBlocks;       // by method; only those that state probabilities
    std::size_t Integers = 0;
    std::size_t Reals = 0;
};

using TDirectionTable = std::array<double, kMaxCategories * kMaxCategories>; // [forecast * 9 + observed]

// The probabilities a method states, sorted into ten bins of width 0.1 (the
// last one closed: 1 falls in it), for the Brier score's decomposition and
// the reliability tables. Each category of a code (1..8 or 1..4) is a yes/no
// event of its own, as the Brier score sums them; the rain is one event.
inline constexpr std::size_t kReliabilityBins = 10;
struct TReliabilityBin {
    double Count = 0.0;       // forecasts in the bin
    double Probability = 0.0; // the sum of their probabilities
    double Observed = 0.0;    // how many of them happened
};
// By variable of kStatedVariables, category 0..8 (the rain's in 1), bin.
using TReliabilitySums = std::array<std::array<std::array<TReliabilityBin, kReliabilityBins>, kMaxCategories>, 4>;

// The bin of a probability: [k/10, (k+1)/10) for k = 0..8, [0.9, 1] for 9.
std::size_t ReliabilityBin(double probability);

// The sums of one month's forecasts, by the layout.
struct TMonthSums {
    std::int32_t Forecasts = 0;
    std::vector<std::int32_t> Integers;
    std::vector<double> Reals;
    std::vector<TDirectionTable> DirectionTables; // by method: forecast x observed, categories 0..8
    std::vector<TReliabilitySums> Reliability;    // by method; empty for those that state no probabilities
};

// Replays one month with every method. Raises TFloatError when a step does
// (absurd values), or when a sum leaves the double range.
TMonthSums VerifyMonth(const TVerificationMonth& month, const TMethodList& methods, const TSumLayout& layout);

enum class TScoreKind : std::uint8_t {
    Count,
    Pc,
    Hss,
    SectorDistance,
    WithinOneSector,
    Mae,
    Rmse,
    Bias,
    Skill,
    Brier,
    BrierReference,
    BrierSkill
};

// One score of one variable and one method: its name in the csv and json
// ("n", "pc", "hss", "sector_distance", "within_one_sector", "mae", "rmse",
// "bias", "skill_<reference>"; for a method that states probabilities
// "brier", "brier_reference" and "brier_skill" = 1 - brier / brier_reference,
// the Brier score being the mean over the forecasts of the sum over the
// categories of (probability - outcome)^2). Verify adds, after a stated
// variable's "brier_skill", its decomposition "brier_reliability",
// "brier_resolution", "brier_uncertainty" and its reliability table,
// "reliability_KK_count", "reliability_KK_probability" and
// "reliability_KK_frequency" for the bins KK = 01..10, without intervals.
struct TScoreKey {
    TVariable Variable = TVariable::Direction;
    std::size_t Method = 0;
    TScoreKind Kind = TScoreKind::Count;
    std::size_t Reference = 0; // the method a skill is measured against
    std::string Name;
};

// The Brier score's decomposition (Murphy's), brier ~ reliability -
// resolution + uncertainty, summed over the categories of a code like the
// score itself, from the ten bins: for an event of observed frequency o
// over n forecasts, reliability = sum over bins of n_k (p_k - o_k)^2 / n,
// resolution = sum of n_k (o_k - o)^2 / n, uncertainty = o (1 - o), p_k and
// o_k a bin's mean probability and observed frequency. The bins' spread of
// probabilities makes the identity approximate.
struct TBrierDecomposition {
    double Reliability = 0.0;
    double Resolution = 0.0;
    double Uncertainty = 0.0;
};
TBrierDecomposition DecomposeBrier(const TReliabilitySums& sums, std::size_t statedVariable);

// A variable's reliability table: its categories' bins pooled, each bin's
// count, mean probability and observed frequency (NaN for an empty bin).
struct TReliabilityRow {
    double Count = 0.0;
    double MeanProbability = 0.0;
    double ObservedFrequency = 0.0;
};
std::array<TReliabilityRow, kReliabilityBins> ReliabilityTable(const TReliabilitySums& sums,
                                                               std::size_t statedVariable);

// The scores each variable and method gets, in the order of the tables:
// variable by variable, method by method.
std::vector<TScoreKey> ScoreKeys(const TMethodList& methods);

// The scores of summed forecasts; NaN stands for a score that is not
// defined (no forecast, Heidke's E = 1, a reference that is never wrong).
void ComputeScores(const std::vector<TScoreKey>& keys, const TSumLayout& layout, const std::int32_t* integers,
                   const double* reals, std::vector<double>& values);

// The bootstrap: 2000 resamples of the list of months with replacement, the
// interval from the 51st to the 1950th sorted value of each score.
inline constexpr std::int32_t kResamples = 2000;
inline constexpr std::int32_t kLowRank = 51;
inline constexpr std::int32_t kHighRank = 1950;

// Uniform indices in [0, count), the same on every platform, unlike
// std::uniform_int_distribution, whose algorithm each library chooses: each
// output of the engine gives two 32-bit draws, its high half first, and a
// draw becomes an index by Lemire's multiply-and-reject. count must be
// 1 .. 2^32 - 1.
class TIndexDraw {
public:
    explicit TIndexDraw(std::uint64_t seed) : Engine(seed) {}
    std::uint32_t Next(std::uint32_t count);

private:
    std::uint32_t Bits();

    std::mt19937_64 Engine;
    std::uint32_t Spare = 0;
    bool HasSpare = false;
};

struct TScoreRow {
    std::int32_t Month = 0; // 0: all months together; 1..12: that calendar month over all years
    TVariable Variable = TVariable::Direction;
    std::size_t Method = 0;
    std::string Score;
    std::optional<double> Value;
    std::optional<double> Low;  // the 95 % interval; none for "n" and for a score
    std::optional<double> High; // that some resample leaves undefined
};

struct TScoreGroup {
    std::int32_t Month = 0;
    std::int64_t Forecasts = 0;
    std::size_t Months = 0; // months with at least one forecast: the bootstrap's units
};

struct TLeftOutMonth {
    std::size_t Source = 0; // the month's own index, as the caller gave it
    std::string Error;      // as the error box shows it
};

struct TVerificationOptions {
    std::uint64_t Seed = 1;
    bool ByMonth = false;
};

// What the table, csv, json and image writers read.
struct TScoreTable {
    std::vector<std::string> MethodNames;  // "method", "persistence", "climatology"
    std::vector<std::string> MethodLabels; // French
    std::vector<bool> MethodIsReference;
    std::vector<TScoreGroup> Groups; // all months first, then 1..12 with ByMonth
    std::vector<TScoreRow> Rows;     // group by group, then in ScoreKeys order
    std::vector<TLeftOutMonth> LeftOut;
    std::vector<TDirectionTable> DirectionTables; // all months, by method
    std::uint64_t Seed = 1;

    // The row of one score of all months (month 0), or nullptr.
    const TScoreRow* Find(std::int32_t month, TVariable variable, std::size_t method, const std::string& score) const;
};

// Scores the methods on the months. A month whose replay fails is left out,
// named by its Source with the error; the others count. Each group's
// bootstrap starts from a generator seeded with options.Seed, so a group's
// intervals do not depend on the other groups. Raises TFloatError when a
// score leaves the double range.
TScoreTable Verify(const std::vector<TVerificationMonth>& months, const TMethodList& methods,
                   const TVerificationOptions& options);
