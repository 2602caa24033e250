#pragma once

#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include <QObject>

// What the runner and its tasks share: the window's side of the queue, and
// the tasks still running.
struct TTaskLink;

// What a task's work is given: its stop token, set when the window asks it
// to stop (another archive opened, « Annuler », the window closed), and the
// way to the GUI thread for what it says on the way.
class TTaskControl {
public:
    // The token the long steps read (the bilan's and the learned method's
    // fits, the import) between two of their parts.
    const std::atomic<bool>* Stop() const { return Token.get(); }
    bool Stopped() const { return Token->load(); }
    // Runs `show` on the GUI thread, unless the window is gone by then.
    void Post(std::function<void()> show) const;

private:
    friend class TTaskRunner;
    std::shared_ptr<TTaskLink> Link;
    std::shared_ptr<std::atomic<bool>> Token;
};

// Raised by a task's work where it notices that it was asked to stop.
class TTaskStopped : public std::exception {
public:
    const char* what() const noexcept override { return "tâche arrêtée"; }
};

// What the window keeps of a task it may want to stop.
class TTaskHandle {
public:
    void Stop() const {
        if (Token)
            Token->store(true);
    }

private:
    friend class TTaskRunner;
    std::shared_ptr<std::atomic<bool>> Token;
};

// Long work (reading an archive, a forecast, the digest, an import, a
// bilan) runs on a small pool of threads shared by the windows, so that the
// window keeps repainting and its « Annuler » keeps working. What the work
// gives, or the message of what it raised, comes back to the GUI thread
// through the runner's event queue; nothing thrown crosses a thread or Qt's
// event loop. The work holds what it reads itself (shared pointers, copies),
// never the window: a task that cannot stop at once (a file that blocks)
// outlives the window, and what it gives then reaches nobody.
class TTaskRunner final : public QObject {
public:
    explicit TTaskRunner(QObject* owner);
    // Asks every task to stop and waits a second at most for them.
    ~TTaskRunner() override;

    struct TOutcome {
        bool Failed = false;
        bool Cancelled = false; // asked to stop, it raised on its way out
        std::string Error;      // French, when Failed
    };

    // Runs `work` off the GUI thread, then `done(result, outcome)` on it.
    template <class TResult>
    TTaskHandle Run(std::function<TResult(const TTaskControl&)> work,
                    std::function<void(TResult, const TOutcome&)> done) {
        TTaskControl control = NewControl();
        TTaskHandle handle;
        handle.Token = control.Token;
        Start(control, [control, work = std::move(work), done = std::move(done)]() mutable {
            auto result = std::make_shared<TResult>();
            auto outcome = std::make_shared<TOutcome>();
            try {
                *result = work(control);
            } catch (const std::exception& error) {
                Caught(control, error.what(), *outcome);
            } catch (...) {
                Caught(control, "Erreur inconnue", *outcome);
            }
            control.Post([done = std::move(done), result, outcome]() { done(std::move(*result), *outcome); });
        });
        return handle;
    }

    // Asks every task to stop.
    void StopAll();
    // Waits for the tasks to end, `milliseconds` at most: true when none is
    // left.
    bool WaitForAll(int milliseconds);
    // The tasks whose work has not ended yet.
    std::size_t Running() const;

private:
    TTaskControl NewControl() const;
    void Start(const TTaskControl& control, std::function<void()> job);
    static void Caught(const TTaskControl& control, const char* what, TOutcome& outcome);

    std::shared_ptr<TTaskLink> Link;
};
