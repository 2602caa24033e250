// What an import of a whole KNMI daily record costs (etmgeg_269.txt, 13,325
// days, 3.3 MB), held against the floor it cannot beat: opening the file,
// reading it whole and finding its line ends. Two imports are measured: the
// part in memory (read, check every field, choose the months, make their
// texts), which is the program's own work, and the whole import, which adds
// the file system's: a staging folder per year, every month file written,
// flushed to the disk, read back and renamed. The ratios are printed after
// the usual table, from alternating rounds of each and its floor.
//
// Two more sources, each against its own floor, reading and inflating the
// same bytes with libarchive and finding their line ends: the same record
// zipped as KNMI hands it out (etmgeg_269.zip), and a generated ECA&D
// station of nine element files over 75 years, zipped. A generated
// Météo-France department's pair (40 stations over 60 years, gzipped as the
// site serves them), imported for one of its stations against inflating
// both files with libarchive and finding their line ends. Last, the peak
// memory of an import of one station from a generated zip of thousands of ECA&D
// element files (hundreds of MB), beside that of the same station from a zip
// of its own files: the import streams the big zip and inflates that
// station's files alone, so the two should be alike.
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

#include <sys/resource.h>
#include <sys/wait.h>

#include <archive.h>

#include "PairedRounds.h"
#include "import/Import.h"
#include "import/KnmiReader.h"
#include "import/StationInputs.h"
#include "support/EcadFixture.h"
#include "support/MeteoFranceFixture.h"
#include "support/ZipFixture.h"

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

// The same through the import's dispatch, which recognises the format
// from the content first.
void ReadThroughInputs() {
    const TStationInputs read = ReadStationInputs({gStation});
    benchmark::DoNotOptimize(read.Record.Days.data());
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

// The zipped sources and their floors.
std::string gKnmiZip;
std::string gEcadZip;
constexpr int kEcadStation = 11249;

// Reads every entry of the zip through libarchive into one buffer and finds
// its line ends: what any reader of the zip must do.
void ZipFloorOf(const std::string& path) {
    archive* zip = archive_read_new();
    archive_read_support_format_zip(zip);
    if (archive_read_open_filename(zip, path.c_str(), 64 * 1024) != ARCHIVE_OK)
        throw std::runtime_error("cannot open " + path);
    std::size_t lines = 0;
    archive_entry* entry = nullptr;
    std::string bytes;
    while (archive_read_next_header(zip, &entry) == ARCHIVE_OK) {
        bytes.clear();
        char block[64 * 1024];
        la_ssize_t got = 0;
        while ((got = archive_read_data(zip, block, sizeof block)) > 0)
            bytes.append(block, static_cast<std::size_t>(got));
        const char* p = bytes.data();
        const char* const end = p + bytes.size();
        while (const void* lineFeed = std::memchr(p, '\n', static_cast<std::size_t>(end - p))) {
            p = static_cast<const char*>(lineFeed) + 1;
            ++lines;
        }
    }
    archive_read_free(zip);
    benchmark::DoNotOptimize(lines);
}

void KnmiZipFloor() {
    ZipFloorOf(gKnmiZip);
}

void EcadZipFloor() {
    ZipFloorOf(gEcadZip);
}

void ReadKnmiZip() {
    const TStationInputs read = ReadStationInputs({gKnmiZip});
    benchmark::DoNotOptimize(read.Record.Days.data());
}

void ReadEcadZip() {
    const TStationInputs read = ReadStationInputs({gEcadZip});
    benchmark::DoNotOptimize(read.Record.Days.data());
}

void InMemory(const std::string& input) {
    const TStationInputs read = ReadStationInputs({input});
    const TImportPlan plan = PlanImport(read.Record, {});
    std::size_t bytes = 0;
    for (const TMonthPlan& month : plan.Months)
        bytes += MonthFileText(month.Records).size();
    benchmark::DoNotOptimize(bytes);
}

// The department's pair and its floor.
std::string gMfBase;
std::string gMfOther;
constexpr int kMfStations = 40;
constexpr int kMfFirstYear = 1965;
constexpr int kMfYears = 60;

// Values that vary from day to day, every one valid, so that the files
// inflate as real ones do.
void WriteDepartment() {
    std::string base = kMfBaseHeader;
    std::string other = kMfOtherHeader;
    unsigned seed = 12345;
    const auto next = [&seed](int range) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>(seed >> 16) % range;
    };
    char text[64];
    for (int s = 0; s < kMfStations; ++s) {
        char station[16];
        std::snprintf(station, sizeof station, "130%05d", s * 37 + 1);
        const std::string name = "STATION " + std::to_string(s);
        for (int year = kMfFirstYear; year < kMfFirstYear + kMfYears; ++year)
            for (int month = 1; month <= 12; ++month)
                for (int day = 1; day <= DaysInMonth(year, month); ++day) {
                    const std::string date = MfDate(year, month, day);
                    const int tn = next(200) - 50;
                    TMfValues b;
                    std::snprintf(text, sizeof text, "%d.%d;1", next(30), next(10));
                    b["RR"] = text;
                    std::snprintf(text, sizeof text, "%.1f;1", tn / 10.0);
                    b["TN"] = text;
                    std::snprintf(text, sizeof text, "%.1f;1", (tn + 20 + next(120)) / 10.0);
                    b["TX"] = text;
                    std::snprintf(text, sizeof text, "%d.%d;1", next(12), next(10));
                    b["FFM"] = text;
                    std::snprintf(text, sizeof text, "%d;1", 10 * (1 + next(36)));
                    b["DXY"] = text;
                    base += MfBaseLine(station, name, date, b);
                    TMfValues o;
                    std::snprintf(text, sizeof text, "%d;9", next(101));
                    o["SIGMA"] = text;
                    std::snprintf(text, sizeof text, "%d;9", next(900));
                    o["INST"] = text;
                    std::snprintf(text, sizeof text, "%d;1", 40 + next(60));
                    o["UM"] = text;
                    other += MfOtherLine(station, name, date, o);
                }
    }
    gMfBase = (gOut / "Q_13_previous-1965-2024_RR-T-Vent.csv.gz").string();
    gMfOther = (gOut / "Q_13_previous-1965-2024_autres-parametres.csv.gz").string();
    std::ofstream(gMfBase, std::ios::binary) << Gzipped(base);
    std::ofstream(gMfOther, std::ios::binary) << Gzipped(other);
}

void MeteoFranceFloor() {
    std::size_t lines = 0;
    for (const std::string& path : {gMfBase, gMfOther}) {
        archive* gz = archive_read_new();
        archive_read_support_filter_gzip(gz);
        archive_read_support_format_raw(gz);
        archive_entry* entry = nullptr;
        if (archive_read_open_filename(gz, path.c_str(), 64 * 1024) != ARCHIVE_OK ||
            archive_read_next_header(gz, &entry) != ARCHIVE_OK)
            throw std::runtime_error("cannot open " + path);
        static char block[256 * 1024];
        for (la_ssize_t got; (got = archive_read_data(gz, block, sizeof block)) > 0;) {
            const char* p = block;
            const char* const end = p + got;
            while (const void* lineFeed = std::memchr(p, '\n', static_cast<std::size_t>(end - p))) {
                p = static_cast<const char*>(lineFeed) + 1;
                ++lines;
            }
        }
        archive_read_free(gz);
    }
    benchmark::DoNotOptimize(lines);
}

TImportOptions MeteoFranceStation() {
    TImportOptions options;
    options.Station = 13000000 + 20 * 37 + 1;
    return options;
}

void ReadMeteoFrance() {
    const TStationInputs read = ReadStationInputs({gMfBase, gMfOther}, MeteoFranceStation());
    benchmark::DoNotOptimize(read.Record.Days.data());
}

void ImportMeteoFranceInMemory() {
    const TStationInputs read = ReadStationInputs({gMfBase, gMfOther}, MeteoFranceStation());
    const TImportPlan plan = PlanImport(read.Record, {});
    std::size_t bytes = 0;
    for (const TMonthPlan& month : plan.Months)
        bytes += MonthFileText(month.Records).size();
    benchmark::DoNotOptimize(bytes);
}

void ImportKnmiZipInMemory() {
    InMemory(gKnmiZip);
}

void ImportEcadInMemory() {
    InMemory(gEcadZip);
}

// The nine element files of a station over `years` years from 1 January of
// `firstYear`, with values that vary from day to day as the weather does
// (so that they inflate as real files do), every one valid.
std::vector<std::pair<std::string, std::string>> GeneratedStation(int station, int firstYear, int years) {
    std::vector<std::pair<std::string, std::string>> files;
    std::uint32_t state = static_cast<std::uint32_t>(station) * 2654435761u + 1;
    for (const TEcadGoodValue& good : kEcadGoodValues) {
        std::string lines;
        lines.reserve(static_cast<std::size_t>(years) * 366 * 36);
        for (int year = firstYear; year < firstYear + years; ++year)
            for (int month = 1; month <= 12; ++month)
                for (int day = 1; day <= DaysInMonth(year, month); ++day) {
                    state = state * 1664525u + 1013904223u;
                    const int spread = std::string_view(good.Element) == "CC" ? 9 : 40;
                    int value = good.Value + static_cast<int>(state >> 24) % spread - spread / 2;
                    if (std::string_view(good.Element) == "DD")
                        value = static_cast<int>(state >> 16) % 361;
                    if (std::string_view(good.Element) == "CC")
                        value = static_cast<int>(state >> 24) % 9;
                    lines +=
                        EcadLine(station, year * 10000 + month * 100 + day, value < 0 && good.Value >= 0 ? 0 : value);
                }
        char name[40];
        std::snprintf(name, sizeof name, "%s_STAID%06d.txt", good.Element, station);
        files.emplace_back(name, EcadFileText(good.Element, station, lines));
    }
    return files;
}

// In a child run as `import-bench --peak-child ZIP STATION OUT`: one import,
// nothing else, so that its peak resident memory is the import's.
int PeakChild(const std::string& zip, const std::string& station, const std::string& out) {
    TImportOptions options;
    options.Station = std::stoi(station);
    options.Force = true;
    const TImportSummary summary = ImportStationRecords({zip}, out, options);
    return summary.Written.empty() && summary.UpToDate.empty() ? 1 : 0;
}

// The child's peak resident memory, in MB.
double ChildPeak(const char* self, const std::string& zip, const std::string& out) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const std::string station = std::to_string(kEcadStation);
        ::execl("/proc/self/exe", self, "--peak-child", zip.c_str(), station.c_str(), out.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("the peak child failed");
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// A zip of 3,006 element files: the station's nine among those of 333
// others, over 50 years, as big as ECA&D's zip of every station of an
// element.
std::string PeakMemory(const char* self) {
    const fs::path big = gOut / "ECA_every_station.zip";
    {
        // Written as it is made, one station at a time, at zlib's fastest.
        TZipWriter zip(big.string(), 1);
        for (int station = 1; station <= 334; ++station)
            for (const auto& [name, bytes] : GeneratedStation(station == 167 ? kEcadStation : station, 1975, 50))
                zip.Add(name, bytes);
    }
    const fs::path small = gOut / "ECA_one_station.zip";
    WriteZip(small.string(), GeneratedStation(kEcadStation, 1975, 50));
    const double bigPeak = ChildPeak(self, big.string(), (gOut / "peak-big").string());
    const double smallPeak = ChildPeak(self, small.string(), (gOut / "peak-small").string());
    const double bigSize = static_cast<double>(fs::file_size(big)) / 1048576.0;
    char line[200];
    std::snprintf(line, sizeof line,
                  "\nPeak memory of one station's import: %.1f MB from a zip of 3006 files (%.0f MB), %.1f MB from "
                  "a zip of its 9 files\n",
                  bigPeak, bigSize, smallPeak);
    std::cout << line;
    fs::remove(big);
    char values[120];
    std::snprintf(values, sizeof values, " peak_mb_big_zip=%.1f peak_mb_own_zip=%.1f big_zip_mb=%.0f", bigPeak,
                  smallPeak, bigSize);
    return values;
}

void Measure(benchmark::State& state, const TOperation& operation) {
    for (auto _ : state)
        operation();
}

} // namespace

// import-bench [--station=FILE] [--out=FOLDER] [--pair_rounds=N] [--no-peak] [Google Benchmark options]
// FOLDER receives the month files of the whole import (default: a new folder
// in the system's temporary folder, removed at the end); its file system is
// part of what is measured. The last line is "RESULT key=value ...".
int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--peak-child")
        return PeakChild(argv[2], argv[3], argv[4]);
    const int rounds = TakePairRounds(argc, argv, 41);
    std::string out;
    bool peak = true;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string argument(argv[i]);
        if (argument.rfind("--station=", 0) == 0)
            gStation = argument.substr(10);
        else if (argument.rfind("--out=", 0) == 0)
            out = argument.substr(6);
        else if (argument == "--no-peak")
            peak = false;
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
    fs::create_directories(gOut);
    gKnmiZip = (gOut / "etmgeg_269.zip").string();
    WriteZip(gKnmiZip, {{"etmgeg_269.txt", gBytes}});
    gEcadZip = (gOut / "ECA_station.zip").string();
    WriteZip(gEcadZip, GeneratedStation(kEcadStation, 1951, 75));
    WriteDepartment();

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
    benchmark::RegisterBenchmark("ZipFloor/etmgeg_269.zip", [](benchmark::State& s) { Measure(s, KnmiZipFloor); });
    benchmark::RegisterBenchmark("ReadStationInputs/etmgeg_269.zip",
                                 [](benchmark::State& s) { Measure(s, ReadKnmiZip); });
    benchmark::RegisterBenchmark("ZipFloor/ecad-station", [](benchmark::State& s) { Measure(s, EcadZipFloor); });
    benchmark::RegisterBenchmark("ReadStationInputs/ecad-station",
                                 [](benchmark::State& s) { Measure(s, ReadEcadZip); });
    benchmark::RegisterBenchmark("Import/in-memory/ecad-station",
                                 [](benchmark::State& s) { Measure(s, ImportEcadInMemory); });
    benchmark::RegisterBenchmark("GzipFloor/meteofrance-department",
                                 [](benchmark::State& s) { Measure(s, MeteoFranceFloor); });
    benchmark::RegisterBenchmark("ReadStationInputs/meteofrance-department",
                                 [](benchmark::State& s) { Measure(s, ReadMeteoFrance); });
    benchmark::RegisterBenchmark("Import/in-memory/meteofrance-department",
                                 [](benchmark::State& s) { Measure(s, ImportMeteoFranceInMemory); });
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
        {"inputs_check", "ReadStationInputs / ReadFloor", ReadThroughInputs, 0.0},
        {"parse", "ParseStationFile/memory / ReadFloor", CheckInMemory, 0.0},
        {"import_memory", "Import/in-memory / ReadFloor", ImportInMemory, 3.0},
        {"import_first", "ImportStationFile/first / ReadFloor", ImportFresh, 3.0, ClearFresh},
        {"import_whole", "ImportStationFile/whole / ReadFloor", ImportWhole, 3.0},
    };
    std::string results;
    const auto ratioLine = [&](const TPair& pair, const TOperation& floor, const char* floorKey) {
        const TOperation prepare = pair.Prepare ? pair.Prepare : [] {};
        prepare();
        pair.Top();
        floor();
        const TPairedRatio r = PairedRatio(rounds, pair.Top, floor, prepare, WallSeconds);
        char line[220];
        std::snprintf(line, sizeof line, "  %-46s %8.2f  [%.2f .. %.2f]  %.2f / %.2f ms", pair.Label, r.Median,
                      r.LowQuartile, r.HighQuartile, r.FirstMilliseconds, r.SecondMilliseconds);
        std::cout << line;
        if (pair.Target > 0.0)
            std::cout << "  (target <= " << pair.Target << ": " << (r.Median <= pair.Target ? "met" : "MISSED") << ")";
        std::cout << "\n";
        char value[32];
        std::snprintf(value, sizeof value, "%.3f", r.Median);
        results += std::string(" ") + pair.Key + "_ratio=" + value;
        (void)floorKey;
    };
    if (rounds > 0) {
        std::cout << "\nPaired ratios (" << rounds << " alternating rounds, wall time; median [quartiles]):\n";
        // Wall time: the whole import waits for the disk, and that wait is
        // what a user sees.
        for (const TPair& pair : pairs)
            ratioLine(pair, ReadFloor, "read");
        const TPair zipped[] = {
            {"knmi_zip_check", "ReadStationInputs/etmgeg_269.zip / ZipFloor", ReadKnmiZip, 0.0},
            {"knmi_zip_import_memory", "Import/in-memory/etmgeg_269.zip / ZipFloor", ImportKnmiZipInMemory, 3.0},
        };
        for (const TPair& pair : zipped)
            ratioLine(pair, KnmiZipFloor, "zip");
        const TPair ecad[] = {
            {"ecad_check", "ReadStationInputs/ecad-station / ZipFloor", ReadEcadZip, 0.0},
            {"ecad_import_memory", "Import/in-memory/ecad-station / ZipFloor", ImportEcadInMemory, 3.0},
        };
        for (const TPair& pair : ecad)
            ratioLine(pair, EcadZipFloor, "zip");
        const TPair meteoFrance[] = {
            {"meteofrance_check", "ReadStationInputs/meteofrance-department / GzipFloor", ReadMeteoFrance, 0.0},
            {"meteofrance_import_memory", "Import/in-memory/meteofrance-department / GzipFloor",
             ImportMeteoFranceInMemory, 3.0},
        };
        for (const TPair& pair : meteoFrance)
            ratioLine(pair, MeteoFranceFloor, "gzip");
    }
    if (peak)
        results += PeakMemory(argv[0]);
    std::cout << "RESULT" << results << std::endl;
    fs::remove_all(gFresh);
    if (ownFolder)
        fs::remove_all(gOut);
    return 0;
}
