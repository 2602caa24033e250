// What the analogues cost in the bilan, against their floor: the bilan of
// the program's own method (the three methods the bilan always scores) plus
// the method's own scan of its candidates (ScanCandidates: every day within
// the window of every year up to each forecast's evening, with its
// distance), nothing else done with them. The selection of the nearest, the
// weights, the probabilities, the percentiles and the Brier sums are what
// the method adds over that scan; the bilan with the analogues is held to
// less than twice the floor.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "PairedRounds.h"
#include "YearsFolder.h"
#include "bilan/AnaloguesMethod.h"
#include "bilan/Verification.h"
#include "forecast/AnalogueArchive.h"

namespace {

// The bilan as the command runs it on an archive, writers aside: find and
// load the months, date their days for the analogues, replay, score,
// bootstrap.
std::int64_t Bilan(bool withAnalogues) {
    const TMonthArchive archive = LoadMonthArchive({Years().Path});
    TMethodList methods = StandardMethods();
    if (withAnalogues)
        methods.push_back(AnaloguesMethod(std::make_shared<const TDayArchive>(AnalogueArchiveOf(archive).Days)));
    return Verify(VerificationMonths(archive), methods, {}).Groups.front().Forecasts;
}

const TDayArchive& Days() {
    static const TDayArchive days = AnalogueArchiveOf(LoadMonthArchive({Years().Path})).Days;
    return days;
}

// The evenings of the bilan's forecasts: each day followed by the next day
// of its month.
bool IsBilanEvening(const TDayArchive& days, std::int32_t evening) {
    return evening + 1 < days.Size() && days[evening + 1].Date.Month == days[evening].Date.Month &&
           days.DayNumberAt(evening + 1) == days.DayNumberAt(evening) + 1;
}

struct TScanCount {
    std::int64_t Forecasts = 0;
    std::int64_t Candidates = 0;
};

// Every candidate of every forecast the bilan makes, with its distance, as
// the method scans them; the nearest is kept so that nothing can be left out
// by the compiler.
TScanCount Scan(const TDayArchive& days) {
    const TAnalogueSettings settings = DefaultAnalogueSettings();
    TScanCount count;
    std::vector<TCandidate> candidates;
    double nearest = 0.0;
    for (std::int32_t evening = 0; evening < days.Size(); ++evening) {
        if (!IsBilanEvening(days, evening))
            continue;
        ++count.Forecasts;
        ScanCandidates(days, evening, settings, candidates);
        count.Candidates += static_cast<std::int64_t>(candidates.size());
        double best = std::numeric_limits<double>::infinity();
        for (const TCandidate& candidate : candidates)
            best = std::min(best, candidate.Distance);
        nearest += candidates.empty() ? 0.0 : best;
    }
    benchmark::DoNotOptimize(nearest);
    return count;
}

std::int64_t Floor() {
    const std::int64_t forecasts = Bilan(false);
    benchmark::DoNotOptimize(Scan(Days()));
    return forecasts;
}

void BM_BilanWithAnalogues(benchmark::State& state) {
    std::int64_t forecasts = 0;
    for (auto _ : state)
        forecasts = Bilan(true);
    state.counters["forecasts"] = static_cast<double>(forecasts);
}

void BM_BilanOfTheProgram(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(Bilan(false));
}

void BM_CandidateScan(benchmark::State& state) {
    TScanCount count;
    for (auto _ : state)
        count = Scan(Days());
    state.counters["candidates_per_forecast"] =
        static_cast<double>(count.Candidates) / static_cast<double>(std::max<std::int64_t>(count.Forecasts, 1));
}

// The method alone on the same evenings as the scan.
void BM_AnalogueForecasts(benchmark::State& state) {
    const TDayArchive& days = Days();
    for (auto _ : state)
        for (std::int32_t evening = 0; evening < days.Size(); ++evening)
            if (IsBilanEvening(days, evening))
                benchmark::DoNotOptimize(ForecastByAnalogues(days, evening).TempMin.Value);
}

} // namespace

BENCHMARK(BM_BilanWithAnalogues)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BilanOfTheProgram)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CandidateScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnalogueForecasts)->Unit(benchmark::kMillisecond);

// previsions-analogues-bench [--pair_rounds=N] [Google Benchmark options]
// The table, then the bilan with the analogues against its floor in N rounds
// (default 21), the two in turn, ABBA, the ratio taken within each round;
// then one line "RESULT analogues_ratio=...".
int main(int argc, char** argv) {
    const int rounds = TakePairRounds(argc, argv, 21);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const TScanCount count = Scan(Days());
    std::cout << "Month files: " << Years().Source << ", " << Days().Size() << " days, " << count.Forecasts
              << " forecasts, " << count.Candidates / std::max<std::int64_t>(count.Forecasts, 1)
              << " candidates per forecast\n";
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (rounds <= 0)
        return 0;
    const TPairedRatio ratio = PairedRatio(
        rounds, [] { return Bilan(true); }, Floor);
    std::printf("\nBilan with the analogues / (bilan of the program + candidate scan), paired over %d rounds: "
                "median %.3f [%.3f .. %.3f], %.2f / %.2f ms on average (target < 2: %s)\n",
                rounds, ratio.Median, ratio.LowQuartile, ratio.HighQuartile, ratio.FirstMilliseconds,
                ratio.SecondMilliseconds, ratio.Median < 2.0 ? "met" : "MISSED");
    std::printf("RESULT analogues_ratio=%.3f\n", ratio.Median);
    return 0;
}
