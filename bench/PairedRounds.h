#pragma once

// Two pieces of work timed in turn, ABBA, the ratio of the first to the
// second taken within each round, so that the machine's drift from one
// minute to the next cancels out. On the thread's CPU clock by default; on
// the wall clock for work that waits for the disk, since that wait is what a
// user sees.

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <type_traits>
#include <vector>

inline double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

inline double WallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

using TSecondsClock = double (*)();

template <typename TWork> double Timed(TWork& work, TSecondsClock clock = ThreadSeconds) {
    const double start = clock();
    if constexpr (std::is_void_v<decltype(work())>)
        work();
    else
        benchmark::DoNotOptimize(work());
    return clock() - start;
}

struct TPairedRatio {
    double Median = 0.0;
    double LowQuartile = 0.0;
    double HighQuartile = 0.0;
    double FirstMilliseconds = 0.0; // on average
    double SecondMilliseconds = 0.0;
};

// `prepare` runs before each round, outside the timing (a folder emptied,
// say).
template <typename TFirst, typename TSecond, typename TPrepare>
TPairedRatio PairedRatio(int rounds, TFirst first, TSecond second, TPrepare prepare, TSecondsClock clock) {
    std::vector<double> ratios;
    double firstSeconds = 0.0;
    double secondSeconds = 0.0;
    for (int round = 0; round < rounds; ++round) {
        prepare();
        double a = 0.0;
        double b = 0.0;
        if (round % 2 == 0) {
            a = Timed(first, clock);
            b = Timed(second, clock);
        } else {
            b = Timed(second, clock);
            a = Timed(first, clock);
        }
        ratios.push_back(a / b);
        firstSeconds += a;
        secondSeconds += b;
    }
    std::sort(ratios.begin(), ratios.end());
    return {ratios[ratios.size() / 2], ratios[ratios.size() / 4], ratios[ratios.size() * 3 / 4],
            firstSeconds / rounds * 1e3, secondSeconds / rounds * 1e3};
}

template <typename TFirst, typename TSecond> TPairedRatio PairedRatio(int rounds, TFirst first, TSecond second) {
    return PairedRatio(
        rounds, first, second, [] {}, ThreadSeconds);
}

// Takes --pair_rounds=N out of the command line, for Google Benchmark not to
// refuse it; the default when it is not there.
inline int TakePairRounds(int& argc, char** argv, int byDefault) {
    int rounds = byDefault;
    int kept = 1;
    const std::string option = "--pair_rounds=";
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]).rfind(option, 0) == 0)
            rounds = std::atoi(argv[i] + option.size());
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    return rounds;
}
