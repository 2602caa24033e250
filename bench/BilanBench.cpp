// What the bilan costs against its floor: loading the same month files once
// and running the forecast steps once per forecast day, which any replay of
// the forecasts has to do. The bilan adds the two references, the sums and
// the 2000 resamples of the bootstrap; it is held to at most twice the floor.
//
// The month files are made at run time in a temporary folder, never kept:
// 24 years of Lelystad (2001-2024) imported from the shared KNMI record where
// it is there, else the shipped sample year copied into 24 year folders.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "PairedRounds.h"
#include "YearsFolder.h"
#include "bilan/AnaloguesMethod.h"
#include "bilan/Verification.h"
#include "data/CodeTables.h"
#include "data/MonthArchive.h"
#include "data/MonthFileLoader.h"
#include "forecast/AnalogueArchive.h"
#include "forecast/DirectionSky.h"
#include "forecast/RandomSource.h"
#include "forecast/Temperatures.h"
#include "forecast/WindSpeedDraw.h"

namespace fs = std::filesystem;

namespace {

// The month files of the folder of years, as the bilan finds them.
const std::vector<std::pair<std::string, std::int32_t>>& MonthFiles() {
    static const std::vector<std::pair<std::string, std::int32_t>> files = [] {
        std::vector<std::pair<std::string, std::int32_t>> found;
        for (const TArchiveYear& year : FindYears(Years().Path))
            for (std::int32_t month = 1; month <= 12; ++month)
                if (fs::exists(year.Folder / std::string(MonthFileName(month))))
                    found.emplace_back(year.Folder.string(), month);
        return found;
    }();
    return files;
}

// The floor: every month file loaded once, and on it the forecast steps of
// "Prévision du jour" once for each day that has a next day, yesterday's
// direction that day's. Returns the number of forecasts.
std::int64_t LoadAndForecast() {
    std::int64_t forecasts = 0;
    TSeededRandomSource random(1);
    for (const auto& [folder, month] : MonthFiles()) {
        TProgramState state;
        state.CurrentMonth = month;
        LoadMonthFile(state, folder);
        std::int32_t records = 0;
        while (records < kSlotCount && state.MonthTable.DirCode[records + 1] != 0)
            ++records;
        for (std::int32_t day = 1; day < records; ++day) {
            state.YesterdayDirection = state.MonthTable.DirCode[day];
            const std::int32_t direction = PredictDirection(state);
            const std::int32_t speed = DrawWindSpeed(state, direction, random);
            const std::int32_t sky = PredictSky(state, direction);
            const TMonthlyMeans means = MonthlyMeans(state);
            const TTemperatureForecast temperatures =
                PredictTemperatures(state, direction, sky, means.TempMin, means.TempMax);
            benchmark::DoNotOptimize(speed);
            benchmark::DoNotOptimize(temperatures);
            ++forecasts;
        }
    }
    return forecasts;
}

// The bilan as the command runs it, writers aside: find and load the
// months, replay them with the three methods, score, bootstrap.
std::int64_t Bilan() {
    const TMonthArchive archive = LoadMonthArchive({Years().Path});
    const TMethodList methods = StandardMethods();
    const TScoreTable scores = Verify(VerificationMonths(archive), methods, {});
    return scores.Groups.front().Forecasts;
}

// The replay alone, on months already loaded: the methods and the sums.
std::int64_t Replay(const TMonthArchive& archive) {
    const TMethodList methods = StandardMethods();
    const TSumLayout layout(methods);
    std::int64_t forecasts = 0;
    for (const TVerificationMonth& month : VerificationMonths(archive))
        forecasts += VerifyMonth(month, methods, layout).Forecasts;
    return forecasts;
}

void BM_Floor(benchmark::State& state) {
    std::int64_t forecasts = 0;
    for (auto _ : state)
        forecasts = LoadAndForecast();
    state.counters["forecasts"] = static_cast<double>(forecasts);
}

void BM_Bilan(benchmark::State& state) {
    std::int64_t forecasts = 0;
    for (auto _ : state)
        forecasts = Bilan();
    state.counters["forecasts"] = static_cast<double>(forecasts);
}

void BM_Load(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(LoadMonthArchive({Years().Path}).Months.size());
}

void BM_Replay(benchmark::State& state) {
    const TMonthArchive archive = LoadMonthArchive({Years().Path});
    for (auto _ : state)
        benchmark::DoNotOptimize(Replay(archive));
}

// What the command does on a folder of years: the three methods and the
// forecast by analogues as a fourth (no target here; for comparison).
void BM_WithAnalogues(benchmark::State& state) {
    std::int64_t forecasts = 0;
    for (auto _ : state) {
        const TMonthArchive archive = LoadMonthArchive({Years().Path});
        TMethodList methods = StandardMethods();
        methods.push_back(AnaloguesMethod(std::make_shared<const TDayArchive>(AnalogueArchiveOf(archive).Days)));
        forecasts = Verify(VerificationMonths(archive), methods, {}).Groups.front().Forecasts;
    }
    state.counters["forecasts"] = static_cast<double>(forecasts);
}

void BM_ByMonth(benchmark::State& state) {
    const TMonthArchive archive = LoadMonthArchive({Years().Path});
    const TMethodList methods = StandardMethods();
    for (auto _ : state)
        benchmark::DoNotOptimize(Verify(VerificationMonths(archive), methods, {1, true}).Rows.size());
}

} // namespace

BENCHMARK(BM_Floor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bilan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Replay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ByMonth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WithAnalogues)->Unit(benchmark::kMillisecond);

// previsions-bilan-bench [--pair_rounds=N] [Google Benchmark options]
// The table, then the bilan against its floor in N rounds (default 41), the
// two in turn, ABBA, the ratio taken within each round; then one line
// "RESULT bilan_ratio=...".
int main(int argc, char** argv) {
    const int rounds = TakePairRounds(argc, argv, 41);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    std::cout << "Month files: " << Years().Source << ", " << MonthFiles().size() << " files, " << LoadAndForecast()
              << " forecasts\n";
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    if (rounds <= 0)
        return 0;
    const TPairedRatio ratio = PairedRatio(rounds, Bilan, LoadAndForecast);
    std::printf("\nBilan / (load + forecast steps), paired over %d rounds: median %.3f [%.3f .. %.3f], "
                "%.2f / %.2f ms on average (target <= 2: %s)\n",
                rounds, ratio.Median, ratio.LowQuartile, ratio.HighQuartile, ratio.FirstMilliseconds,
                ratio.SecondMilliseconds, ratio.Median <= 2.0 ? "met" : "MISSED");
    std::printf("RESULT bilan_ratio=%.3f\n", ratio.Median);
    return 0;
}
