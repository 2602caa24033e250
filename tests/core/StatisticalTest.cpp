/*
 * Exercises statistical forecast models fitted on synthetic daily weather: which days a fit and a
 * prediction may read, how models survive saving and loading, and how one fit per year and a disk
 * cache reuse them. Most tests share one constant archive, alter a copy of its days, and compare
 * forecasts through ForecastBytes, so two routes to a forecast must agree exactly. Days are
 * addressed in two ways that must not be mixed: Fit takes the day number of the last day it may
 * learn from, while Predict takes an index into the archive.
 */
#include "forecast/Statistical.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <numeric>

#include <gtest/gtest.h>

#include "bilan/ArchiveBilan.h"
#include "bilan/StatisticalMethod.h"
#include "data/CodeTables.h"
#include "data/Errors.h"
#include "forecast/StatisticalCache.h"
#include "support/ForecastBytes.h"
#include "support/MadeUpDays.h"
#include "support/TempDir.h"

namespace {

// Two years and a little, small enough to fit in a moment.
const TDayArchive& Archive() {
    // Built on the first call and shared from then on. It is const, so a test that needs other
    // weather copies Days() and builds its own archive. It holds 365 + 365 + 90 = 820 days, at
    // indices 0 to 819.
    static const TDayArchive archive(MadeUpDays({2001, 1, 1}, {2003, 3, 31}));
    return archive;
}

TEST(StatisticalTest, NothingAfterTheEveningIsRead) {
    const TDayArchive& archive = Archive();
    const std::int32_t evening = archive.IndexOf(TCalendarDate{2002, 12, 30});
    // The same day in both forms: the index goes to Predict and to iterator arithmetic, the day
    // number to Fit.
    const std::int32_t eveningNumber = archive.DayNumberAt(evening);
    // The same days up to the evening, others after it.
    std::vector<TArchiveDay> days = archive.Days();
    const std::vector<TArchiveDay> later = MadeUpDays({2002, 12, 31}, {2003, 3, 31}, 11);
    // The copy overwrites in place and never grows the vector, so the new days must fit the tail
    // exactly: the evening is index 728, and 91 days fill 729 to 819.
    std::copy(later.begin(), later.end(), days.begin() + evening + 1);
    const TDayArchive changed(std::move(days));

    // Both fits stop at the evening, so the two archives differ only in days that neither the fit
    // nor the prediction may use.
    const TAnalogueForecast forecast = TStatisticalModels::Fit(archive, eveningNumber).Predict(archive, evening);
    EXPECT_EQ(ForecastBytes(TStatisticalModels::Fit(changed, eveningNumber).Predict(changed, evening)),
              ForecastBytes(forecast));
    // The later days, were they read, would change the forecast.
    const std::int32_t end = archive.DayNumberAt(archive.Size() - 1);
    // The control for the check above: same evening, but fitted to the archive's last day. Without
    // it, the equality would also hold if the replaced days happened to make no difference.
    EXPECT_NE(ForecastBytes(TStatisticalModels::Fit(changed, end).Predict(changed, evening)),
              ForecastBytes(TStatisticalModels::Fit(archive, end).Predict(archive, evening)));
}

TEST(StatisticalTest, TheSameArchiveGivesTheSameModelsAndForecasts) {
    const TDayArchive& archive = Archive();
    const std::int32_t end = archive.DayNumberAt(archive.Size() - 1);
    const TStatisticalModels first = TStatisticalModels::Fit(archive, end);
    const std::string saved = first.Save();
    // Two separate fits must save to identical bytes, so a fit may not depend on anything that
    // varies between runs, such as an unseeded random draw.
    EXPECT_EQ(TStatisticalModels::Fit(archive, end).Save(), saved);

    // The models read back forecast exactly as the fitted ones.
    const std::optional<TStatisticalModels> loaded = TStatisticalModels::Load(saved);
    // An assertion that ends the test, since the optional is dereferenced just below.
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->Save(), saved);
    // The edges matter here: index 0 has no day before it, and the last index has no following day
    // in the archive.
    const std::vector<std::int32_t> evenings{0, 100, archive.Size() - 1};
    const auto fitted = first.Predict(archive, evenings);
    const auto read = loaded->Predict(archive, evenings);
    for (std::size_t i = 0; i < evenings.size(); ++i)
        EXPECT_EQ(ForecastBytes(read[i]), ForecastBytes(fitted[i]));
    // Bytes that are not models are refused, whole or cut short.
    EXPECT_FALSE(TStatisticalModels::Load("models"));
    // Only the last byte is missing, the hardest cut to notice: everything before it still reads
    // as valid models.
    EXPECT_FALSE(TStatisticalModels::Load(std::string_view(saved).substr(0, saved.size() - 1)));
}

TEST(StatisticalTest, ForecastsAreProbabilitiesAndIntervals) {
    const TDayArchive& archive = Archive();
    const TStatisticalModels models = TStatisticalModels::Fit(archive, archive.DayNumberAt(archive.Size() - 1));
    // A pair is a day and the one after it, so 820 days give 819 pairs.
    EXPECT_EQ(models.PairCount(), static_cast<std::size_t>(archive.Size() - 1));
    // Evenings 0, 1 and 2 have almost no past to draw on; the promises below must hold for them as
    // well.
    for (const TAnalogueForecast& forecast : models.Predict(archive, {0, 1, 2, 400, 800})) {
        // The classes are summed as doubles, and the tolerance absorbs the rounding of the stored
        // probabilities.
        EXPECT_NEAR(std::accumulate(forecast.Direction.begin(), forecast.Direction.end(), 0.0), 1.0, 1e-6);
        EXPECT_NEAR(std::accumulate(forecast.Sky.begin(), forecast.Sky.end(), 0.0), 1.0, 1e-6);
        EXPECT_NEAR(std::accumulate(forecast.Speed.begin(), forecast.Speed.end(), 0.0), 1.0, 1e-6);
        // Both bounds are strict: a forecast never claims rain to be impossible or certain.
        EXPECT_GT(forecast.RainProbability, 0.0);
        EXPECT_LT(forecast.RainProbability, 1.0);
        // Each temperature is checked on one side only: the lower bound for the minimum, the upper
        // bound for the maximum.
        EXPECT_LT(forecast.TempMin.Low, forecast.TempMin.Value);
        EXPECT_GT(forecast.TempMax.High, forecast.TempMax.Value);
        // DirectionCode indexes Direction directly, with no shift by one, and must name a sector
        // that has some probability.
        EXPECT_GT(forecast.Direction[static_cast<std::size_t>(forecast.DirectionCode)], 0.0);
    }
}

TEST(StatisticalTest, TooFewPairsGiveTheEveningsWeather) {
    const TDayArchive& archive = Archive();
    // Index 30 is 31 January 2001, so the fit sees 31 days, which make 30 pairs.
    const std::int32_t evening = 30;
    const TStatisticalModels models = TStatisticalModels::Fit(archive, archive.DayNumberAt(evening));
    EXPECT_LT(models.PairCount(), TStatisticalModels::kMinimumPairs);
    // Below kMinimumPairs the models answer with the persistence forecast instead of a learned
    // one.
    EXPECT_EQ(ForecastBytes(models.Predict(archive, evening)), ForecastBytes(PersistenceForecast(archive, evening)));
    // Models with too few pairs must still save and load, and must fall back in the same way
    // afterwards.
    const std::optional<TStatisticalModels> loaded = TStatisticalModels::Load(models.Save());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(ForecastBytes(loaded->Predict(archive, evening)), ForecastBytes(PersistenceForecast(archive, evening)));
}

TEST(StatisticalTest, TheBilanFitsEachYearOnTheYearsBeforeIt) {
    const auto archive = std::make_shared<const TDayArchive>(Archive());
    // 2002's forecasts from a fit on 2001: another 2002 after the evening,
    // or another 2003, changes none of them.
    std::vector<TArchiveDay> days = archive->Days();
    const std::int32_t evening = archive->IndexOf(TCalendarDate{2002, 6, 1});
    const std::vector<TArchiveDay> later = MadeUpDays({2002, 6, 2}, {2003, 3, 31}, 11);
    // The evening is index 516, so the 303 replaced days fill 517 to 819.
    std::copy(later.begin(), later.end(), days.begin() + evening + 1);
    const auto changed = std::make_shared<const TDayArchive>(std::move(days));

    const TStatisticalByYear fits(archive, {2002, 2003});
    const TStatisticalByYear changedFits(changed, {2002});
    // One fit for each year asked for, not one for each evening forecast.
    EXPECT_EQ(fits.FitCount(), 2u);
    // The reference is fitted by hand up to the last day of 2001, the eve of the year being
    // forecast.
    const TAnalogueForecast expected =
        TStatisticalModels::Fit(*archive, DayNumber({2001, 12, 31})).Predict(*archive, evening);
    EXPECT_EQ(ForecastBytes(fits.Forecast(evening)), ForecastBytes(expected));
    // This archive differs from 2 June 2002 on, yet gives the same forecast: the fit for 2002
    // stops before any changed day.
    EXPECT_EQ(ForecastBytes(changedFits.Forecast(evening)), ForecastBytes(expected));
    // 2003 is forecast from 2001 and 2002 both.
    const std::int32_t march = archive->IndexOf(TCalendarDate{2003, 3, 1});
    EXPECT_EQ(ForecastBytes(fits.Forecast(march)),
              ForecastBytes(TStatisticalModels::Fit(*archive, DayNumber({2002, 12, 31})).Predict(*archive, march)));
    // A year not fitted for has no forecast.
    EXPECT_THROW(changedFits.Forecast(march), TProgramError);
}

TEST(StatisticalTest, TheFitsGiveTheSameForecastsOnAnyThreadCountAndReportEachYear) {
    const auto archive = std::make_shared<const TDayArchive>(Archive());
    std::vector<std::size_t> reported;
    // The watch holds a cancel flag, a progress callback and a thread count. The callback appends
    // to a plain vector without a lock, which is sound because this run has one thread; the run on
    // three threads is given no callback.
    const TStatisticalByYear alone(archive, {2001, 2002, 2003},
                                   {nullptr,
                                    [&](std::size_t done, std::size_t total) {
                                        EXPECT_EQ(total, 3u);
                                        reported.push_back(done);
                                    },
                                    1});
    EXPECT_EQ(reported, (std::vector<std::size_t>{1, 2, 3}));
    const TStatisticalByYear sideBySide(archive, {2001, 2002, 2003}, {nullptr, {}, 3});
    // Steps of 37 reach 23 evenings, from 0 to 814, and touch all three years: 333 is the last in
    // 2001, 370 the first in 2002 and 740 the first in 2003.
    for (std::int32_t evening = 0; evening < archive->Size(); evening += 37)
        EXPECT_EQ(ForecastBytes(alone.Forecast(evening)), ForecastBytes(sideBySide.Forecast(evening)));
}

TEST(StatisticalTest, ACancelStopsTheFitsWithACancellation) {
    const auto archive = std::make_shared<const TDayArchive>(Archive());
    // Already set when the fit starts. The same flag surfaces as TFitCancelled from a single fit
    // and as TBilanCancelled from the fits by year.
    std::atomic<bool> cancel{true};
    std::size_t reported = 0;
    // Set before: nothing is fitted.
    EXPECT_THROW(TStatisticalModels::Fit(*archive, archive->DayNumberAt(archive->Size() - 1), &cancel), TFitCancelled);
    TFitWatch watch{&cancel, [&](std::size_t done, std::size_t) { reported = done; }, 1};
    EXPECT_THROW(TStatisticalByYear(archive, {2002, 2003}, watch), TBilanCancelled);
    EXPECT_EQ(reported, 0u);
    // Set while fitting, once the first year is done: the next is never fitted.
    cancel = false;
    // The callback itself raises the flag. With one thread the second year cannot have started by
    // then, so the final count is exactly 1.
    watch.Progress = [&](std::size_t done, std::size_t) {
        reported = done;
        cancel = true;
    };
    EXPECT_THROW(TStatisticalByYear(archive, {2002, 2003}, watch), TBilanCancelled);
    EXPECT_EQ(reported, 1u);
}

TEST(StatisticalTest, ABilanCancelledInItsFitsGivesNoTable) {
    // Three years of the shipped sample months (synthetic).
    TTempDir folder;
    // The same sample files are copied under each year's name, so the three years hold the same
    // records.
    for (const char* year : {"2023", "2024", "2025"}) {
        std::filesystem::create_directories(folder.Path() / year);
        for (const TMonthRow& row : TMonthNames::Rows)
            std::filesystem::copy_file(std::filesystem::path(PREVISIONS_SOURCE_DIR) / "samples" /
                                           std::string(row.FileName),
                                       folder.Path() / year / std::string(row.FileName));
    }
    const TMonthArchive months = LoadMonthArchive({folder.Path()});
    std::atomic<bool> cancel{false};
    std::size_t replayed = 0;
    TBilanSettings settings;
    settings.Cancel = &cancel;
    // Cancels at the first report from the fits. The replay has its own callback, so a zero count
    // shows that the cancellation was acted on before any evening was replayed.
    settings.FitProgress = [&](std::size_t, std::size_t) { cancel = true; };
    settings.Progress = [&](std::size_t, std::size_t) { ++replayed; };
    EXPECT_THROW(BilanOfArchive(months, {folder.Path()}, settings), TBilanCancelled);
    EXPECT_EQ(replayed, 0u);
    // Not cancelled, the same settings give the whole table.
    settings.FitProgress = {};
    // The settings still point at this flag, so it must be lowered; the fit callback had to go
    // first, or it would raise the flag again.
    cancel = false;
    const TArchiveBilan bilan = BilanOfArchive(months, {folder.Path()}, settings);
    EXPECT_EQ(bilan.Scores.MethodNames.size(), StandardMethods().size() + 3);
    EXPECT_GT(replayed, 0u);
}

} // namespace

namespace {

TEST(StatisticalCacheTest, KeptModelsServeUntilADayTheyReadChanges) {
    TTempDir folder;
    const TDayArchive& archive = Archive();
    const std::int32_t evening = archive.IndexOf(TCalendarDate{2002, 12, 30});
    // The folder is new and holds no cache, so the first call has to fit.
    const TCachedForecast fitted = StatisticalForecastFor(folder.Path(), archive, evening);
    EXPECT_FALSE(fitted.FromCache);
    const TStatisticalModels models = TStatisticalModels::Fit(archive, archive.DayNumberAt(evening));
    // The cached route must give what a direct fit up to the same evening gives.
    EXPECT_EQ(ForecastBytes(fitted.Forecast), ForecastBytes(models.Predict(archive, evening)));
    EXPECT_EQ(fitted.Pairs, models.PairCount());
    const TCachedForecast kept = StatisticalForecastFor(folder.Path(), archive, evening);
    EXPECT_TRUE(kept.FromCache);
    EXPECT_EQ(ForecastBytes(kept.Forecast), ForecastBytes(fitted.Forecast));
    EXPECT_EQ(kept.Pairs, fitted.Pairs);
    EXPECT_EQ(kept.Forecast.DirectionCode, fitted.Forecast.DirectionCode);
    // The models are kept too.
    const std::optional<TStatisticalModels> cached = CachedStatisticalModels(folder.Path());
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->Save(), models.Save());

    // A day after the evening is not read: the forecast still serves. A day
    // before it (a month file changed) makes the models fitted again.
    for (const auto& [date, served] :
         {std::pair{TCalendarDate{2003, 1, 5}, true}, {TCalendarDate{2002, 3, 5}, false}}) {
        std::vector<TArchiveDay> days = archive.Days();
        // A change of 0.1 to one temperature is enough: any difference in a day the fit reads must
        // invalidate the cache.
        days[static_cast<std::size_t>(archive.IndexOf(date))].TempMax += 0.1;
        const TDayArchive changed(std::move(days));
        // 5 January 2003 lies after the evening of 30 December 2002, so the cache serves; 5 March
        // 2002 lies before it, so the models are fitted again.
        EXPECT_EQ(StatisticalForecastFor(folder.Path(), changed, evening).FromCache, served);
        StatisticalForecastFor(folder.Path(), archive, evening); // the archive as it was, for the next case
    }
    // Another evening is another fit.
    EXPECT_FALSE(StatisticalForecastFor(folder.Path(), archive, evening - 1).FromCache);
}

TEST(StatisticalCacheTest, AnArchiveWhereNothingCanBeWrittenFitsEachTime) {
    TTempDir folder;
    // .cache taken by a file: nothing can be kept there, even by root.
    folder.Write(".cache", "");
    const TDayArchive& archive = Archive();
    const std::int32_t evening = archive.Size() - 1;
    const TCachedForecast first = StatisticalForecastFor(folder.Path(), archive, evening);
    const TCachedForecast second = StatisticalForecastFor(folder.Path(), archive, evening);
    // A cache that cannot be written costs a second fit but raises no error, and the forecast
    // stays the same.
    EXPECT_FALSE(second.FromCache);
    EXPECT_EQ(ForecastBytes(second.Forecast), ForecastBytes(first.Forecast));
    EXPECT_FALSE(CachedStatisticalModels(folder.Path()));
    // A cache file cut short is fitted over.
    TTempDir other;
    std::filesystem::create_directory(other.Path() / ".cache");
    // The key is the right one and only what follows it is unreadable, so a matching key alone
    // must not be enough to serve the file.
    other.Write(".cache/statistique.bin", StatisticalCacheKey(archive, evening) + "abîmé");
    EXPECT_FALSE(StatisticalForecastFor(other.Path(), archive, evening).FromCache);
    // Served this time, which shows that the fit above replaced the damaged file.
    EXPECT_TRUE(StatisticalForecastFor(other.Path(), archive, evening).FromCache);
}

TEST(StatisticalTest, TheModelsLearnWhatTheArchiveTeaches) {
    // The wind turns one sector each day and it rains after a humid
    // evening: both models of each variable must find it, for their average
    // to come near certainty (one model alone cannot take it past a half).
    std::vector<TArchiveDay> days = MadeUpDays({2001, 1, 1}, {2003, 12, 31});
    // Runs forward from index 1 because each day is derived from the day before, whose direction
    // has already been rewritten.
    for (std::size_t i = 1; i < days.size(); ++i) {
        // Steps through codes 1 to 8 and wraps: 3 becomes 4, and 8 becomes 8 % 8 + 1 = 1.
        days[i].DirCode = days[i - 1].DirCode % 8 + 1;
        days[i].Rain = days[i - 1].Aux2 >= 70 ? 5.0 : 0.0;
    }
    const TDayArchive archive(std::move(days));
    // The fit ends on 30 June and the forecasts start on 1 July, so the 150 evenings tested were
    // not learned from.
    const TStatisticalModels models = TStatisticalModels::Fit(archive, DayNumber({2003, 6, 30}));
    std::vector<std::int32_t> evenings(150);
    std::iota(evenings.begin(), evenings.end(), archive.IndexOf(TCalendarDate{2003, 7, 1}));
    const std::vector<TAnalogueForecast> forecasts = models.Predict(archive, evenings);
    double turned = 0.0, rainAfterHumid = 0.0, rainAfterDry = 0.0, humid = 0.0;
    for (std::size_t i = 0; i < forecasts.size(); ++i) {
        const TArchiveDay& evening = archive[evenings[i]];
        // Adds the probability given to the sector that really comes next, not a count of hits, so
        // the mean below measures confidence as well.
        turned += forecasts[i].Direction[static_cast<std::size_t>(evening.DirCode % 8 + 1)];
        (evening.Aux2 >= 70 ? rainAfterHumid : rainAfterDry) += forecasts[i].RainProbability;
        // Counts the humid evenings as a double, for use as a divisor; the dry ones are the rest
        // of the 150.
        humid += evening.Aux2 >= 70 ? 1.0 : 0.0;
    }
    EXPECT_GT(turned / static_cast<double>(forecasts.size()), 0.75);
    // Needs at least one humid evening: 0 / 0 would give NaN, which fails the comparison.
    EXPECT_GT(rainAfterHumid / humid, 0.75);
    EXPECT_LT(rainAfterDry / (static_cast<double>(forecasts.size()) - humid), 0.25);
}

} // namespace

TEST(StatisticalTest, AHumidityNotMeasuredIsAMissingFeature) {
    // The import writes -1 for a humidity it found not measured: the
    // models read it as missing (NaN), as a missing pressure, not as -1 %.
    std::vector<TArchiveDay> days = MadeUpDays({2001, 1, 1}, {2001, 1, 3});
    // Every day gets a pressure, so that humidity is the one measurement that differs between the
    // evenings compared.
    for (TArchiveDay& day : days)
        day.Pressure = 1013.0;
    days[2].Aux2 = -1;
    const TDayArchive archive(std::move(days));
    const std::vector<float> measured = EveningFeatures(archive, 1);
    const std::vector<float> missing = EveningFeatures(archive, 2);
    std::size_t nan = 0;
    // Counts features missing on the third evening but present on the second. A feature that is
    // NaN on both, for whatever reason, does not count.
    for (std::size_t f = 0; f < kStatisticalFeatures; ++f)
        nan += std::isnan(missing[f]) && !std::isnan(measured[f]) ? 1 : 0;
    // Exactly one: the unmeasured humidity must blank its own feature and no other.
    EXPECT_EQ(nan, 1u);
}
