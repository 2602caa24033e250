#include "ui/TaskRunner.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include <QCoreApplication>
#include <QMetaObject>
#include <QRunnable>
#include <QThreadPool>
#include <QTimer>

#include "forecast/LargeBlocks.h"

struct TTaskLink {
    std::mutex Mutex;
    std::condition_variable Ended;
    QObject* Receiver = nullptr; // none once the runner is gone
    std::vector<std::weak_ptr<std::atomic<bool>>> Tokens;
    std::size_t Running = 0;
};

namespace {

// A few threads for every window's tasks: a load, a forecast, the digest, a
// bilan and an import may run together, and more threads than that would
// only share the same cores.
constexpr int kPoolThreads = 6;

QThreadPool& Pool() {
    // The application owns it: it waits for the tasks still running (one
    // that could not stop yet) when the program ends, after every window.
    static QThreadPool* pool = [] {
        auto* made = new QThreadPool(QCoreApplication::instance());
        made->setMaxThreadCount(kPoolThreads);
        return made;
    }();
    return *pool;
}

// What the tasks freed is given back to the system: at once after a long
// task (a fit frees tens of megabytes, which the next fit, on another of the
// pool's threads, would not reuse), else once the pool has been idle for a
// while, since the next short task on the same thread reuses what the last
// one freed, and giving it back each time only had it faulted in again. A
// window left alone holds only what it shows.
constexpr auto kLongTask = std::chrono::milliseconds(100);
constexpr int kIdleBeforeTrimMs = 2000;
std::atomic<int> RunningInPool{0};
std::atomic<std::uint64_t> PoolEpoch{0}; // changes as tasks start and the pool goes idle

void TaskStarted() {
    ++RunningInPool;
    ++PoolEpoch;
}

void TaskEnded() {
    if (--RunningInPool != 0)
        return;
    const std::uint64_t epoch = ++PoolEpoch;
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return;
    QMetaObject::invokeMethod(
        application,
        [epoch, application] {
            QTimer::singleShot(kIdleBeforeTrimMs, application, [epoch] {
                if (PoolEpoch.load() == epoch && RunningInPool.load() == 0)
                    Pool().start([] { ReturnFreedMemory(); });
            });
        },
        Qt::QueuedConnection);
}

} // namespace

void TTaskControl::Post(std::function<void()> show) const {
    const std::lock_guard lock(Link->Mutex);
    if (Link->Receiver)
        QMetaObject::invokeMethod(Link->Receiver, std::move(show), Qt::QueuedConnection);
}

TTaskRunner::TTaskRunner(QObject* owner) : QObject(owner), Link(std::make_shared<TTaskLink>()) {
    Link->Receiver = this;
}

TTaskRunner::~TTaskRunner() {
    StopAll();
    WaitForAll(1000);
    // What the tasks still running give from now on reaches nobody; the
    // events already posted go with this object.
    const std::lock_guard lock(Link->Mutex);
    Link->Receiver = nullptr;
}

TTaskControl TTaskRunner::NewControl() const {
    TTaskControl control;
    control.Link = Link;
    control.Token = std::make_shared<std::atomic<bool>>(false);
    return control;
}

void TTaskRunner::Start(const TTaskControl& control, std::function<void()> job) {
    {
        const std::lock_guard lock(Link->Mutex);
        auto& tokens = Link->Tokens;
        tokens.erase(std::remove_if(tokens.begin(), tokens.end(), [](const auto& token) { return token.expired(); }),
                     tokens.end());
        tokens.push_back(control.Token);
        ++Link->Running;
    }
    TaskStarted();
    const std::shared_ptr<TTaskLink> link = Link;
    Pool().start(QRunnable::create([link, job = std::move(job)]() mutable {
        const auto began = std::chrono::steady_clock::now();
        job();
        job = nullptr; // what the work held goes before the task counts as ended
        if (std::chrono::steady_clock::now() - began >= kLongTask)
            ReturnFreedMemory();
        {
            const std::lock_guard lock(link->Mutex);
            --link->Running;
            link->Ended.notify_all();
        }
        TaskEnded();
    }));
}

void TTaskRunner::StopAll() {
    const std::lock_guard lock(Link->Mutex);
    for (const auto& weak : Link->Tokens)
        if (const auto token = weak.lock())
            token->store(true);
}

bool TTaskRunner::WaitForAll(int milliseconds) {
    std::unique_lock lock(Link->Mutex);
    return Link->Ended.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return Link->Running == 0; });
}

std::size_t TTaskRunner::Running() const {
    const std::lock_guard lock(Link->Mutex);
    return Link->Running;
}

void TTaskRunner::Caught(const TTaskControl& control, const char* what, TOutcome& outcome) {
    // A task asked to stop leaves by raising whatever its steps raise then
    // (the bilan's, the fits', its own): it is cancelled, not failed.
    if (control.Stopped()) {
        outcome.Cancelled = true;
        return;
    }
    outcome.Failed = true;
    outcome.Error = what;
}
