#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <future>
#include <thread>
#include <utility>

// Runs `work` and waits for it at most `limit`: a read that blocks (a FIFO
// opened for reading, a device read for ever) makes the test program fail
// at once, where it would otherwise hang until the test run's own timeout.
// A blocked thread cannot be stopped, so the program ends there.
template <class TWork> void FinishesWithin(std::chrono::seconds limit, const char* what, TWork&& work) {
    std::packaged_task<void()> task(std::forward<TWork>(work));
    std::future<void> done = task.get_future();
    std::thread runner(std::move(task));
    if (done.wait_for(limit) != std::future_status::ready) {
        std::fprintf(stderr, "FAILED: %s did not finish within %lld s: it blocks\n", what,
                     static_cast<long long>(limit.count()));
        std::fflush(stderr);
        std::_Exit(3);
    }
    runner.join();
    done.get(); // its failure, if it raised one
}
