// What `previsions-cli update` costs on a gap of a year, held against what a
// user would do by hand to the same end: fetch the same bytes from the same
// service with curl, then import a daily file of those days. The service is
// a stand-in on 127.0.0.1 serving KNMI's real answers for Schiphol
// (../shared/data/knmi-service); the archive holds 2021 to 2023, so the
// update asks from 1 December 2023 and brings December (already whole) and
// the 366 days of 2024. Both sides start from a fresh copy of the same
// archive each round and write the same months, flushed to the disk; paired
// rounds on the wall clock, since the disk's and the network's waits are
// what a user sees.
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "PairedRounds.h"
#include "archive/ProviderUpdate.h"
#include "import/Import.h"
#include "support/KnmiServiceFixture.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string Yesterday() {
    std::time_t now = std::time(nullptr) - 86400;
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[48];
    std::snprintf(text, sizeof text, "%04d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    return text;
}

// curl, as a user runs it: the answer into a file.
void Curl(const std::string& url, const std::string& form, const std::string& out) {
    std::vector<std::string> arguments{"curl", "--silent", "--show-error", "--fail", "--output",
                                       out,    "--data",   form,           url};
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (::posix_spawnp(&child, "curl", nullptr, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("curl does not start");
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("curl failed");
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = TakePairRounds(argc, argv, 21);
    if (!fs::exists(kKnmiServiceData)) {
        std::cerr << "update-bench: " << kKnmiServiceData << " is missing (the shared KNMI data): nothing to measure\n";
        return 1;
    }
    for (const char* proxy : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
        ::unsetenv(proxy);
    const TServiceDays days = LoadServiceDays();
    const fs::path work = fs::temp_directory_path() / ("update-bench-" + std::to_string(::getpid()));
    fs::create_directories(work);
    const fs::path early = work / "etmgeg_240.txt";
    { std::ofstream(early, std::ios::binary) << DailyFileText(days, "2021-01-01", "2023-12-31"); }
    const fs::path base = work / "base";
    ImportStationRecords({early.string()}, base.string(), {});
    // The daily file a user would import: the days the update brings.
    const fs::path gap = work / "gap" / "etmgeg_240.txt";
    fs::create_directories(gap.parent_path());
    { std::ofstream(gap, std::ios::binary) << DailyFileText(days, "2023-12-01", "2024-12-31"); }

    THttpStandIn service([&](const THttpExchange& exchange) { return ServiceReply(days, exchange); });
    ::setenv(kKnmiUrlVariable, service.Url().c_str(), 1);
    const std::string form =
        "start=20231201&end=" + Yesterday() + "&stns=240&vars=" + std::string(kKnmiServiceColumns) + "&fmt=json";
    const fs::path updated = work / "updated";
    const fs::path byHand = work / "by-hand";
    const fs::path answer = work / "answer.json";
    std::size_t fetched = 0;

    const TPairedRatio ratio = PairedRatio(
        rounds,
        [&] {
            const TUpdateResult result = UpdateFromProvider(updated.string());
            fetched = result.DaysFetched;
            if (result.Outcome != TUpdateOutcome::Imported)
                throw std::runtime_error("the update imported nothing");
        },
        [&] {
            Curl(service.Url(), form, answer.string());
            ImportStationRecords({gap.string()}, byHand.string(), {});
        },
        [&] {
            for (const fs::path& copy : {updated, byHand}) {
                fs::remove_all(copy);
                fs::copy(base, copy, fs::copy_options::recursive);
            }
        },
        WallSeconds);
    // The import alone, without curl's start and fetch: what the update's
    // HTTP, its JSON and the daily file it hands the import cost over it.
    const TPairedRatio overImport = PairedRatio(
        rounds, [&] { UpdateFromProvider(updated.string()); },
        [&] { ImportStationRecords({gap.string()}, byHand.string(), {}); },
        [&] {
            for (const fs::path& copy : {updated, byHand}) {
                fs::remove_all(copy);
                fs::copy(base, copy, fs::copy_options::recursive);
            }
        },
        WallSeconds);
    const std::uintmax_t bytes = fs::file_size(answer);
    fs::remove_all(work);
    std::printf("update of a one-year gap (%zu days, %ju bytes of JSON) against curl + import of the same days:\n",
                fetched, bytes);
    std::printf("  update %.1f ms, curl + import %.1f ms; ratio median %.3f (quartiles %.3f to %.3f), %d rounds\n",
                ratio.FirstMilliseconds, ratio.SecondMilliseconds, ratio.Median, ratio.LowQuartile, ratio.HighQuartile,
                rounds);
    std::printf("  against the import of the same days alone: update %.1f ms, import %.1f ms; ratio median %.3f "
                "(quartiles %.3f to %.3f)\n",
                overImport.FirstMilliseconds, overImport.SecondMilliseconds, overImport.Median, overImport.LowQuartile,
                overImport.HighQuartile);
    std::printf("RESULT update_ratio=%.3f update_ms=%.1f floor_ms=%.1f over_import=%.3f\n", ratio.Median,
                ratio.FirstMilliseconds, ratio.SecondMilliseconds, overImport.Median);
    return 0;
}
