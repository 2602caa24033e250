// What the learned method costs. In the bilan: the bilan with every method
// (the three it always scores, the analogues, the learned method fitted once
// for each year on the years before it, and the default) against the bilan
// with the analogues, on the same 24 years, held to at most 30 times; on the
// wall clock, since the fits run side by side and a user waits for the last.
// In prevision: the default forecast with the fitted models read from the
// archive's cache against the forecast by analogues alone, each from
// loading the archive to the forecast, held to at most 1.2 times.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "PairedRounds.h"
#include "YearsFolder.h"
#include "bilan/AnaloguesMethod.h"
#include "bilan/StatisticalMethod.h"
#include "bilan/Verification.h"
#include "data/Complements.h"
#include "forecast/AnalogueArchive.h"
#include "forecast/Statistical.h"
#include "forecast/StatisticalCache.h"

namespace {

std::vector<std::int32_t> ScoredYears(const std::vector<TVerificationMonth>& months) {
    std::vector<std::int32_t> years;
    for (const TVerificationMonth& month : months)
        if (month.Year)
            years.push_back(*month.Year);
    return years;
}

// The bilan as the command runs it on an archive, writers aside.
std::int64_t Bilan(bool everyMethod) {
    const TMonthArchive archive = LoadMonthArchive({Years().Path});
    const std::vector<TVerificationMonth> months = VerificationMonths(archive);
    const auto days = std::make_shared<const TDayArchive>(
        WithComplements(AnalogueArchiveOf(archive).Days, ReadComplements(Years().Path)));
    TMethodList methods = StandardMethods();
    methods.push_back(AnaloguesMethod(days));
    if (everyMethod) {
        const auto fits = std::make_shared<const TStatisticalByYear>(days, ScoredYears(months));
        methods.push_back(StatisticalMethod(fits));
        methods.push_back(DefaultMethod(fits));
    }
    return Verify(months, methods, {}).Groups.front().Forecasts;
}

TDayArchive LoadDays() {
    return WithComplements(AnalogueArchiveOf(LoadMonthArchive({Years().Path})).Days, ReadComplements(Years().Path));
}

// prevision from the archive's last evening: the analogues alone, or the
// default with the models from the cache (fitted by a first call).
double Prevision(bool byDefault) {
    const TDayArchive days = LoadDays();
    const std::int32_t evening = days.Size() - 1;
    const TAnalogueForecast analogues = ForecastByAnalogues(days, evening);
    if (!byDefault)
        return analogues.TempMin.Value;
    return DefaultForecast(analogues, StatisticalForecastFor(Years().Path, days, evening).Forecast).TempMin.Value;
}

void BM_BilanWithEveryMethod(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(Bilan(true));
}

void BM_BilanWithAnalogues(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(Bilan(false));
}

// One fit on every pair of the archive, on one thread, as prevision makes it.
void BM_Fit(benchmark::State& state) {
    const TDayArchive days = LoadDays();
    for (auto _ : state)
        benchmark::DoNotOptimize(TStatisticalModels::Fit(days, days.DayNumberAt(days.Size() - 1)).PairCount());
    state.counters["fits_per_second"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_PrevisionByDefaultCached(benchmark::State& state) {
    Prevision(true);
    for (auto _ : state)
        benchmark::DoNotOptimize(Prevision(true));
}

void BM_PrevisionByAnalogues(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(Prevision(false));
}

} // namespace

BENCHMARK(BM_BilanWithEveryMethod)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_BilanWithAnalogues)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Fit)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PrevisionByDefaultCached)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PrevisionByAnalogues)->Unit(benchmark::kMillisecond)->UseRealTime();

// previsions-statistical-bench [--pair_rounds=N] [Google Benchmark options]
// The table, then each ratio paired over N rounds (default 3 for the bilan,
// 5 times as many for prevision), ABBA on the wall clock; then the lines
// "RESULT statistical_bilan_ratio=..." and "RESULT statistical_prevision_ratio=...".
int main(int argc, char** argv) {
    const int rounds = TakePairRounds(argc, argv, 3);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    std::cout << "Month files: " << Years().Source << "\n";
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (rounds <= 0)
        return 0;
    const TPairedRatio bilan = PairedRatio(
        rounds, [] { return Bilan(true); }, [] { return Bilan(false); }, [] {}, WallSeconds);
    std::printf("\nBilan with every method / bilan with the analogues, paired over %d rounds: median %.2f "
                "[%.2f .. %.2f], %.0f / %.0f ms on average (target <= 30: %s)\n",
                rounds, bilan.Median, bilan.LowQuartile, bilan.HighQuartile, bilan.FirstMilliseconds,
                bilan.SecondMilliseconds, bilan.Median <= 30.0 ? "met" : "MISSED");
    Prevision(true);
    const TPairedRatio prevision = PairedRatio(
        5 * rounds, [] { return Prevision(true); }, [] { return Prevision(false); }, [] {}, WallSeconds);
    std::printf("prevision by default, models cached / prevision --method analogs, paired over %d rounds: median "
                "%.3f [%.3f .. %.3f], %.1f / %.1f ms on average (target <= 1.2: %s)\n",
                5 * rounds, prevision.Median, prevision.LowQuartile, prevision.HighQuartile,
                prevision.FirstMilliseconds, prevision.SecondMilliseconds, prevision.Median <= 1.2 ? "met" : "MISSED");
    std::printf("RESULT statistical_bilan_ratio=%.3f\nRESULT statistical_prevision_ratio=%.3f\n", bilan.Median,
                prevision.Median);
    return 0;
}
