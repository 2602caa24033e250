/*
 * Scores forecasting methods on the months of an archive and gathers what the caller reports:
 * span, scores and months left out. The months within the year bounds are chosen first, then the
 * list of methods is built, and Verify replays the months with them. Methods that search the whole
 * archive join the list only when its years are known. The first method may be wrapped to count
 * evenings and to stop the run. Months passed to Verify keep their index in the archive, which is
 * how a replay failure finds its file again.
 */
#include "bilan/ArchiveBilan.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <tuple>
#include <utility>

#include "bilan/AnaloguesMethod.h"
#include "bilan/StatisticalMethod.h"
#include "forecast/AnalogueArchive.h"

namespace {

// The first method as it was, counting the evenings for the progress and
// stopping the replay when asked: every method forecasts each evening once,
// so the first one's calls are the evenings.
class TWatchedMethod final : public TVerificationMethod {
public:
    // Settings is kept by reference, so it must outlive this object.
    TWatchedMethod(std::unique_ptr<const TVerificationMethod> inner, const TBilanSettings& settings, std::size_t total)
        : Inner(std::move(inner)), Settings(settings), Total(total) {}

    // These answers are passed on unchanged, so the wrapped method is listed and scored as itself.
    std::string_view Name() const override { return Inner->Name(); }
    std::string_view Label() const override { return Inner->Label(); }
    bool IsReference() const override { return Inner->IsReference(); }
    bool GivesProbabilities(TVariable variable) const override { return Inner->GivesProbabilities(variable); }
    bool StatesProbabilities() const override { return Inner->StatesProbabilities(); }
    // The cancel flag is read before the inner forecast, and progress is told only after it, so an
    // evening that throws is not counted.
    TMethodForecast Forecast(TEvening& evening) const override {
        if (Settings.Cancel && Settings.Cancel->load(std::memory_order_relaxed))
            throw TBilanCancelled();
        TMethodForecast forecast = Inner->Forecast(evening);
        // fetch_add returns the count before this call: the third evening gets 2 and reports 3.
        const std::size_t done = Done.fetch_add(1, std::memory_order_relaxed) + 1;
        if (Settings.Progress)
            Settings.Progress(std::min(done, Total), Total);
        return forecast;
    }

private:
    std::unique_ptr<const TVerificationMethod> Inner;
    const TBilanSettings& Settings;
    std::size_t Total;
    // Mutable because Forecast is const, atomic so that calls from several threads would each get
    // their own count.
    mutable std::atomic<std::size_t> Done = 0;
};

// Load failures and replay failures together, in the order of the files.
std::vector<TBilanLeftOut> LeftOut(const TMonthArchive& archive, const TScoreTable& scores) {
    std::vector<std::tuple<std::size_t, std::int32_t, TBilanLeftOut>> all;
    for (const TArchiveFailure& failure : archive.Failures)
        all.emplace_back(failure.YearIndex, failure.Month, TBilanLeftOut{failure.File.string(), failure.Error});
    for (const TLeftOutMonth& left : scores.LeftOut) {
        // Source indexes archive.Months, not the scored months: if the bounds skip the first 12,
        // the first one scored has 12.
        const TArchiveMonth& month = archive.Months.at(left.Source);
        all.emplace_back(month.YearIndex, month.Month, TBilanLeftOut{month.File.string(), left.Error});
    }
    // Only year and month are compared; being stable, the sort keeps a load failure before a
    // replay failure of the same month.
    std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) {
        return std::tie(std::get<0>(a), std::get<1>(a)) < std::tie(std::get<0>(b), std::get<1>(b));
    });
    std::vector<TBilanLeftOut> leftOut;
    for (auto& entry : all)
        leftOut.push_back(std::move(std::get<2>(entry)));
    return leftOut;
}

} // namespace

// Months compare by year first, so 2026-12 comes before 2027-01. An empty list gives two empty
// values.
std::pair<std::optional<TYearMonth>, std::optional<TYearMonth>> MonthSpan(const std::vector<TYearMonth>& months) {
    const auto before = [](const TYearMonth& a, const TYearMonth& b) {
        return std::tie(a.Year, a.Month) < std::tie(b.Year, b.Month);
    };
    const auto [first, last] = std::minmax_element(months.begin(), months.end(), before);
    if (first == months.end())
        return {};
    return {*first, *last};
}

// At least one folder must not hold month files directly, and every year must be known and within
// 1 to 9999. An empty folder list gives false.
bool IsArchiveOfYears(const std::vector<std::filesystem::path>& folders, const TMonthArchive& archive) {
    return std::any_of(folders.begin(), folders.end(),
                       [](const std::filesystem::path& folder) { return !HoldsMonthFiles(folder); }) &&
           std::all_of(archive.Years.begin(), archive.Years.end(),
                       [](const TArchiveYear& year) { return year.Year && *year.Year >= 1 && *year.Year <= 9999; });
}

TArchiveBilan BilanOfArchive(const TMonthArchive& archive, const std::vector<std::filesystem::path>& folders,
                             const TBilanSettings& settings) {
    std::vector<TVerificationMonth> months;
    // The years the scored months belong to; with bounds, the others are
    // only history.
    std::set<std::size_t> scoredYears;
    std::vector<TYearMonth> scoredDates;
    std::size_t evenings = 0;
    for (std::size_t index = 0; index < archive.Months.size(); ++index) {
        const TArchiveMonth& month = archive.Months[index];
        const std::optional<std::int32_t> year = archive.YearOf(month).Year;
        // Both bounds are included: 2020 to 2022 keeps three years. With bounds, a month of
        // unknown year is skipped.
        if (settings.SomeYears && (!year || *year < settings.FirstYear || *year > settings.LastYear))
            continue;
        // The table is pointed to, not copied, so the archive must stay in place until Verify
        // returns.
        months.push_back({&month.Table, month.RecordCount, month.Month, year, index});
        scoredYears.insert(month.YearIndex);
        if (year)
            scoredDates.push_back({*year, month.Month});
        // A month's last record has no next day in it to score: 31 records give 30 evenings. The
        // max keeps an empty month at 0, where -1 would become a huge unsigned number.
        evenings += static_cast<std::size_t>(std::max(month.RecordCount - 1, 0));
    }
    TMethodList methods = StandardMethods();
    TArchiveBilan bilan;
    bilan.MonthsScored = months.size();
    bilan.ScoredDates = std::move(scoredDates);
    bilan.Years = scoredYears.size();
    // The span is set only when every scored month has a year; one undated month leaves it unset.
    if (bilan.ScoredDates.size() == bilan.MonthsScored)
        std::tie(bilan.First, bilan.Last) = MonthSpan(bilan.ScoredDates);
    // Without bounds, an archive with no months goes on, so that its load failures still reach
    // LeftOut.
    if (months.empty() && settings.SomeYears)
        return bilan; // nothing to score: the caller says why
    // The analogues search every year of the archive, also those the bilan
    // does not score.
    if (IsArchiveOfYears(folders, archive)) {
        // Days given by the caller are used as they are; the complements are joined only to days
        // built here.
        const auto days = settings.Days ? settings.Days
                                        : std::make_shared<const TDayArchive>(
                                              WithComplements(AnalogueArchiveOf(archive).Days, settings.Complements));
        methods.push_back(AnaloguesMethod(days));
        // The learned method is fitted once for each year scored, on the
        // years before it.
        if (settings.LearnedMethods) {
            std::vector<std::int32_t> years;
            for (const TVerificationMonth& month : months)
                if (month.Year)
                    years.push_back(*month.Year);
            const TFitWatch watch{settings.Cancel, settings.FitProgress, settings.FitThreads};
            // Both methods below share these fits, so the models are not held twice.
            const auto fits = std::make_shared<const TStatisticalByYear>(days, years, watch);
            methods.push_back(StatisticalMethod(fits));
            methods.push_back(DefaultMethod(fits));
        }
    }
    // Only one method is wrapped, otherwise each evening would be counted once per method.
    if (settings.Progress || settings.Cancel)
        methods.front() = std::make_unique<const TWatchedMethod>(std::move(methods.front()), settings, evenings);
    bilan.Scores = Verify(months, methods, settings.Options);
    bilan.LeftOut = LeftOut(archive, bilan.Scores);
    return bilan;
}
