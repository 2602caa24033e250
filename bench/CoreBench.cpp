// What the three buttons cost, each held against the floor it cannot beat:
// a load against opening, reading and closing the same file with read(2), a
// forecast against a load, FormatReal against std::to_chars of the same
// values. Every benchmark also counts the allocations of one iteration, and
// the pairs that differ only in the amount of work (1 or 31 records, a draw
// that hits at once or after twenty misses) show whether anything allocates
// in a loop. The ratios are printed after the usual table, from the medians
// of the repetitions of this one run.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "PairedRounds.h"
#include "data/FormatReal.h"
#include "data/MonthFileLoader.h"
#include "data/ProgramState.h"
#include "forecast/RandomSource.h"
#include "forecast/RunForecast.h"
#include "view/FormActions.h"
#include "view/RecordViewer.h"
#include "view/TemperatureChart.h"

// Every allocation of the program goes through here; the count is read
// around the timed loop. Single-threaded, so a plain counter does.
namespace {
std::uint64_t gAllocationCount = 0;
}

void* operator new(std::size_t size) {
    ++gAllocationCount;
    if (void* block = std::malloc(size == 0 ? 1 : size))
        return block;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return ::operator new(size);
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete[](void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    std::free(block);
}

namespace {

constexpr std::string_view kSeparator = ",";
constexpr int kFullMonth = 1;  // janvier.dbf, 31 records
constexpr int kShortMonth = 2; // fevrier.dbf, 1 record

// A month as the shipped files look: one well-formed record a line, LF line
// ends, every code of every table somewhere in it.
std::string MonthText(int records) {
    static constexpr std::array<const char*, 8> directions{"so", "oo", "no", "nn", "ne", "ee", "se", "ss"};
    static constexpr std::array<const char*, 4> speeds{"fa", "mo", "af", "tf"};
    static constexpr std::array<const char*, 4> skies{"so", "pn", "co", "tc"};
    std::string text;
    for (int day = 1; day <= records; ++day) {
        const double tempMax = 8.0 + (day * 7 % 11) + 0.5 * (day % 2);
        const double tempMin = tempMax - 4.0 - (day * 3 % 5) * 0.7;
        const double rain = (day * 13 % 9) * 0.7;
        std::array<char, 128> line{};
        const int length =
            std::snprintf(line.data(), line.size(), "%d %d %d %d %.1f %.1f %.1f %s %s %s %.1f %.1f\n", day,
                          10 + day % 7, 60 + day % 30, day % 9, 1010.0 + day * 0.3, tempMax, tempMin,
                          directions[static_cast<std::size_t>(day * 5 % 8)], speeds[static_cast<std::size_t>(day % 4)],
                          skies[static_cast<std::size_t>(day * 3 % 4)], 0.0, rain);
        text.append(line.data(), static_cast<std::size_t>(length));
    }
    return text;
}

// The month files, written once into a private temporary folder that goes
// away with the program.
class TMonthFolder {
public:
    TMonthFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "previsions-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot make a temporary folder");
        Path = pattern;
        Write("janvier.dbf", MonthText(31));
        Write("fevrier.dbf", MonthText(1));
    }
    ~TMonthFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(Path, ignored);
    }
    TMonthFolder(const TMonthFolder&) = delete;
    TMonthFolder& operator=(const TMonthFolder&) = delete;

    std::string Path;
    std::string FullMonthPath() const { return Path + "/janvier.dbf"; }

private:
    void Write(const char* name, const std::string& text) const {
        std::ofstream(Path + "/" + name, std::ios::binary) << text;
    }
};

TMonthFolder& Folder() {
    static TMonthFolder folder;
    return folder;
}

// Hands out a fixed cycle of values and starts it again at every reseed, so
// every forecast draws exactly the same numbers and costs the same.
class TCyclingRandomSource final : public TRandomSource {
public:
    explicit TCyclingRandomSource(std::vector<double> values) : Values(std::move(values)) {}
    void Reseed() override { Next = 0; }
    double NextUniform() override {
        const double value = Values[Next];
        Next = (Next + 1) % Values.size();
        return value;
    }

private:
    std::vector<double> Values;
    std::size_t Next = 0;
};

// Draws that hit a day at once, and draws that first name slot 0 twenty
// times (u * 31 rounds to 0 below 1/62), which no candidate ever holds.
std::vector<double> QuickDraws() {
    std::vector<double> values;
    for (int k = 1; k <= 31; ++k)
        values.push_back(k / 31.0 - 0.001);
    return values;
}
std::vector<double> MissingDraws() {
    std::vector<double> values(20, 0.01);
    const std::vector<double> quick = QuickDraws();
    values.insert(values.end(), quick.begin(), quick.end());
    return values;
}

TProgramState LoadedState(int month) {
    TProgramState state;
    state.CurrentMonth = month;
    state.YesterdayDirection = 4; // nord
    state.YesterdaySky = 3;
    state.YesterdaySpeed = 1;
    LoadMonthFile(state, Folder().Path);
    return state;
}

// One measured operation: a button's work, or the floor it is held to. The
// Google Benchmark table and the paired ratios below run the same ones.
using TOperation = std::function<void()>;

// --- Button1: the load and its floor -------------------------------------

TOperation ReadFloor() {
    return [path = Folder().FullMonthPath(), buffer = std::make_shared<std::array<char, 4096>>()] {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        std::size_t total = 0;
        ssize_t got = 0;
        while ((got = read(fd, buffer->data(), buffer->size())) > 0)
            total += static_cast<std::size_t>(got);
        close(fd);
        benchmark::DoNotOptimize(total);
        benchmark::DoNotOptimize(buffer->data());
    };
}

// The floor with the loader's own system calls: a non-blocking open (a FIFO
// in the file's place must not hang it), fstat to refuse what is not a
// regular file, one read of the whole file. The
// difference to ReadFloor is the price of those checks; the rest of a load
// beyond this is its own work.
TOperation ReadFloorLoaderCalls() {
    return [path = Folder().FullMonthPath(), buffer = std::make_shared<std::array<char, 4096>>()] {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        struct stat info {};
        fstat(fd, &info);
        const ssize_t got = read(fd, buffer->data(), buffer->size());
        close(fd);
        benchmark::DoNotOptimize(got);
        benchmark::DoNotOptimize(buffer->data());
    };
}

// The file's path as the loader builds it for every load.
TOperation JoinPath() {
    return [directory = Folder().Path] {
        std::string path;
        path.reserve(directory.size() + 1 + std::string_view("janvier.dbf").size());
        path += directory;
        path += '/';
        path += "janvier.dbf";
        benchmark::DoNotOptimize(path.c_str());
    };
}

TOperation LoadMonth(int month) {
    auto program = std::make_shared<TProgramState>();
    program->CurrentMonth = month;
    return [program, directory = Folder().Path] {
        LoadMonthFile(*program, directory);
        benchmark::DoNotOptimize(*program);
    };
}

// The parsing alone, from memory: what the load costs beyond its bytes.
TOperation ReadRecordsFromMemory() {
    return [program = std::make_shared<TProgramState>(), text = MonthText(31)] {
        TMemoryByteSource source(text);
        ReadMonthRecords(*program, source);
        benchmark::DoNotOptimize(*program);
    };
}

// --- Button2: the record viewer -------------------------------------------

// Slots 1 to 31 in turn, as presses after a load show them.
TOperation NextRecord() {
    auto program = std::make_shared<TProgramState>(LoadedState(kFullMonth));
    return [program, slot = 0]() mutable {
        program->RecordCursor = slot + 1;
        slot = (slot + 1) % kSlotCount;
        TRecordLines lines = FormatNextRecord(*program, kSeparator);
        benchmark::DoNotOptimize(lines);
    };
}

// --- Button3: the chart, then the forecast --------------------------------

TOperation Chart() {
    auto program = std::make_shared<TProgramState>(LoadedState(kFullMonth));
    return [program, canvas = std::make_shared<TNullCanvas>()] { DrawTemperatureChart(*program, *canvas); };
}

TOperation Forecast(const std::vector<double>& draws) {
    auto program = std::make_shared<TProgramState>(LoadedState(kFullMonth));
    auto random = std::make_shared<TCyclingRandomSource>(draws);
    return [program, random] {
        TForecastReport report = RunForecast(*program, *random, kSeparator);
        benchmark::DoNotOptimize(report);
    };
}

// --- FormatReal and its floor -----------------------------------------------

// What the program shows: confidences, temperatures, rain, means over 31 or
// fewer days, the record's fifth number, and a few far ends of the range.
const std::vector<double>& Spread() {
    static const std::vector<double> values = [] {
        std::vector<double> v{0.85,   0.8,    0.75,   0.87,      0.9,        18.0,      7.5,      12.5,  -3.2,
                              -0.5,   1013.3, 1008.7, 0.0,       100.0 / 31, 2.0 / 3,   0.000015, 1e15,  1e-5,
                              -12.75, 29.9,   2.5,    123456.25, 1.0 / 3,    0.1 + 0.2, 5e-324,   1e300, -7.25};
        for (int days = 28; days <= 31; ++days)
            for (double sum : {88.7, 312.4, 41.3})
                v.push_back(sum / days);
        return v;
    }();
    return values;
}

TOperation FormatRealSpread() {
    return [] {
        for (double value : Spread()) {
            std::string text = FormatReal(value, kSeparator);
            benchmark::DoNotOptimize(text);
        }
    };
}

// The floor: the shortest round-trip text of the same values, into a buffer.
TOperation ToCharsSpread() {
    return [buffer = std::make_shared<std::array<char, 64>>()] {
        for (double value : Spread()) {
            const auto result = std::to_chars(buffer->data(), buffer->data() + buffer->size(), value);
            benchmark::DoNotOptimize(result.ptr);
            benchmark::DoNotOptimize(buffer->data());
        }
    };
}

// The same with a precision, as FormatReal must ask for: 17 significant
// digits in scientific form, which is a slower path of std::to_chars.
TOperation ToChars17Spread() {
    return [buffer = std::make_shared<std::array<char, 64>>()] {
        for (double value : Spread()) {
            const auto result = std::to_chars(buffer->data(), buffer->data() + buffer->size(), value,
                                              std::chars_format::scientific, 16);
            benchmark::DoNotOptimize(result.ptr);
            benchmark::DoNotOptimize(buffer->data());
        }
    };
}

// A value whose 16th and 17th digits read "50": only the exact expansion
// settles its rounding. 2^-22 = 2.384185791015625E-7 exactly.
TOperation FormatRealExactHalf() {
    return [] {
        std::string text = FormatReal(0x1p-22, kSeparator);
        benchmark::DoNotOptimize(text);
    };
}

// Makes the operation and runs it once before timing: a part still being
// written throws, and its benchmark is reported as skipped instead of ending
// the whole run. Counts the allocations of one iteration.
void Measure(benchmark::State& state, const std::function<TOperation()>& make, std::int64_t items) {
    TOperation operation;
    try {
        operation = make();
        operation();
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
        return;
    }
    const std::uint64_t before = gAllocationCount;
    for (auto _ : state)
        operation();
    state.counters["allocs"] =
        benchmark::Counter(static_cast<double>(gAllocationCount - before), benchmark::Counter::kAvgIterations);
    if (items > 1)
        state.SetItemsProcessed(state.iterations() * items);
}

// --- Paired ratios ------------------------------------------------------------

// A machine shared with other work drifts by tens of per cent within a
// second, more than the targets' margins. So each target is also measured
// as its own A/B: short batches of the operation and of its floor, in turn
// (ABBA), the ratio taken within each round and the median over the rounds.
// Thread CPU time, so that time spent off the processor counts for neither.
// Each side runs in batches of about half a millisecond, so that the
// clock's own cost vanishes beside operations of a few nanoseconds.
struct TPairedBenchmark {
    std::string Key;
    std::string Label;
    std::function<TOperation()> Top;
    std::function<TOperation()> Bottom;
    double Target; // 0: shown, no target
};

struct TPairedResult {
    TPairedRatio Ratio;
    double TopSeconds = 0.0; // one operation, on average
    double BottomSeconds = 0.0;
};

std::optional<TPairedResult> RunPaired(const TPairedBenchmark& pair, int rounds) {
    TOperation top;
    TOperation bottom;
    try {
        top = pair.Top();
        bottom = pair.Bottom();
        for (int i = 0; i < 10; ++i) {
            top();
            bottom();
        }
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const auto batchOf = [](const TOperation& operation) {
        const int probe = 20;
        const auto probing = [&] {
            for (int i = 0; i < probe; ++i)
                operation();
        };
        const double each = Timed(probing) / probe;
        const int count = std::max(1, static_cast<int>(0.0005 / std::max(each, 1e-9)));
        return std::pair{count, [&operation, count] {
                             for (int i = 0; i < count; ++i)
                                 operation();
                         }};
    };
    const auto [topCount, topBatch] = batchOf(top);
    const auto [bottomCount, bottomBatch] = batchOf(bottom);
    TPairedResult result{PairedRatio(rounds, topBatch, bottomBatch), 0.0, 0.0};
    // The rounds compare batches; the figures are of one operation.
    const double perOperation = static_cast<double>(bottomCount) / topCount;
    result.Ratio.Median *= perOperation;
    result.Ratio.LowQuartile *= perOperation;
    result.Ratio.HighQuartile *= perOperation;
    result.TopSeconds = result.Ratio.FirstMilliseconds * 1e-3 / topCount;
    result.BottomSeconds = result.Ratio.SecondMilliseconds * 1e-3 / bottomCount;
    return result;
}

const std::vector<TPairedBenchmark>& PairedRatios() {
    static const std::vector<TPairedBenchmark> pairs{
        {"load", "LoadMonthFile/31 / ReadFloor/31", [] { return LoadMonth(kFullMonth); }, ReadFloor, 2.0},
        {"forecast", "RunForecast / LoadMonthFile/31", [] { return Forecast(QuickDraws()); },
         [] { return LoadMonth(kFullMonth); }, 1.0},
        {"format", "FormatReal / to_chars (shortest)", FormatRealSpread, ToCharsSpread, 3.0},
        {"format17", "FormatReal / to_chars (17 digits)", FormatRealSpread, ToChars17Spread, 0.0},
        {"checks", "ReadFloor/loader-calls / ReadFloor/31", ReadFloorLoaderCalls, ReadFloor, 0.0},
        {"parse", "ReadMonthRecords/memory31 / ReadFloor/31", ReadRecordsFromMemory, ReadFloor, 0.0},
    };
    return pairs;
}

std::string Verdict(double ratio, double target) {
    if (target <= 0.0)
        return {};
    std::array<char, 48> text{};
    std::snprintf(text.data(), text.size(), "(target <= %.2f: %s)", target, ratio <= target ? "met" : "MISSED");
    return text.data();
}

// --- The ratios ---------------------------------------------------------------

// The console table as usual, and each benchmark's iteration times kept so
// that the ratios come from the medians of this same run.
class TRatioReporter final : public benchmark::ConsoleReporter {
public:
    explicit TRatioReporter(bool colour) : ConsoleReporter(colour ? OO_ColorTabular : OO_Tabular) {}

    // With repetitions the median of each benchmark is taken as it comes
    // (also when only the aggregates are reported); without, the one run.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Aggregate && !median)
                continue;
            const std::string& name = run.run_name.function_name;
            if (median)
                Medians[name] = run.GetAdjustedCPUTime();
            else
                Times[name].push_back(run.GetAdjustedCPUTime());
            const auto allocs = run.counters.find("allocs");
            if (allocs != run.counters.end())
                Allocations[name] = allocs->second.value;
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::ostream& out = GetOutputStream();
        out << "\nRatios of the table's medians (CPU time per iteration):\n";
        Ratio(out, "load", "LoadMonthFile/31 / ReadFloor/31", "LoadMonthFile/31", "ReadFloor/31", 2.0);
        Ratio(out, "forecast", "RunForecast / LoadMonthFile/31", "RunForecast/quick", "LoadMonthFile/31", 1.0);
        Ratio(out, "format", "FormatReal / to_chars (shortest)", "FormatReal/spread", "to_chars/spread", 3.0);
        Ratio(out, "format17", "FormatReal / to_chars (17 digits)", "FormatReal/spread", "to_chars17/spread", 0.0);
        Ratio(out, "parse", "ReadMonthRecords (memory) / ReadFloor", "ReadMonthRecords/memory31", "ReadFloor/31", 0.0);
        Ratio(out, "checks", "ReadFloor/loader-calls / ReadFloor", "ReadFloor/loader-calls", "ReadFloor/31", 0.0);
        out << "\nAllocations per iteration (a pair that differs means an allocation in a loop):\n";
        for (const auto& [name, count] : Allocations)
            out << "  " << name << ": " << count << "\n";
        Pair(out, "LoadMonthFile", "LoadMonthFile/1", "LoadMonthFile/31");
        Pair(out, "RunForecast", "RunForecast/quick", "RunForecast/20misses");
        const std::size_t values = Spread().size();
        const auto format = Allocations.find("FormatReal/spread");
        if (format != Allocations.end())
            out << "  FormatReal: " << format->second / static_cast<double>(values) << " per value\n";
    }

    // "KEY_ratio" -> the ratio as printed, for the last line of the run.
    const std::map<std::string, std::string>& Results() const { return ResultMap; }

private:
    std::optional<double> TimeOf(const std::string& name) const {
        if (const auto median = Medians.find(name); median != Medians.end())
            return median->second;
        if (const auto times = Times.find(name); times != Times.end())
            return Median(times->second);
        return std::nullopt;
    }

    static double Median(std::vector<double> times) {
        std::sort(times.begin(), times.end());
        const std::size_t n = times.size();
        return n % 2 == 1 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
    }

    void Ratio(std::ostream& out, const std::string& key, const char* label, const std::string& top,
               const std::string& bottom, double target) {
        const std::optional<double> a = TimeOf(top);
        const std::optional<double> b = TimeOf(bottom);
        if (!a || !b) {
            out << "  " << label << ": not measured\n";
            return;
        }
        const double ratio = *a / *b;
        std::array<char, 160> line{};
        std::snprintf(line.data(), line.size(), "  %-42s %7.3f  %s\n", label, ratio, Verdict(ratio, target).c_str());
        out << line.data();
        std::array<char, 32> value{};
        std::snprintf(value.data(), value.size(), "%.3f", ratio);
        ResultMap["table_" + key + "_ratio"] = value.data();
    }

    void Pair(std::ostream& out, const char* label, const std::string& small, const std::string& large) {
        const auto a = Allocations.find(small);
        const auto b = Allocations.find(large);
        if (a == Allocations.end() || b == Allocations.end())
            return;
        out << "  " << label << ": "
            << (a->second == b->second ? "same count for little and much work"
                                       : "MORE allocations with more work (a loop allocates)")
            << "\n";
    }

    std::map<std::string, double> Medians;
    std::map<std::string, std::vector<double>> Times;
    std::map<std::string, double> Allocations;
    std::map<std::string, std::string> ResultMap;
};

} // namespace

// previsions-bench [--pair_rounds=N] [Google Benchmark options]
// The table first, then the paired ratios (N rounds each, default 301; 0
// leaves them out), then one line "RESULT key=value ...".
int main(int argc, char** argv) {
    const auto measure = [](std::function<TOperation()> make, std::int64_t items = 1) {
        return [make = std::move(make), items](benchmark::State& state) { Measure(state, make, items); };
    };
    const auto spread = static_cast<std::int64_t>(Spread().size());
    benchmark::RegisterBenchmark("ReadFloor/31", measure(ReadFloor));
    benchmark::RegisterBenchmark("ReadFloor/loader-calls", measure(ReadFloorLoaderCalls));
    benchmark::RegisterBenchmark("path/join", measure(JoinPath));
    benchmark::RegisterBenchmark("LoadMonthFile/31", measure([] { return LoadMonth(kFullMonth); }));
    benchmark::RegisterBenchmark("LoadMonthFile/1", measure([] { return LoadMonth(kShortMonth); }));
    benchmark::RegisterBenchmark("ReadMonthRecords/memory31", measure(ReadRecordsFromMemory));
    benchmark::RegisterBenchmark("FormatNextRecord", measure(NextRecord));
    benchmark::RegisterBenchmark("DrawTemperatureChart/null", measure(Chart));
    benchmark::RegisterBenchmark("RunForecast/quick", measure([] { return Forecast(QuickDraws()); }));
    benchmark::RegisterBenchmark("RunForecast/20misses", measure([] { return Forecast(MissingDraws()); }));
    benchmark::RegisterBenchmark("FormatReal/spread", measure(FormatRealSpread, spread));
    benchmark::RegisterBenchmark("to_chars/spread", measure(ToCharsSpread, spread));
    benchmark::RegisterBenchmark("to_chars17/spread", measure(ToChars17Spread, spread));
    benchmark::RegisterBenchmark("FormatReal/exact-half", measure(FormatRealExactHalf));

    // Our one option, taken out before Google Benchmark sees the rest.
    const int rounds = TakePairRounds(argc, argv, 301);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Folder(); // the files exist before the first benchmark
    TRatioReporter reporter(isatty(STDOUT_FILENO) == 1);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::map<std::string, std::string> results = reporter.Results();
    if (rounds > 0) {
        std::cout << "\nPaired ratios (" << rounds
                  << " rounds of alternating half-millisecond batches, thread CPU time; median [quartiles]):\n";
        for (const TPairedBenchmark& pair : PairedRatios()) {
            const std::optional<TPairedResult> result = RunPaired(pair, rounds);
            std::array<char, 200> line{};
            if (!result) {
                std::snprintf(line.data(), line.size(), "  %-42s not measured\n", pair.Label.c_str());
            } else {
                std::snprintf(line.data(), line.size(), "  %-42s %7.3f  [%.3f .. %.3f]  %.0f / %.0f ns  %s\n",
                              pair.Label.c_str(), result->Ratio.Median, result->Ratio.LowQuartile,
                              result->Ratio.HighQuartile, result->TopSeconds * 1e9, result->BottomSeconds * 1e9,
                              Verdict(result->Ratio.Median, pair.Target).c_str());
                std::array<char, 32> value{};
                std::snprintf(value.data(), value.size(), "%.3f", result->Ratio.Median);
                results[pair.Key + "_ratio"] = value.data();
            }
            std::cout << line.data();
        }
    }
    std::cout << "RESULT";
    for (const auto& [key, value] : results)
        std::cout << " " << key << "=" << value;
    std::cout << std::endl;
    return 0;
}
