#pragma once

// Two pieces of work timed in turn on the thread's CPU clock, ABBA, the
// ratio of the first to the second taken within each round, so that the
// machine's drift from one minute to the next cancels out.

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

inline double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

template <typename TWork> double Timed(TWork work) {
    const double start = ThreadSeconds();
    benchmark::DoNotOptimize(work());
    return ThreadSeconds() - start;
}

struct TPairedRatio {
    double Median = 0.0;
    double LowQuartile = 0.0;
    double HighQuartile = 0.0;
    double FirstMilliseconds = 0.0; // on average
    double SecondMilliseconds = 0.0;
};

template <typename TFirst, typename TSecond> TPairedRatio PairedRatio(int rounds, TFirst first, TSecond second) {
    std::vector<double> ratios;
    double firstSeconds = 0.0;
    double secondSeconds = 0.0;
    for (int round = 0; round < rounds; ++round) {
        double a = 0.0;
        double b = 0.0;
        if (round % 2 == 0) {
            a = Timed(first);
            b = Timed(second);
        } else {
            b = Timed(second);
            a = Timed(first);
        }
        ratios.push_back(a / b);
        firstSeconds += a;
        secondSeconds += b;
    }
    std::sort(ratios.begin(), ratios.end());
    return {ratios[ratios.size() / 2], ratios[ratios.size() / 4], ratios[ratios.size() * 3 / 4],
            firstSeconds / rounds * 1e3, secondSeconds / rounds * 1e3};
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
