// The archive window against what it stands in for: opening it on an archive
// until tomorrow's forecast is shown, as a ratio to starting the forecast
// window and running `previsions-cli prevision --archive` once on the same
// archive, in turn in one process (offscreen, wall clock: the forecast is
// made on a thread of its own). With --probe=form, one start of the forecast
// window; with --probe=archive, one start of the archive window on the
// archive --archive=DIR until its forecast and its bilan's digest (computed
// once per archive) are shown, --probe=forecast until its forecast alone is;
// each prints its peak memory at the end, and
// bench/run-archive compares the two. With --probe=cancel or close, the
// bilan of every year of --archive=DIR started in the archive window,
// stopped by its "Annuler" (or by closing the window) a second after its
// first fit: how long the stop takes.
//
//   archive-bench [--pair_rounds=N] [--years=N]
//   archive-bench --make-archive=DIR --years=N
//   archive-bench --probe=form|archive|forecast|cancel|close --archive=DIR

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include <QApplication>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QPushButton>

#include "PairedRounds.h"
#include "app/Cli.h"
#include "data/CodeTables.h"
#include "forecast/LargeBlocks.h"
#include "ui/ArchiveWindow.h"
#include "ui/functionsfinal.h"

namespace fs = std::filesystem;

namespace {

std::string Comma() {
    return ",";
}

// N year folders of the shipped sample year, the years the bilan
// benchmarks run on when the shared data are not there.
void MakeArchive(const fs::path& folder, int years) {
    for (int year = 2025 - years + 1; year <= 2025; ++year) {
        const fs::path yearFolder = folder / std::to_string(year);
        fs::create_directories(yearFolder);
        for (const TMonthRow& row : TMonthNames::Rows)
            fs::copy_file(fs::path(PREVISIONS_SOURCE_DIR) / "samples" / std::string(row.FileName),
                          yearFolder / std::string(row.FileName), fs::copy_options::overwrite_existing);
    }
}

void WaitFor(const std::function<bool()>& done) {
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void OpenArchiveWindow(const fs::path& folder, bool untilDigest) {
    TArchiveWindow window(QString::fromStdString(folder.string()), &Comma);
    window.show();
    WaitFor([&] { return window.IsForecastShown() && (!untilDigest || window.IsDigestReady()); });
    // The forecast's paint, which the event loop does next.
    QCoreApplication::processEvents();
}

// Milliseconds from the user's stop to the bilan's end (the window gone,
// when closed), the stop given a second after the first fit is done; the
// digest, when not in the cache, is being computed beside it, as it is
// when a user runs a bilan at once.
double StopMilliseconds(const fs::path& folder, bool close) {
    auto window = std::make_unique<TArchiveWindow>(QString::fromStdString(folder.string()), &Comma);
    window->show();
    WaitFor([&] { return window->IsForecastShown(); });
    window->RunBilan(1, 9999);
    const auto* bar = window->findChild<QProgressBar*>("ProgressionBilan");
    WaitFor([&] { return bar->maximum() > 0 && bar->value() > 0; });
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    clock.restart();
    if (close) {
        window.reset();
    } else {
        window->findChild<QPushButton*>("AnnulerBilan")->click();
        WaitFor([&] { return !window->IsBilanRunning(); });
    }
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

void StartForm() {
    TForm1 form(&Comma);
    form.show();
    // Its first paint.
    QCoreApplication::processEvents();
}

void StartFormAndForecast(const fs::path& folder) {
    StartForm();
    std::ostringstream out, err;
    RunCli({"prevision", "--archive", folder.string()}, out, err);
}

long PeakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

std::string Option(int argc, char** argv, const std::string& name, const std::string& byDefault) {
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]).rfind(name + "=", 0) == 0)
            return argv[i] + name.size() + 1;
    return byDefault;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = TakePairRounds(argc, argv, 21);
    const int years = std::atoi(Option(argc, argv, "--years", "25").c_str());
    if (const std::string made = Option(argc, argv, "--make-archive", ""); !made.empty()) {
        MakeArchive(made, years);
        return 0;
    }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    if (const std::string probe = Option(argc, argv, "--probe", ""); !probe.empty()) {
        const fs::path folder = Option(argc, argv, "--archive", "");
        if (probe == "cancel" || probe == "close") {
            std::printf("RESULT probe=%s stop_ms=%.0f\n", probe.c_str(), StopMilliseconds(folder, probe == "close"));
            return 0;
        }
        if (probe == "archive" || probe == "forecast") {
            ReturnLargeBlocksOnFree(); // as previsions-archive does
            OpenArchiveWindow(folder, probe == "archive");
        } else
            StartForm();
        std::printf("RESULT probe=%s peak_rss_kb=%ld\n", probe.c_str(), PeakKilobytes());
        return 0;
    }

    std::random_device entropy;
    const fs::path folder = fs::temp_directory_path() / ("previsions-archive-bench-" + std::to_string(entropy()));
    MakeArchive(folder, years);
    // Files written more than two seconds before, as a user's are: the
    // window keeps nothing for files a file system's clock may not yet tell
    // from their next version.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    // The digest is computed once per archive and then read from its cache,
    // the forecast the window opens on kept there too: the window is timed
    // as a user opens it on most days.
    OpenArchiveWindow(folder, true);
    const TPairedRatio ratio = PairedRatio(
        rounds, [&] { OpenArchiveWindow(folder, false); }, [&] { StartFormAndForecast(folder); }, [] {}, WallSeconds);
    std::printf("archive window to tomorrow's forecast, %d years: %.2f ms; forecast window + prevision --archive: "
                "%.2f ms\n",
                years, ratio.FirstMilliseconds, ratio.SecondMilliseconds);
    std::printf("RESULT ratio=%.3f low_quartile=%.3f high_quartile=%.3f rounds=%d (target <= 1.5)\n", ratio.Median,
                ratio.LowQuartile, ratio.HighQuartile, rounds);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return 0;
}
