// The forecast from an evening the user states against prevision --archive
// from the record's last evening, both by default (analogues and learned
// method) with the learned models in the archive's cache, each from loading
// the archive to the forecast, on the same 24 years: held to at most 1.2
// times, both when the evening's learned forecast is kept from an earlier
// ask and when it is not (the models loaded from the cache). Paired rounds
// on the wall clock, since both read the archive's files and the cache.
// Then, for what it is, keeping the evening in soirs.csv (the staged write,
// flushed to the disk).
//
//   stated-evening-bench [--pair_rounds=N]
#include <cstdio>
#include <filesystem>

#include "PairedRounds.h"
#include "YearsFolder.h"
#include "archive/StatedEvenings.h"
#include "data/ArchiveStation.h"
#include "data/Complements.h"
#include "forecast/AnalogueArchive.h"

namespace {

namespace fs = std::filesystem;

TDayArchive LoadDays(const fs::path& folder) {
    return WithComplements(AnalogueArchiveOf(LoadMonthArchive({folder})).Days, ReadComplements(folder));
}

double Plain(const fs::path& folder) {
    const TDayArchive days = LoadDays(folder);
    return ForecastOfArchive(folder, days, days.Size() - 1, TForecastMethod::Default).Forecast.TempMin.Value;
}

double Stated(const fs::path& folder, const TStatedEvening& evening) {
    const TDayArchive days = LoadDays(folder);
    const std::vector<TStatedEvening> earlier = ReadStatedEvenings(folder);
    return ForecastOfStatedEvening(folder, days, earlier, evening, TForecastMethod::Default)
        .Made.Forecast.TempMin.Value;
}

void Print(const char* what, const TPairedRatio& ratio, int rounds, const char* target) {
    std::printf("%s: %.2f ms against %.2f ms\n", what, ratio.FirstMilliseconds, ratio.SecondMilliseconds);
    std::printf("RESULT %s ratio=%.3f low_quartile=%.3f high_quartile=%.3f rounds=%d%s\n", what, ratio.Median,
                ratio.LowQuartile, ratio.HighQuartile, rounds, target);
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = TakePairRounds(argc, argv, 21);
    const fs::path folder = Years().Path;
    std::printf("archive: %s\n", Years().Source.c_str());
    const TDayArchive days = LoadDays(folder);
    TStatedEvening evening;
    evening.Date = DateOfDayNumber(days.DayNumberAt(days.Size() - 1) + 1);
    evening.Direction = 1;
    evening.Speed = 2;
    evening.Sky = 3;
    evening.TempMin = 3.5;
    evening.TempMax = 8.0;
    evening.Rain = 0.4;
    evening.Pressure = 1012.5;
    KeepStatedEvening(folder, evening);
    // The models fitted once and kept, as the first forecast of the archive
    // does; then the stated evening's own forecast once.
    Plain(folder);
    Stated(folder, evening);

    Print("stated_cached",
          PairedRatio(
              rounds, [&] { return Stated(folder, evening); }, [&] { return Plain(folder); }, [] {}, WallSeconds),
          rounds, " (target <= 1.2)");
    const fs::path statedCache = folder / kArchiveCacheFolder / "soir.bin";
    Print("stated_first",
          PairedRatio(
              rounds, [&] { return Stated(folder, evening); }, [&] { return Plain(folder); },
              [&] { fs::remove(statedCache); }, WallSeconds),
          rounds, " (the models loaded; target <= 1.2)");
    Print("keep",
          PairedRatio(
              rounds, [&] { return KeepStatedEvening(folder, evening).Replaced; }, [&] { return Plain(folder); }, [] {},
              WallSeconds),
          rounds, " (soirs.csv written and flushed; no target)");
    return 0;
}
