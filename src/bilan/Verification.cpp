/*
 * Scores forecasting methods against the observed days and gives the scores intervals by
 * resampling months. Verify reduces each month to plain sums with VerifyMonth, then ScoreGroup
 * adds the sums of a group of months and ComputeScores turns the totals into scores. TSumLayout
 * decides where each sum lies, so writing and reading must go through a layout built from the same
 * method list. Since the sums simply add up, a resample adds the sums of the months drawn without
 * running a method again. A NaN stands for an undefined score during the computation and becomes
 * an empty value in the table.
 */
#include "bilan/Verification.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>

#include "data/Errors.h"

namespace {

// Marks a score without a value, such as a ratio over zero. It passes through later arithmetic, so
// what is derived from it is undefined too, until Defined turns it into an empty optional.
constexpr double kUndefined = std::numeric_limits<double>::quiet_NaN();

// The codes 1..8 run round the compass, so 1 and 8 are neighbours; a
// forecast of nothing (0) is as far as can be, four sectors.
std::int32_t SectorDistance(std::int32_t forecast, std::int32_t observed) {
    if (forecast == 0 || observed == 0)
        return 4;
    // The way round the other side may be shorter: codes 1 and 8 have a gap of 7 and a distance of
    // min(7, 1) = 1, while 2 and 6 give 4, the largest there is.
    const std::int32_t gap = std::abs(forecast - observed);
    return std::min(gap, 8 - gap);
}

// Empty, as a load leaves a slot it does not reach.
void EmptySlots(TMonthTable& table) {
    // Only the day numbers are written, so this suits a newly built table; values already in the
    // other fields would stay.
    for (std::int32_t slot = 1; slot <= kSlotCount; ++slot)
        table.Day[slot] = slot;
}

// VerifyMonth reveals the month to the methods through this copy, one day at a time. A field
// missing from the list would keep its initial value in the table the methods are given.
void CopySlot(const TMonthTable& from, TMonthTable& to, std::int32_t slot) {
    to.Day[slot] = from.Day[slot];
    to.Aux1[slot] = from.Aux1[slot];
    to.Aux2[slot] = from.Aux2[slot];
    to.Aux3[slot] = from.Aux3[slot];
    to.Aux4[slot] = from.Aux4[slot];
    to.TempMax[slot] = from.TempMax[slot];
    to.TempMin[slot] = from.TempMin[slot];
    to.Rain[slot] = from.Rain[slot];
    to.DirText[slot] = from.DirText[slot];
    to.SpeedText[slot] = from.SpeedText[slot];
    to.SkyText[slot] = from.SkyText[slot];
    to.DirCode[slot] = from.DirCode[slot];
    to.SpeedCode[slot] = from.SpeedCode[slot];
    to.SkyCode[slot] = from.SkyCode[slot];
}

// Adds to a slot of either kind; an integer slot only ever gets whole counts.
class TSumWriter {
public:
    TSumWriter(TMonthSums& sums) : Sums(sums) {}
    void Add(TSumLayout::TSlot slot, double value) {
        // The layout makes a slot real when the method answers true to GivesProbabilities. A
        // method that returns probabilities while answering false would have its fractional
        // weights cut to 0 by the cast.
        if (slot.Real)
            Sums.Reals[slot.Offset] += value;
        else
            Sums.Integers[slot.Offset] += static_cast<std::int32_t>(value);
    }

private:
    TMonthSums& Sums;
};

// Adds one method's forecast of one code to the sums. A plain code counts as a probability of 1 on
// its category, so both kinds of forecast share the same path: a right code adds 1 to the hits, a
// probability of 0.7 on the observed category adds 0.7.
void AddCodeForecast(const TSumLayout& layout, TSumWriter& writer, TDirectionTable* directionTable, TVariable variable,
                     std::size_t method, const TCodeForecast& forecast, std::int32_t observed) {
    const std::int32_t categories = CategoryCount(variable);
    const auto add = [&](std::int32_t category, double weight) {
        if (weight == 0.0)
            return;
        // Category 0 has no slot among the forecasts, and 0 forecast against 0 observed is not a
        // hit. The evening still counts in the number of forecasts, so it lowers the share of
        // hits.
        if (category != 0)
            writer.Add(layout.Forecast(variable, method, category), weight);
        if (category == observed && category != 0)
            writer.Add(layout.Hits(variable, method), weight);
        // Probabilities give the expected distance: with 2 observed, 0.5 on code 1 and 0.5 on code
        // 4 add 0.5 x 1 + 0.5 x 2 = 1.5 to the distance and 0.5 to the forecasts within one
        // sector. The table has a row per forecast category and a column per observed one,
        // category 0 included.
        if (variable == TVariable::Direction) {
            const std::int32_t distance = SectorDistance(category, observed);
            writer.Add(layout.SectorDistance(method), weight * distance);
            if (distance <= 1)
                writer.Add(layout.WithinOneSector(method), weight);
            (*directionTable)[static_cast<std::size_t>(category) * kMaxCategories +
                              static_cast<std::size_t>(observed)] += weight;
        }
    };
    if (forecast.Probabilities) {
        // Probabilities of codes beyond the variable's table count as 0,
        // like such a code itself.
        std::array<double, kMaxCategories> folded{};
        for (std::size_t code = 0; code < kMaxCategories; ++code)
            folded[static_cast<std::size_t>(Category(variable, static_cast<std::int32_t>(code)))] +=
                (*forecast.Probabilities)[code];
        for (std::int32_t category = 0; category < categories; ++category)
            add(category, folded[static_cast<std::size_t>(category)]);
    } else {
        add(Category(variable, forecast.Code), 1.0);
    }
}

// The three sums behind the mean absolute error, the root mean square error and the bias. A
// forecast of 12 against 15 observed adds 3, 9 and -3, so a negative bias means forecasts that are
// too low.
void AddTemperature(const TSumLayout& layout, TMonthSums& sums, TVariable variable, std::size_t method, double forecast,
                    double observed) {
    const double error = forecast - observed;
    sums.Reals[layout.AbsoluteError(variable, method)] += std::fabs(error);
    sums.Reals[layout.SquaredError(variable, method)] += error * error;
    sums.Reals[layout.Error(variable, method)] += error;
}

// The Brier score of one forecast of a code: the sum over the categories of
// (probability - outcome)^2, probabilities of codes beyond the variable's
// table counting as category 0, like such a code itself.
double CodeBrier(TVariable variable, const TCodeProbabilities& probabilities, std::int32_t observed) {
    std::array<double, kMaxCategories> folded{};
    for (std::size_t code = 0; code < kMaxCategories; ++code)
        folded[static_cast<std::size_t>(Category(variable, static_cast<std::int32_t>(code)))] += probabilities[code];
    // Category 0 takes part here, as a forecast and as an outcome. With 0.6 on the observed
    // category and 0.4 on another the score is 0.16 + 0.16 = 0.32; certainty on a wrong category
    // scores 2.
    double score = 0.0;
    for (std::int32_t category = 0; category < CategoryCount(variable); ++category) {
        const double gap = folded[static_cast<std::size_t>(category)] - (category == observed ? 1.0 : 0.0);
        score += gap * gap;
    }
    return score;
}

// Files each stated probability in the bin of its value, for each category apart. A bin keeps sums
// and not means, so months can be added before anything is divided.
void AddReliability(TReliabilitySums& sums, const TStatedProbabilities& stated,
                    const std::array<std::int32_t, 3>& observed, double rained) {
    const auto add = [&](std::size_t variable, std::size_t category, double probability, double outcome) {
        TReliabilityBin& bin = sums[variable][category][ReliabilityBin(probability)];
        bin.Count += 1.0;
        bin.Probability += probability;
        bin.Observed += outcome;
    };
    for (const TVariable variable : kCodeVariables) {
        const std::size_t index = CodeIndex(variable);
        std::array<double, kMaxCategories> folded{};
        for (std::size_t code = 0; code < kMaxCategories; ++code)
            folded[static_cast<std::size_t>(Category(variable, static_cast<std::int32_t>(code)))] +=
                stated.Codes[index][code];
        // Starts at 1, so the reliability sums cover the real categories alone, whereas CodeBrier
        // also scores category 0.
        for (std::int32_t category = 1; category < CategoryCount(variable); ++category)
            add(index, static_cast<std::size_t>(category), folded[static_cast<std::size_t>(category)],
                category == observed[index] ? 1.0 : 0.0);
    }
    // Rain is a single yes or no event: it takes index 3, after the three codes, and uses category
    // 1 only.
    add(3, 1, stated.Rain, rained);
}

void AddBriers(const TSumLayout& layout, TMonthSums& sums, std::size_t method, const TMethodForecast& forecast,
               const std::array<std::int32_t, 3>& observed, double rain) {
    // A method that answers true to StatesProbabilities must supply both sets. A logic_error is
    // not among the errors Verify catches to leave a month out, so it ends the whole verification.
    if (!forecast.Stated || !forecast.StatedReference)
        throw std::logic_error("a method that states probabilities gave none");
    AddReliability(sums.Reliability[method], *forecast.Stated, observed, rain >= kRainThreshold ? 1.0 : 0.0);
    const std::array<const TStatedProbabilities*, 2> stated{&*forecast.Stated, &*forecast.StatedReference};
    const double rained = rain >= kRainThreshold ? 1.0 : 0.0;
    // 0 is the method and 1 its reference, whose sums lie side by side in the layout. Both are
    // scored over the same evenings, which the skill score relies on.
    for (std::uint32_t which = 0; which < 2; ++which) {
        for (const TVariable variable : kCodeVariables)
            sums.Reals[layout.Brier(variable, method) + which] +=
                CodeBrier(variable, stated[which]->Codes[CodeIndex(variable)], observed[CodeIndex(variable)]);
        // One event gives one square: 0.3 stated on a dry day adds 0.09. A rain score therefore
        // reaches 1 at most, against 2 for a code.
        const double gap = stated[which]->Rain - rained;
        sums.Reals[layout.Brier(TVariable::Rain, method) + which] += gap * gap;
    }
}

// The reading side of TSumWriter: callers need not know whether the method's counts are whole
// numbers or sums of probabilities.
double Sum(const TSumLayout::TSlot slot, const std::int32_t* integers, const double* reals) {
    return slot.Real ? reals[slot.Offset] : static_cast<double>(integers[slot.Offset]);
}

// A zero denominator arises from a group without forecasts, or from a reference that leaves no
// room for improvement. The score is then undefined instead of infinite.
double Ratio(double numerator, double denominator) {
    return denominator == 0.0 ? kUndefined : numerator / denominator;
}

// The months scored together. Month 0 is the group of all months, 1 to 12 a calendar month.
struct TGroupInput {
    std::int32_t Month = 0;
    std::vector<std::size_t> Members; // into the months' sums, those with forecasts
};

} // namespace

std::size_t ReliabilityBin(double probability) {
    // Written as a negation so that NaN, which fails every comparison, also lands in bin 0.
    // Converting NaN to an integer would be undefined.
    if (!(probability >= 0.0))
        return 0;
    // Bins are a tenth wide: 0.25 gives 2. A probability of 1.0 gives 10, and the minimum keeps
    // the index within the array.
    return std::min<std::size_t>(static_cast<std::size_t>(probability * 10.0), kReliabilityBins - 1);
}

// Murphy's decomposition, made for each category and then summed over them. Reliability -
// resolution + uncertainty equals the Brier score of the same categories when the forecasts in a
// bin share one value, and comes close to it otherwise.
TBrierDecomposition DecomposeBrier(const TReliabilitySums& sums, std::size_t statedVariable) {
    TBrierDecomposition decomposition;
    for (const auto& bins : sums[statedVariable]) {
        double forecasts = 0.0;
        double observed = 0.0;
        for (const TReliabilityBin& bin : bins) {
            forecasts += bin.Count;
            observed += bin.Observed;
        }
        // Categories without a single forecast drop out here, as do category 0 and the categories
        // rain does not use, before the divisions below.
        if (forecasts == 0.0)
            continue;
        const double frequency = observed / forecasts;
        for (const TReliabilityBin& bin : bins) {
            if (bin.Count == 0.0)
                continue;
            // Both terms are sums over the bin, so gap squared over Count is Count times the
            // squared difference of the means. Four forecasts summing to 2.0 with one event give a
            // gap of 1 and 1 / 4 = 0.25, which is 4 x (0.5 - 0.25)^2.
            const double gap = bin.Probability - bin.Observed;
            decomposition.Reliability += gap * gap / bin.Count / forecasts;
            const double spread = bin.Observed / bin.Count - frequency;
            decomposition.Resolution += bin.Count * spread * spread / forecasts;
        }
        // Depends on the observations alone: an event seen a quarter of the time gives 0.25 x 0.75
        // = 0.1875, whatever the method stated.
        decomposition.Uncertainty += frequency * (1.0 - frequency);
    }
    return decomposition;
}

// Pools the categories of a variable bin by bin. The sums are added before the division, so a
// category weighs by its number of forecasts. An empty bin has a count of 0 and undefined means.
std::array<TReliabilityRow, kReliabilityBins> ReliabilityTable(const TReliabilitySums& sums,
                                                               std::size_t statedVariable) {
    std::array<TReliabilityRow, kReliabilityBins> rows{};
    for (std::size_t bin = 0; bin < kReliabilityBins; ++bin) {
        double probability = 0.0;
        double observed = 0.0;
        for (const auto& bins : sums[statedVariable]) {
            rows[bin].Count += bins[bin].Count;
            probability += bins[bin].Probability;
            observed += bins[bin].Observed;
        }
        rows[bin].MeanProbability = Ratio(probability, rows[bin].Count);
        rows[bin].ObservedFrequency = Ratio(observed, rows[bin].Count);
    }
    return rows;
}

// Hands out offsets in two arrays, whole counts and reals, by advancing a running total for each.
// The accessors find a block as variable x MethodCount + method, so the loops must go through
// variables first and methods second, in the order of CodeIndex.
TSumLayout::TSumLayout(const TMethodList& methods) : MethodCount(methods.size()) {
    std::uint32_t integers = 1; // the number of forecasts
    std::uint32_t reals = 0;
    for (const TVariable variable : kCodeVariables) {
        // Observed totals belong to the month and not to a method, so they are stored once.
        // Category 0 gets no slot, hence one fewer than the categories.
        ObservedBase[CodeIndex(variable)] = integers;
        integers += static_cast<std::uint32_t>(CategoryCount(variable) - 1);
    }
    for (const TVariable variable : kCodeVariables) {
        // hits, then the forecasts of each category, then for the direction
        // the sector distance and the forecasts within one sector
        const auto size =
            static_cast<std::uint32_t>(CategoryCount(variable) + (variable == TVariable::Direction ? 2 : 0));
        for (const auto& method : methods) {
            const bool real = method->GivesProbabilities(variable);
            // A reference, so the block is taken from the chosen array and moves that array's
            // total alone. With C categories the hits lie at 0, the forecasts at 1 to C - 1, and
            // for the direction the distance at C and the forecasts within one sector at C + 1.
            std::uint32_t& next = real ? reals : integers;
            CodeBlocks.push_back({real, next});
            next += size;
        }
    }
    for (std::size_t temperature = 0; temperature < 2; ++temperature)
        for (std::size_t method = 0; method < MethodCount; ++method) {
            // Three reals a block, absolute, squared and signed error, in the order the accessors
            // assume with their + 1 and + 2.
            TemperatureBlocks.push_back(reals);
            reals += 3;
        }
    // The method's Brier sum and its reference's, for each stated variable.
    for (const auto& method : methods) {
        // The 0 only keeps the vector aligned with the methods. It is not a usable offset, so
        // Brier must be asked only for methods that state probabilities.
        BrierBlocks.push_back(method->StatesProbabilities() ? reals : 0);
        if (method->StatesProbabilities())
            reals += 2 * static_cast<std::uint32_t>(kStatedVariables.size());
    }
    Integers = integers;
    Reals = reals;
}

// Needs a category of at least 1; category 0 would point at the slot before the block.
std::uint32_t TSumLayout::Observed(TVariable variable, std::int32_t category) const {
    return ObservedBase[CodeIndex(variable)] + static_cast<std::uint32_t>(category - 1);
}

TSumLayout::TSlot TSumLayout::Hits(TVariable variable, std::size_t method) const {
    return CodeBlocks[CodeIndex(variable) * MethodCount + method];
}

// Category 1 lies just after the hits. Category 0 would yield the slot of the hits themselves,
// which is why the callers leave it out.
TSumLayout::TSlot TSumLayout::Forecast(TVariable variable, std::size_t method, std::int32_t category) const {
    TSlot slot = Hits(variable, method);
    slot.Offset += static_cast<std::uint32_t>(category);
    return slot;
}

TSumLayout::TSlot TSumLayout::SectorDistance(std::size_t method) const {
    TSlot slot = Hits(TVariable::Direction, method);
    slot.Offset += static_cast<std::uint32_t>(CategoryCount(TVariable::Direction));
    return slot;
}

TSumLayout::TSlot TSumLayout::WithinOneSector(std::size_t method) const {
    TSlot slot = SectorDistance(method);
    slot.Offset += 1;
    return slot;
}

// Also the start of the temperature block from which the two accessors below count.
std::uint32_t TSumLayout::AbsoluteError(TVariable variable, std::size_t method) const {
    return TemperatureBlocks[TemperatureIndex(variable) * MethodCount + method];
}
std::uint32_t TSumLayout::SquaredError(TVariable variable, std::size_t method) const {
    return AbsoluteError(variable, method) + 1;
}
std::uint32_t TSumLayout::Error(TVariable variable, std::size_t method) const {
    return AbsoluteError(variable, method) + 2;
}
// Offset of the method's own sum; its reference's is the next one. Rain is the fourth stated
// variable, so its pair starts 6 reals into the block.
std::uint32_t TSumLayout::Brier(TVariable variable, std::size_t method) const {
    const auto stated = static_cast<std::uint32_t>(variable == TVariable::Rain ? 3 : CodeIndex(variable));
    return BrierBlocks[method] + 2 * stated;
}

// Replays a month evening by evening: each method forecasts the next day from the days revealed so
// far and is compared at once with that day. The result holds sums only, so months can later be
// added in any combination.
TMonthSums VerifyMonth(const TVerificationMonth& month, const TMethodList& methods, const TSumLayout& layout) {
    TMonthSums sums;
    sums.Integers.assign(layout.IntegerCount(), 0);
    sums.Reals.assign(layout.RealCount(), 0.0);
    sums.DirectionTables.assign(methods.size(), TDirectionTable{});
    sums.Reliability.assign(methods.size(), TReliabilitySums{});
    TSumWriter writer(sums);
    const TMonthTable& table = *month.Table;

    // The evening's month grows by one slot a day; the slots after it stay
    // empty, as the forecast of the next day must not see them.
    TProgramState state;
    EmptySlots(state.MonthTable);
    state.CurrentMonth = month.Month;
    state.RecordCursor = 1;
    // Keeps the next day's slot within the table even if the record count is larger.
    const std::int32_t records = std::min(month.RecordCount, kSlotCount);
    // The last day has no following day to check against: 31 records give 30 forecasts, and 0 or 1
    // record gives none.
    for (std::int32_t day = 1; day < records; ++day) {
        // Must come before the methods are called, since the evening's own day is known to them.
        // The next day is read from the source table below, not from the state.
        CopySlot(table, state.MonthTable, day);
        // The evening's own day is yesterday as seen from the day being forecast.
        state.YesterdayDirection = table.DirCode[day];
        TEvening evening{state, day, month};
        const std::int32_t next = day + 1;
        const std::array<std::int32_t, 3> observed{Category(TVariable::Direction, table.DirCode[next]),
                                                   Category(TVariable::Sky, table.SkyCode[next]),
                                                   Category(TVariable::Speed, table.SpeedCode[next])};
        // Counted twice on purpose of use: this field lets Verify drop an empty month, while the
        // integer slot is added and resampled along with the other sums.
        ++sums.Forecasts;
        ++sums.Integers[TSumLayout::Forecasts()];
        // A missing code adds to no observed total, though the evening remains in the number of
        // forecasts.
        for (const TVariable variable : kCodeVariables)
            if (observed[CodeIndex(variable)] != 0)
                ++sums.Integers[layout.Observed(variable, observed[CodeIndex(variable)])];
        for (std::size_t method = 0; method < methods.size(); ++method) {
            const TMethodForecast forecast = methods[method]->Forecast(evening);
            for (const TVariable variable : kCodeVariables)
                AddCodeForecast(layout, writer, &sums.DirectionTables[method], variable, method,
                                forecast.Codes[CodeIndex(variable)], observed[CodeIndex(variable)]);
            AddTemperature(layout, sums, TVariable::TempMin, method, forecast.TempMin, table.TempMin[next]);
            AddTemperature(layout, sums, TVariable::TempMax, method, forecast.TempMax, table.TempMax[next]);
            if (methods[method]->StatesProbabilities())
                AddBriers(layout, sums, method, forecast, observed, table.Rain[next]);
        }
    }
    // A NaN sum would later pass for an undefined score and spread to each group that holds the
    // month, so it is raised here instead. Integer sums cannot hold one and need no check.
    for (const double value : sums.Reals) {
        if (std::isnan(value))
            throw TFloatError(TFloatError::TKind::InvalidOperation);
        if (std::isinf(value))
            throw TFloatError(TFloatError::TKind::Overflow);
    }
    return sums;
}

namespace {

void AddBrierKeys(std::vector<TScoreKey>& keys, TVariable variable, std::size_t method) {
    keys.push_back({variable, method, TScoreKind::Brier, 0, "brier"});
    keys.push_back({variable, method, TScoreKind::BrierReference, 0, "brier_reference"});
    // Kept last of the three: ScoreGroup adds the reliability rows after this key, so they follow
    // the Brier rows in the table.
    keys.push_back({variable, method, TScoreKind::BrierSkill, 0, "brier_skill"});
}

} // namespace

// Fixes which scores exist and the order of their rows. ComputeScores fills its values by the same
// index, and ScoreGroup matches samples to keys that way.
std::vector<TScoreKey> ScoreKeys(const TMethodList& methods) {
    std::vector<std::size_t> references;
    for (std::size_t method = 0; method < methods.size(); ++method)
        if (methods[method]->IsReference())
            references.push_back(method);

    std::vector<TScoreKey> keys;
    for (const TVariable variable : kVariables) {
        for (std::size_t method = 0; method < methods.size(); ++method) {
            // The reference index matters to Skill alone; other kinds leave it at 0 and do not
            // read it.
            const auto add = [&](TScoreKind kind, std::string name, std::size_t reference = 0) {
                keys.push_back({variable, method, kind, reference, std::move(name)});
            };
            add(TScoreKind::Count, "n");
            if (IsCode(variable)) {
                add(TScoreKind::Pc, "pc");
                add(TScoreKind::Hss, "hss");
                if (variable == TVariable::Direction) {
                    add(TScoreKind::SectorDistance, "sector_distance");
                    add(TScoreKind::WithinOneSector, "within_one_sector");
                }
            } else {
                add(TScoreKind::Mae, "mae");
                add(TScoreKind::Rmse, "rmse");
                add(TScoreKind::Bias, "bias");
            }
            // Reference methods get no skill score, neither against themselves nor against each
            // other.
            if (!methods[method]->IsReference())
                for (const std::size_t reference : references)
                    add(TScoreKind::Skill, "skill_" + std::string(methods[reference]->Name()), reference);
            if (IsCode(variable) && methods[method]->StatesProbabilities())
                AddBrierKeys(keys, variable, method);
        }
    }
    // The rain keys here come only from methods that state probabilities, and they follow all the
    // others.
    for (std::size_t method = 0; method < methods.size(); ++method)
        if (methods[method]->StatesProbabilities()) {
            keys.push_back({TVariable::Rain, method, TScoreKind::Count, 0, "n"});
            AddBrierKeys(keys, TVariable::Rain, method);
        }
    return keys;
}

// Depends on nothing but the sums, so it serves the group's own totals and each resample alike.
// With no forecasts the counts are 0 and the other scores undefined.
void ComputeScores(const std::vector<TScoreKey>& keys, const TSumLayout& layout, const std::int32_t* integers,
                   const double* reals, std::vector<double>& values) {
    values.resize(keys.size());
    const auto count = static_cast<double>(integers[TSumLayout::Forecasts()]);
    const auto pc = [&](TVariable variable, std::size_t method) {
        return Ratio(Sum(layout.Hits(variable, method), integers, reals), count);
    };
    // Temperature sums lie in the reals for all methods, so they are read directly; hits may be in
    // either array and go through Sum.
    const auto mae = [&](TVariable variable, std::size_t method) {
        return Ratio(reals[layout.AbsoluteError(variable, method)], count);
    };
    for (std::size_t index = 0; index < keys.size(); ++index) {
        const TScoreKey& key = keys[index];
        const TVariable variable = key.Variable;
        const std::size_t method = key.Method;
        double value = kUndefined;
        switch (key.Kind) {
        case TScoreKind::Count:
            value = count;
            break;
        case TScoreKind::Pc:
            value = pc(variable, method);
            break;
        case TScoreKind::Hss: {
            // E, the share of hits that chance alone would give with these
            // totals: sum over the categories of forecast times observed.
            double chance = 0.0;
            for (std::int32_t category = 1; category < CategoryCount(variable); ++category)
                chance += Sum(layout.Forecast(variable, method, category), integers, reals) *
                          static_cast<double>(integers[layout.Observed(variable, category)]);
            // With 10 forecasts split 6 and 4 and observations split 5 and 5, chance is 6 x 5 + 4
            // x 5 = 50 and the expected share 50 / 100 = 0.5. A share of hits of 0.7 then scores
            // (0.7 - 0.5) / (1 - 0.5) = 0.4.
            const double expected = Ratio(chance, count * count);
            value = Ratio(pc(variable, method) - expected, 1.0 - expected);
            break;
        }
        case TScoreKind::SectorDistance:
            value = Ratio(Sum(layout.SectorDistance(method), integers, reals), count);
            break;
        case TScoreKind::WithinOneSector:
            value = Ratio(Sum(layout.WithinOneSector(method), integers, reals), count);
            break;
        case TScoreKind::Mae:
            value = mae(variable, method);
            break;
        case TScoreKind::Rmse:
            value = std::sqrt(Ratio(reals[layout.SquaredError(variable, method)], count));
            break;
        case TScoreKind::Bias:
            value = Ratio(reals[layout.Error(variable, method)], count);
            break;
        case TScoreKind::Brier:
            value = Ratio(reals[layout.Brier(variable, method)], count);
            break;
        case TScoreKind::BrierReference:
            value = Ratio(reals[layout.Brier(variable, method) + 1], count);
            break;
        case TScoreKind::BrierSkill:
            // Both sums cover the same forecasts, so their ratio is that of the means. 0.4 against
            // a reference of 0.5 gives 0.2; a method worse than its reference goes below 0.
            value = 1.0 - Ratio(reals[layout.Brier(variable, method)], reals[layout.Brier(variable, method) + 1]);
            break;
        case TScoreKind::Skill:
            // A perfect share of hits is 1 and a perfect error is 0, hence two formulas for the
            // part of the possible gain achieved. Hits of 0.6 against 0.5 give 0.1 / 0.5 = 0.2;
            // errors of 2 against 2.5 degrees give 1 - 0.8 = 0.2.
            if (IsCode(variable)) {
                const double reference = pc(variable, key.Reference);
                value = Ratio(pc(variable, method) - reference, 1.0 - reference);
            } else {
                value = 1.0 - Ratio(mae(variable, method), mae(variable, key.Reference));
            }
            break;
        }
        values[index] = value;
    }
}

// Each 64-bit output of the engine serves two calls, the high half first and the low half next.
// Changing that order would change the months drawn for a given seed.
std::uint32_t TIndexDraw::Bits() {
    if (HasSpare) {
        HasSpare = false;
        return Spare;
    }
    const std::uint64_t bits = Engine();
    Spare = static_cast<std::uint32_t>(bits);
    HasSpare = true;
    return static_cast<std::uint32_t>(bits >> 32);
}

// Draws an index from 0 to count - 1 by scaling 32 random bits: with a count of 12, bits of 2^31
// give 12 x 2^31 / 2^32 = 6. The count must be positive, since a count of 0 would still return 0.
std::uint32_t TIndexDraw::Next(std::uint32_t count) {
    std::uint64_t product = static_cast<std::uint64_t>(Bits()) * count;
    auto low = static_cast<std::uint32_t>(product);
    // The threshold is below count, so a low half of count or more cannot need a redraw, and the
    // division is spared in those cases.
    if (low < count) {
        // 2^32 mod count: the draws below it would make some indices more
        // likely than others, so they are drawn again.
        const std::uint32_t threshold = static_cast<std::uint32_t>(-count) % count;
        // With a count of 3 the threshold is 1, so only a low half of 0 is drawn again.
        while (low < threshold) {
            product = static_cast<std::uint64_t>(Bits()) * count;
            low = static_cast<std::uint32_t>(product);
        }
    }
    return static_cast<std::uint32_t>(product >> 32);
}

// Searches row by row and returns the first match, or null. The pointer refers into Rows and is
// lost once rows are added. Month 0 asks for the scores over all months.
const TScoreRow* TScoreTable::Find(std::int32_t month, TVariable variable, std::size_t method,
                                   const std::string& score) const {
    for (const TScoreRow& row : Rows)
        if (row.Month == month && row.Variable == variable && row.Method == method && row.Score == score)
            return &row;
    return nullptr;
}

namespace {

// Turns a computed score into a table value: NaN becomes empty, while an infinity is an error and
// not a missing value.
std::optional<double> Defined(double value) {
    if (std::isnan(value))
        return std::nullopt;
    if (std::isinf(value))
        throw TFloatError(TFloatError::TKind::Overflow);
    return value;
}

// The restrict pointers promise that totals and month do not overlap, which lets the loops be
// vectorised. The lengths come from the totals, so both sides must have the sizes of one layout.
void AddSums(const TMonthSums& month, std::vector<std::int32_t>& integers, std::vector<double>& reals) {
    std::int32_t* __restrict to = integers.data();
    const std::int32_t* __restrict from = month.Integers.data();
    for (std::size_t i = 0, n = integers.size(); i < n; ++i)
        to[i] += from[i];
    double* __restrict toReal = reals.data();
    const double* __restrict fromReal = month.Reals.data();
    for (std::size_t i = 0, n = reals.size(); i < n; ++i)
        toReal[i] += fromReal[i];
}

// The months of a group laid out for the resamples: each month's counts as
// bytes (a month has at most 30 forecasts, so no count passes 4 x 30 = 120),
// its real sums as doubles, one month after the other. A resample then reads
// a few cache lines a month, and adds the bytes in 16-bit lanes.
class TPackedMonths {
public:
    TPackedMonths(const TGroupInput& group, const std::vector<TMonthSums>& months, const TSumLayout& layout)
        : IntegerCount(layout.IntegerCount()), RealCount(layout.RealCount()),
          IntegerStride((IntegerCount + 15) / 16 * 16), RealStride(RealCount) {
        // The stride is the count rounded up to a multiple of 16: 21 counts take 32 bytes. The
        // padding stays 0, so Sum can add whole strides without changing a result.
        Counts.assign(group.Members.size() * IntegerStride, 0);
        Reals.assign(group.Members.size() * RealStride, 0.0);
        for (std::size_t unit = 0; unit < group.Members.size(); ++unit) {
            const TMonthSums& month = months[group.Members[unit]];
            for (std::size_t i = 0; i < IntegerCount; ++i) {
                // The cast below would silently wrap a value outside a byte, and the 16-bit bound
                // in Sum rests on this limit.
                if (month.Integers[i] < 0 || month.Integers[i] > 255)
                    throw std::logic_error("a month's count does not fit a byte");
                Counts[unit * IntegerStride + i] = static_cast<std::uint8_t>(month.Integers[i]);
            }
            std::copy(month.Reals.begin(), month.Reals.end(),
                      Reals.begin() + static_cast<std::ptrdiff_t>(unit * RealStride));
        }
    }

    // The sums of the months picked, in the order picked (the reals' order
    // of addition is the draws').
    void Sum(const std::vector<std::uint32_t>& picks, std::vector<std::int32_t>& integers,
             std::vector<double>& reals) const {
        std::fill(integers.begin(), integers.end(), 0);
        std::fill(reals.begin(), reals.end(), 0.0);
        // 256 bytes of at most 255 each stay below 2^16.
        constexpr std::size_t kBlock = 256;
        std::vector<std::uint16_t>& lanes = Lanes;
        lanes.resize(IntegerStride);
        // After each block the lanes are emptied into the 32-bit totals and start again from 0. A
        // group of 1200 months takes five blocks.
        for (std::size_t start = 0; start < picks.size(); start += kBlock) {
            std::fill(lanes.begin(), lanes.end(), std::uint16_t{0});
            const std::size_t end = std::min(picks.size(), start + kBlock);
            std::uint16_t* __restrict to = lanes.data();
            double* __restrict toReal = reals.data();
            for (std::size_t pick = start; pick < end; ++pick) {
                const std::uint8_t* __restrict from = Counts.data() + picks[pick] * IntegerStride;
                for (std::size_t i = 0; i < IntegerStride; ++i)
                    to[i] = static_cast<std::uint16_t>(to[i] + from[i]);
                const double* __restrict fromReal = Reals.data() + picks[pick] * RealStride;
                for (std::size_t i = 0; i < RealCount; ++i)
                    toReal[i] += fromReal[i];
            }
            // Stops at IntegerCount, as the lanes beyond it are padding.
            for (std::size_t i = 0; i < IntegerCount; ++i)
                integers[i] += lanes[i];
        }
    }

private:
    std::size_t IntegerCount;
    std::size_t RealCount;
    std::size_t IntegerStride;
    std::size_t RealStride;
    std::vector<std::uint8_t> Counts;
    std::vector<double> Reals;
    // Working space kept between calls to avoid an allocation per resample. Because the const Sum
    // writes to it, one object must not be used by two threads at once.
    mutable std::vector<std::uint16_t> Lanes;
};

// These sums lie outside TSumLayout, so the resamples do not include them and they are added up
// once for the group.
TReliabilitySums GroupReliability(const TGroupInput& group, const std::vector<TMonthSums>& months, std::size_t method) {
    TReliabilitySums sums{};
    for (const std::size_t member : group.Members) {
        const TReliabilitySums& month = months[member].Reliability[method];
        for (std::size_t variable = 0; variable < sums.size(); ++variable)
            for (std::size_t category = 0; category < kMaxCategories; ++category)
                for (std::size_t bin = 0; bin < kReliabilityBins; ++bin) {
                    TReliabilityBin& to = sums[variable][category][bin];
                    const TReliabilityBin& from = month[variable][category][bin];
                    to.Count += from.Count;
                    to.Probability += from.Probability;
                    to.Observed += from.Observed;
                }
    }
    return sums;
}

// The same places as in AddReliability and TSumLayout::Brier: the three codes, then rain at 3.
// They must agree, or rows would show another variable's bins.
std::size_t StatedIndex(TVariable variable) {
    return variable == TVariable::Rain ? 3 : CodeIndex(variable);
}

// Adds the three parts of the decomposition and then three rows a bin. These rows carry a value
// without an interval.
void AddReliabilityRows(TScoreTable& table, std::int32_t month, TVariable variable, std::size_t method,
                        const TReliabilitySums& sums) {
    const auto add = [&](std::string score, double value) {
        TScoreRow row;
        row.Month = month;
        row.Variable = variable;
        row.Method = method;
        row.Score = std::move(score);
        row.Value = Defined(value);
        table.Rows.push_back(std::move(row));
    };
    const TBrierDecomposition decomposition = DecomposeBrier(sums, StatedIndex(variable));
    add("brier_reliability", decomposition.Reliability);
    add("brier_resolution", decomposition.Resolution);
    add("brier_uncertainty", decomposition.Uncertainty);
    const auto rows = ReliabilityTable(sums, StatedIndex(variable));
    for (std::size_t bin = 0; bin < kReliabilityBins; ++bin) {
        // Bins are numbered from 1 and padded to two digits: bin 0 becomes reliability_01 and bin
        // 9 reliability_10.
        const std::string prefix = std::string("reliability_") + (bin + 1 < 10 ? "0" : "") + std::to_string(bin + 1);
        add(prefix + "_count", rows[bin].Count);
        add(prefix + "_probability", rows[bin].MeanProbability);
        add(prefix + "_frequency", rows[bin].ObservedFrequency);
    }
}

// Appends one group's summary and score rows to the table. The values come from the group's true
// totals; the resamples supply only the intervals.
void ScoreGroup(const TGroupInput& group, const std::vector<TMonthSums>& months, const std::vector<TScoreKey>& keys,
                const TSumLayout& layout, std::uint64_t seed, TScoreTable& table) {
    std::vector<std::int32_t> integers(layout.IntegerCount(), 0);
    std::vector<double> reals(layout.RealCount(), 0.0);
    for (const std::size_t member : group.Members)
        AddSums(months[member], integers, reals);
    std::vector<double> values;
    ComputeScores(keys, layout, integers.data(), reals.data(), values);

    TScoreGroup summary;
    summary.Month = group.Month;
    summary.Forecasts = integers[TSumLayout::Forecasts()];
    summary.Months = group.Members.size();
    table.Groups.push_back(summary);

    // samples[score * kResamples + resample]
    const std::size_t units = group.Members.size();
    std::vector<double> samples;
    // An empty group has nothing to draw from. It still gets its rows, with a count of 0 and
    // undefined scores.
    if (units > 0) {
        samples.resize(keys.size() * static_cast<std::size_t>(kResamples));
        const TPackedMonths packed(group, months, layout);
        // Seeded afresh for each group, so a group's intervals do not depend on which groups were
        // scored before it.
        TIndexDraw draw(seed);
        std::vector<std::uint32_t> picks(units);
        std::vector<double> resampled;
        for (std::size_t resample = 0; resample < static_cast<std::size_t>(kResamples); ++resample) {
            // As many months as the group holds, drawn with replacement: one month may come up
            // twice and another not at all. Whole months are drawn, so the days of a month stay
            // together.
            for (std::uint32_t& pick : picks)
                pick = draw.Next(static_cast<std::uint32_t>(units));
            // Overwrites the group's true totals, which is possible because the values and the
            // summary have been taken from them already.
            packed.Sum(picks, integers, reals);
            ComputeScores(keys, layout, integers.data(), reals.data(), resampled);
            // Stored score by score, so that each score's samples form one contiguous range for
            // the selection of ranks below.
            for (std::size_t score = 0; score < keys.size(); ++score)
                samples[score * static_cast<std::size_t>(kResamples) + resample] = resampled[score];
        }
    }

    for (std::size_t score = 0; score < keys.size(); ++score) {
        const TScoreKey& key = keys[score];
        TScoreRow row;
        row.Month = group.Month;
        row.Variable = key.Variable;
        row.Method = key.Method;
        row.Score = key.Name;
        row.Value = Defined(values[score]);
        // The number of forecasts is a fact about the group and not an estimate, so it gets no
        // interval although it varies between resamples.
        if (key.Kind != TScoreKind::Count && units > 0) {
            const auto begin = samples.begin() + static_cast<std::ptrdiff_t>(score * kResamples);
            const auto end = begin + kResamples;
            // An interval only when every resample defines the score: the
            // ranks would mean nothing over fewer values.
            if (std::none_of(begin, end, [](double value) { return std::isnan(value); })) {
                // The two ranks alone, not the whole order: the values at
                // them are those of a full sort.
                const auto low = begin + (kLowRank - 1);
                // The ranks count from 1, hence the - 1.
                const auto high = begin + (kHighRank - 1);
                std::nth_element(begin, low, end);
                // After the first selection nothing beyond low is smaller than it, so the search
                // can start at low + 1 and leaves *low in place. This needs the high rank to be
                // above the low one.
                std::nth_element(low + 1, high, end);
                row.Low = Defined(*low);
                row.High = Defined(*high);
            }
        }
        table.Rows.push_back(std::move(row));
        if (key.Kind == TScoreKind::BrierSkill)
            AddReliabilityRows(table, group.Month, key.Variable, key.Method,
                               GroupReliability(group, months, key.Method));
    }
}

} // namespace

// Scores all methods over the given months, first together and then, if asked, by calendar month.
// Method numbers throughout the table are positions in the list passed in, which is also the order
// of the names and labels.
TScoreTable Verify(const std::vector<TVerificationMonth>& months, const TMethodList& methods,
                   const TVerificationOptions& options) {
    TScoreTable table;
    table.Seed = options.Seed;
    for (const auto& method : methods) {
        table.MethodNames.emplace_back(method->Name());
        table.MethodLabels.emplace_back(method->Label());
        table.MethodIsReference.push_back(method->IsReference());
    }
    const TSumLayout layout(methods);
    const std::vector<TScoreKey> keys = ScoreKeys(methods);

    std::vector<TMonthSums> sums;
    std::vector<std::int32_t> calendarMonths;
    for (const TVerificationMonth& month : months) {
        // A month that raises a TProgramError is left out whole and listed with its source and
        // message. Its sums are local to VerifyMonth, so nothing of a half-read month reaches the
        // totals.
        try {
            TMonthSums monthSums = VerifyMonth(month, methods, layout);
            if (monthSums.Forecasts == 0)
                continue;
            // Pushed together with the calendar month below, so that one index serves both
            // vectors; skipped months are in neither.
            sums.push_back(std::move(monthSums));
            calendarMonths.push_back(month.Month);
        } catch (const TProgramError& error) {
            table.LeftOut.push_back({month.Source, ErrorBoxText(error.what())});
        }
    }

    // One table a method over all the months kept; they are not split by calendar month.
    table.DirectionTables.assign(methods.size(), TDirectionTable{});
    for (const TMonthSums& month : sums)
        for (std::size_t method = 0; method < methods.size(); ++method)
            for (std::size_t cell = 0; cell < month.DirectionTables[method].size(); ++cell)
                table.DirectionTables[method][cell] += month.DirectionTables[method][cell];

    // The first group keeps Month at 0 and takes all the months kept, so the overall scores come
    // first in the table.
    std::vector<TGroupInput> groups(1);
    for (std::size_t index = 0; index < sums.size(); ++index)
        groups[0].Members.push_back(index);
    // All twelve groups are made, even those without a month, so the table has the same rows
    // whatever the period covers.
    if (options.ByMonth)
        for (std::int32_t calendar = 1; calendar <= 12; ++calendar) {
            TGroupInput& group = groups.emplace_back();
            group.Month = calendar;
            for (std::size_t index = 0; index < sums.size(); ++index)
                if (calendarMonths[index] == calendar)
                    group.Members.push_back(index);
        }
    for (const TGroupInput& group : groups)
        ScoreGroup(group, sums, keys, layout, options.Seed, table);
    return table;
}
