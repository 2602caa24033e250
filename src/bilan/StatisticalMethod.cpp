/*
 * Fits one set of statistical models for each scored year, several years at once, and wraps the
 * resulting forecasts as two methods the verification can score. The constructor of
 * TStatisticalByYear does the whole fitting and joins its threads before it returns, so afterwards
 * the object is only read and both methods can share it. Each method turns the evening into an
 * archive index, looks the stored forecast up by it and adds the monthly reference probabilities.
 * The second method also computes an analogue forecast on demand and combines the two.
 */
#include "bilan/StatisticalMethod.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "bilan/ArchiveBilan.h"
#include "data/Errors.h"

TStatisticalByYear::TStatisticalByYear(std::shared_ptr<const TDayArchive> archive, std::vector<std::int32_t> years,
                                       const TFitWatch& watch)
    : Archive_(std::move(archive)) {
    const TDayArchive& days = *Archive_;
    // One job per distinct year: 1990, 1988, 1990 becomes 1988, 1990. A repeated year would let
    // two threads write the same entries of Forecasts.
    std::sort(years.begin(), years.end());
    years.erase(std::unique(years.begin(), years.end()), years.end());
    // Sized before the threads start, so they only assign to distinct elements and the vector does
    // not move under them. An entry stays null when its year is not fitted.
    Forecasts.resize(static_cast<std::size_t>(days.Size()));
    Fits = years.size();

    // Each year is fitted and forecast by whichever thread takes it; every
    // year writes its own evenings alone. A cancel leaves the years not yet
    // taken untouched and stops those in their fit.
    const auto cancelled = [&] { return watch.Cancel && watch.Cancel->load(std::memory_order_relaxed); };
    // The atomic increment gives each job number to one thread alone, so the years need no lock.
    std::atomic<std::size_t> next{0};
    std::mutex progress;
    std::size_t done = 0;
    // One slot a job, written without a lock. Reading them in order later rethrows the error of
    // the earliest failed year, whichever thread failed first.
    std::vector<std::exception_ptr> errors(years.size());
    const auto work = [&] {
        for (std::size_t job = next++; job < years.size() && !cancelled(); job = next++) {
            try {
                const std::int32_t year = years[job];
                std::vector<std::int32_t> evenings;
                for (std::int32_t index = 0; index < days.Size(); ++index)
                    if (days[index].Date.Year == year)
                        evenings.push_back(index);
                if (!evenings.empty()) {
                    // The last day the fit may use is the one before 1 January: for 1990 it is 31
                    // December 1989.
                    const TStatisticalModels models =
                        TStatisticalModels::Fit(days, DayNumber(TCalendarDate{year, 1, 1}) - 1, watch.Cancel);
                    std::vector<TAnalogueForecast> forecasts = models.Predict(days, evenings);
                    for (std::size_t i = 0; i < evenings.size(); ++i)
                        Forecasts[static_cast<std::size_t>(evenings[i])] =
                            std::make_unique<TAnalogueForecast>(std::move(forecasts[i]));
                }
            } catch (...) {
                // An exception leaving a thread's function would end the program, so it is kept
                // for the constructing thread. The year then goes uncounted in the progress.
                errors[job] = std::current_exception();
                continue;
            }
            if (watch.Progress) {
                // The lock covers the increment and the call together, so the callback sees 1, 2,
                // 3 without a gap or a swap.
                const std::lock_guard lock(progress);
                watch.Progress(++done, years.size());
            }
        }
    };
    // hardware_concurrency may return 0 when the count is unknown.
    const std::size_t cores = std::max<std::size_t>(std::thread::hardware_concurrency(), 1);
    const std::size_t threads = std::min<std::size_t>(years.size(), watch.Threads > 0 ? watch.Threads : cores);
    std::vector<std::thread> pool;
    // Starts at 1 because the constructing thread works too: four threads means three started
    // here. Without years none is started and work returns at once.
    for (std::size_t i = 1; i < threads; ++i)
        pool.emplace_back(work);
    work();
    // The threads use this constructor's locals by reference, and errors is complete only once
    // they have all ended.
    for (std::thread& thread : pool)
        thread.join();
    // A fit stopped by the flag raised TFitCancelled; the others' faults
    // matter no more once the user has cancelled.
    if (cancelled())
        throw TBilanCancelled();
    for (const std::exception_ptr& error : errors)
        if (error)
            std::rethrow_exception(error);
}

const TAnalogueForecast& TStatisticalByYear::Forecast(std::int32_t evening) const {
    if (evening < 0 || static_cast<std::size_t>(evening) >= Forecasts.size() ||
        !Forecasts[static_cast<std::size_t>(evening)])
        throw TProgramError("ce jour n'est pas d'une année jugée par la méthode statistique");
    return *Forecasts[static_cast<std::size_t>(evening)];
}

namespace {

class TStatisticalMethod final : public TVerificationMethod {
public:
    explicit TStatisticalMethod(std::shared_ptr<const TStatisticalByYear> fits)
        : Fits(std::move(fits)), References(Fits->Archive()) {}

    std::string_view Name() const override { return "statistical"; }
    std::string_view Label() const override { return "statistique"; }
    bool IsReference() const override { return false; }
    // False sends the method's codes to the whole-number counts; its probabilities are scored
    // apart, through StatesProbabilities.
    bool GivesProbabilities(TVariable) const override { return false; }
    bool StatesProbabilities() const override { return true; }

    TMethodForecast Forecast(TEvening& evening) const override {
        const TAnalogueForecast& day = Fits->Forecast(EveningIndex(Fits->Archive(), evening));
        return MethodForecastOf(day, References.Reference(evening));
    }

private:
    // Must stay declared before References, whose initialiser reads the archive through Fits.
    std::shared_ptr<const TStatisticalByYear> Fits;
    TMonthFrequencies References;
};

class TDefaultMethod final : public TVerificationMethod {
public:
    TDefaultMethod(std::shared_ptr<const TStatisticalByYear> fits, const TAnalogueSettings& settings)
        : Fits(std::move(fits)), Settings(settings), References(Fits->Archive()) {}

    std::string_view Name() const override { return "default"; }
    std::string_view Label() const override { return "par défaut"; }
    bool IsReference() const override { return false; }
    bool GivesProbabilities(TVariable) const override { return false; }
    bool StatesProbabilities() const override { return true; }

    TMethodForecast Forecast(TEvening& evening) const override {
        // One index serves both forecasts, so they start from the same evening.
        const std::int32_t index = EveningIndex(Fits->Archive(), evening);
        const TAnalogueForecast analogues = ForecastByAnalogues(Fits->Archive(), index, Settings);
        return MethodForecastOf(DefaultForecast(analogues, Fits->Forecast(index)), References.Reference(evening));
    }

private:
    std::shared_ptr<const TStatisticalByYear> Fits;
    TAnalogueSettings Settings;
    TMonthFrequencies References;
};

} // namespace

std::unique_ptr<const TVerificationMethod> StatisticalMethod(std::shared_ptr<const TStatisticalByYear> fits) {
    return std::make_unique<TStatisticalMethod>(std::move(fits));
}

std::unique_ptr<const TVerificationMethod> DefaultMethod(std::shared_ptr<const TStatisticalByYear> fits,
                                                         const TAnalogueSettings& settings) {
    return std::make_unique<TDefaultMethod>(std::move(fits), settings);
}
