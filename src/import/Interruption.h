#pragma once

#include <atomic>

// SIGINT, SIGTERM and SIGHUP turned into a request to stop, for as long as
// an instance lives: the import sees it through TImportOptions::Cancel at
// its next step and removes its staging before the program ends, where the
// default action would kill it with its staging left behind. One at a time;
// the signals' earlier actions come back when it ends.
class TInterruptSignals {
public:
    TInterruptSignals();
    ~TInterruptSignals();
    TInterruptSignals(const TInterruptSignals&) = delete;
    TInterruptSignals& operator=(const TInterruptSignals&) = delete;

    // Set by the first of the signals that arrives.
    const std::atomic<bool>* Flag() const;
    // That signal's number; 0 while none has arrived.
    int Signal() const;
    // Its name for messages: "SIGINT", "SIGTERM" or "SIGHUP".
    const char* SignalName() const;
    // Once the work is cleaned up: the signal that arrived, given its default
    // action back and raised again, so that the program dies by it as a
    // well-behaved command does and a calling shell sees it (a loop stops).
    // Returns only when no signal arrived, or when the default action is to
    // go on.
    void DieBySignal() const;
};
