#include "import/Interruption.h"

#include <array>
#include <csignal>

#include <signal.h>

namespace {

constexpr std::array<int, 3> kSignals{SIGINT, SIGTERM, SIGHUP};

// Lock-free atomics are what a signal handler may touch.
std::atomic<bool> gInterrupted{false};
std::atomic<int> gSignal{0};
// Indexed like kSignals; a second live instance would save OnInterrupt here as the earlier action.
std::array<struct sigaction, kSignals.size()> gBefore{};

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

extern "C" void OnInterrupt(int signal) {
    int none = 0;
    // Succeeds only from 0: SIGINT (2), then SIGTERM (15), leaves 2.
    gSignal.compare_exchange_strong(none, signal);
    // Stored last, so whoever sees the flag true finds the number set.
    gInterrupted.store(true);
}

} // namespace

TInterruptSignals::TInterruptSignals() {
    gInterrupted.store(false);
    gSignal.store(0);
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a call that blocks (a wait, an open or a read that
    // should not block but might) returns with EINTR, and the import sees
    // the flag at once instead of waiting for the call to end of itself.
    action.sa_flags = 0;
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        ::sigaction(kSignals[i], &action, &gBefore[i]);
}

TInterruptSignals::~TInterruptSignals() {
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        ::sigaction(kSignals[i], &gBefore[i], nullptr);
}

const std::atomic<bool>* TInterruptSignals::Flag() const {
    return &gInterrupted;
}

int TInterruptSignals::Signal() const {
    return gSignal.load();
}

const char* TInterruptSignals::SignalName() const {
    switch (gSignal.load()) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    default:
        return "SIGHUP";
    }
}

void TInterruptSignals::DieBySignal() const {
    const int signal = gSignal.load();
    if (signal == 0)
        return;
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signal);
}
