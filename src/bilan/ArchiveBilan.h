#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bilan/Verification.h"
#include "data/Complements.h"
#include "data/MonthArchive.h"
#include "forecast/Analogues.h"

// The bilan of loaded month files as previsions-cli bilan and the archive
// window both run it, so that the two always show the same numbers.

// A month file that takes no part in the bilan, and why: its load failed, or
// its replay did (absurd values).
struct TBilanLeftOut {
    std::string File;
    std::string Error; // as the window's error box shows it
};

struct TYearMonth {
    std::int32_t Year = 0;
    std::int32_t Month = 0; // 1..12
};

struct TBilanSettings {
    // The years whose days are scored, bounds included; with SomeYears, a
    // month whose year is unknown is not scored, and the earlier days stay
    // history for the analogues.
    std::int32_t FirstYear = 1;
    std::int32_t LastYear = 9999;
    bool SomeYears = false;
    TVerificationOptions Options;
    // The archive's complements.csv (the air pressure), read by the caller,
    // which says when it cannot be read.
    std::vector<TComplementDay> Complements;
    // The archive's days with those complements, where the caller holds them
    // already (AnalogueArchiveOf the same months, then WithComplements): the
    // bilan then makes no copy of its own.
    std::shared_ptr<const TDayArchive> Days;
    // Whether the learned method and the default are scored beside the
    // analogues: their fits, one a year scored side by side, hold hundreds
    // of megabytes on a long archive.
    bool LearnedMethods = true;
    // How many of the learned method's fits run side by side (0: one a
    // core); the scores are the same whatever the count.
    std::size_t FitThreads = 0;
    // Called from the fitting threads, one call at a time, after each year
    // the learned method is fitted for, before the replay: years fitted,
    // years in all.
    std::function<void(std::size_t done, std::size_t total)> FitProgress;
    // Called from the bilan's thread after each evening replayed: evenings
    // done, evenings in all.
    std::function<void(std::size_t done, std::size_t total)> Progress;
    // Set from another thread: the bilan stops at the next evening, or
    // within a round of the learned method's fits, and raises
    // TBilanCancelled.
    const std::atomic<bool>* Cancel = nullptr;
};

// Raised by BilanOfArchive when its Cancel was set; no TProgramError, so
// that no month is left out for it.
class TBilanCancelled : public std::runtime_error {
public:
    TBilanCancelled() : std::runtime_error("bilan annulé") {}
};

struct TArchiveBilan {
    TScoreTable Scores;
    std::vector<TBilanLeftOut> LeftOut;  // load and replay failures, in the order of the files
    std::size_t Years = 0;               // the years scored
    std::size_t MonthsScored = 0;        // the months chosen by the years, before any is left out
    std::vector<TYearMonth> ScoredDates; // those of them that have a year
    // The first and the last month scored, when every month scored has its
    // year.
    std::optional<TYearMonth> First;
    std::optional<TYearMonth> Last;
};

// The first and the last of the months, in calendar order; none when there
// are none.
std::pair<std::optional<TYearMonth>, std::optional<TYearMonth>> MonthSpan(const std::vector<TYearMonth>& months);

// An archive: some folder given is a folder of years, and every year's name
// is a year, so that every day has its date. The bilan then scores the
// analogues too.
bool IsArchiveOfYears(const std::vector<std::filesystem::path>& folders, const TMonthArchive& archive);

// Scores the program, persistence, climatology, and on an archive of years
// the analogues, the learned method (fitted for each year scored on the
// years before it) and the default, on the months of `archive` (loaded from `folders`) that the
// settings' years choose. Raises TFloatError when a score leaves the double
// range, TBilanCancelled when cancelled.
TArchiveBilan BilanOfArchive(const TMonthArchive& archive, const std::vector<std::filesystem::path>& folders,
                             const TBilanSettings& settings);
