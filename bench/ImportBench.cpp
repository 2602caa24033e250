// What an import of a whole KNMI daily record costs (etmgeg_269.txt, 13,325
// days, 3.3 MB), held against the floor it cannot beat: opening the file,
// reading it whole and finding its line ends. Two imports are measured: the
// part in memory (read, check every field, choose the months, make their
// texts), which is the program's own work, and the whole import, which adds
// the file system's: a staging folder per year, every month file written,
// flushed to the disk, read back and renamed. The ratios are printed after
// the usual table, from alternating rounds of each and its floor.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "PairedRounds.h"
#include "import/Import.h"
#include "import/KnmiReader.h"

namespace {

namespace fs = std::filesystem;

std::string gStation = std::string(PREVISIONS_SHARED_DATA) + "/knmi-daily/etmgeg_269.txt";
fs::path gOut;

using TOperation = std::function<void()>;

// The floor: what any reader of the file must do, and no more.
void ReadFloor() {
    const int fd = ::open(gStation.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("cannot open " + gStation);
    struct stat info {};
    ::fstat(fd, &info);
    std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t count = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (count <= 0)
            break;
        got += static_cast<std::size_t>(count);
    }
    ::close(fd);
    std::size_t lines = 0;
    const char* p = bytes.data();
    const char* const end = p + got;
    while (const void* lineFeed = std::memchr(p, '\n', static_cast<std::size_t>(end - p))) {
        p = static_cast<const char*>(lineFeed) + 1;
        ++lines;
    }
    benchmark::DoNotOptimize(lines);
}

// The same checking from bytes already in memory: the reading's own work,
// without the system's.
std::string gBytes;

void CheckInMemory() {
    const TStationRecord record = ParseKnmiFile(gBytes, gStation);
    benchmark::DoNotOptimize(record.Days.data());
}

// Breakdown of the rest, on the record read once.
TStationRecord gRecord;

void PlanOnly() {
    const TImportPlan plan = PlanImport(gRecord, {});
    benchmark::DoNotOptimize(plan.Months.data());
}

TImportPlan gPlan;

void TextsOnly() {
    std::size_t bytes = 0;
    for (const TMonthPlan& month : gPlan.Months)
        bytes += MonthFileText(month.Records).size();
    benchmark::DoNotOptimize(bytes);
}

void ReadAndCheck() {
    const TStationRecord record = ReadKnmiFile(gStation);
    benchmark::DoNotOptimize(record.Days.data());
}

// Everything the import does before it touches the disk.
void ImportInMemory() {
    const TStationRecord record = ReadKnmiFile(gStation);
    const TImportPlan plan = PlanImport(record, {});
    std::size_t bytes = 0;
    for (const TMonthPlan& month : plan.Months)
        bytes += MonthFileText(month.Records).size();
    benchmark::DoNotOptimize(bytes);
}

void ImportWhole() {
    TImportOptions options;
    options.Force = true;
    const TImportSummary summary = ImportStationRecords({gStation}, gOut.string(), options);
    benchmark::DoNotOptimize(summary.Written.data());
}

// A first import: into a folder where none of the month files is yet, so
// that no file is replaced (on ext4, freeing a replaced file's blocks costs
// more than writing the new one). The folder of the run before is removed
// beforehand, out of the measured time.
fs::path gFresh;

void ClearFresh() {
    fs::remove_all(gFresh);
}

void ImportFresh() {
    const TImportSummary summary = ImportStationRecords({gStation}, gFresh.string(), {});
    benchmark::DoNotOptimize(summary.Written.data());
}

void Measure(benchmark::State& state, const TOperation& operation) {
    for (auto _ : state)
        operation();
}

} // namespace

// import-bench [--station=FILE] [--out=FOLDER] [--pair_rounds=N] [Google Benchmark options]
// FOLDER receives the month files of the whole import (default: a new folder
// in the system's temporary folder, removed at the end); its file system is
// part of what is measured. The last line is "RESULT key=value ...".
int main(int argc, char** argv) {
    const int rounds = TakePairRounds(argc, argv, 41);
    std::string out;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string argument(argv[i]);
        if (argument.rfind("--station=", 0) == 0)
            gStation = argument.substr(10);
        else if (argument.rfind("--out=", 0) == 0)
            out = argument.substr(6);
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    if (!fs::exists(gStation)) {
        std::cerr << "import-bench: " << gStation << " is missing (the shared KNMI data): nothing to measure\n";
        return 1;
    }
    {
        std::ifstream in(gStation, std::ios::binary);
        gBytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const bool ownFolder = out.empty();
    gOut = ownFolder ? fs::temp_directory_path() / ("import-bench-" + std::to_string(::getpid())) : fs::path(out);
    gFresh = gOut / "first";
    gRecord = ParseKnmiFile(gBytes, gStation);
    gPlan = PlanImport(gRecord, {});

    benchmark::RegisterBenchmark("ReadFloor/etmgeg_269", [](benchmark::State& s) { Measure(s, ReadFloor); });
    benchmark::RegisterBenchmark("ReadStationFile/etmgeg_269", [](benchmark::State& s) { Measure(s, ReadAndCheck); });
    benchmark::RegisterBenchmark("ParseStationFile/memory", [](benchmark::State& s) { Measure(s, CheckInMemory); });
    benchmark::RegisterBenchmark("PlanImport/etmgeg_269", [](benchmark::State& s) { Measure(s, PlanOnly); });
    benchmark::RegisterBenchmark("MonthFileText/268", [](benchmark::State& s) { Measure(s, TextsOnly); });
    benchmark::RegisterBenchmark("Import/in-memory", [](benchmark::State& s) { Measure(s, ImportInMemory); });
    benchmark::RegisterBenchmark("ImportStationFile/first", [](benchmark::State& s) {
        for (auto _ : s) {
            s.PauseTiming();
            ClearFresh();
            s.ResumeTiming();
            ImportFresh();
        }
    })->UseRealTime();
    benchmark::RegisterBenchmark("ImportStationFile/whole", [](benchmark::State& s) {
        Measure(s, ImportWhole);
    })->UseRealTime();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    struct TPair {
        const char* Key;
        const char* Label;
        TOperation Top;
        double Target;
        TOperation Prepare = {};
    };
    const TPair pairs[] = {
        {"check", "ReadStationFile / ReadFloor", ReadAndCheck, 0.0},
        {"parse", "ParseStationFile/memory / ReadFloor", CheckInMemory, 0.0},
        {"import_memory", "Import/in-memory / ReadFloor", ImportInMemory, 3.0},
        {"import_first", "ImportStationFile/first / ReadFloor", ImportFresh, 3.0, ClearFresh},
        {"import_whole", "ImportStationFile/whole / ReadFloor", ImportWhole, 3.0},
    };
    std::string results;
    if (rounds > 0) {
        std::cout << "\nPaired ratios (" << rounds << " alternating rounds, wall time; median [quartiles]):\n";
        for (const TPair& pair : pairs) {
            // Wall time: the whole import waits for the disk, and that wait
            // is what a user sees.
            const TOperation prepare = pair.Prepare ? pair.Prepare : [] {};
            prepare();
            pair.Top();
            ReadFloor();
            const TPairedRatio r = PairedRatio(rounds, pair.Top, ReadFloor, prepare, WallSeconds);
            char line[220];
            std::snprintf(line, sizeof line, "  %-38s %8.2f  [%.2f .. %.2f]  %.2f / %.2f ms", pair.Label, r.Median,
                          r.LowQuartile, r.HighQuartile, r.FirstMilliseconds, r.SecondMilliseconds);
            std::cout << line;
            if (pair.Target > 0.0)
                std::cout << "  (target <= " << pair.Target << ": " << (r.Median <= pair.Target ? "met" : "MISSED")
                          << ")";
            std::cout << "\n";
            char value[32];
            std::snprintf(value, sizeof value, "%.3f", r.Median);
            results += std::string(" ") + pair.Key + "_ratio=" + value;
        }
    }
    std::cout << "RESULT" << results << std::endl;
    fs::remove_all(gFresh);
    if (ownFolder)
        fs::remove_all(gOut);
    return 0;
}
