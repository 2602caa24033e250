#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>

#include "forecast/LargeBlocks.h"

// Long work (loading an archive, an import, a bilan) runs on a thread of its
// own so that the window keeps repainting and its "Annuler" keeps working.
// What the work gives, or the message of what it raised, comes back to the
// GUI thread through the owner's event queue; nothing thrown crosses a
// thread or Qt's event loop.
class TBackgroundTasks final : public QObject {
public:
    explicit TBackgroundTasks(QObject* owner) : QObject(owner) {}
    // Asks every task to stop and waits for them: their results reach no
    // window that is gone.
    ~TBackgroundTasks() override {
        for (QThread* thread : findChildren<QThread*>()) {
            thread->wait();
            delete thread;
        }
    }

    struct TOutcome {
        bool Failed = false;
        bool Cancelled = false;
        std::string Error; // French, when Failed
    };

    // Runs `work` off the GUI thread, then `done(result, outcome)` on it.
    // `isCancel` says which exception types mean a cancelled task.
    template <class TResult>
    void Run(std::function<TResult()> work, std::function<void(TResult, const TOutcome&)> done,
             std::function<bool(const std::exception&)> isCancel = {}) {
        QPointer<QObject> receiver(parent());
        QThread* thread = QThread::create(
            [this, receiver, work = std::move(work), done = std::move(done), isCancel = std::move(isCancel)]() mutable {
                auto result = std::make_shared<TResult>();
                auto outcome = std::make_shared<TOutcome>();
                try {
                    *result = work();
                } catch (const std::exception& error) {
                    if (isCancel && isCancel(error))
                        outcome->Cancelled = true;
                    else {
                        outcome->Failed = true;
                        outcome->Error = error.what();
                    }
                } catch (...) {
                    outcome->Failed = true;
                    outcome->Error = "Erreur inconnue";
                }
                QMetaObject::invokeMethod(
                    this, [done = std::move(done), result, outcome]() { done(std::move(*result), *outcome); },
                    Qt::QueuedConnection);
                // Each task has a thread, and so an arena, of its own: what
                // its work freed is given back, once its result is on its
                // way, since the next task would not reuse it.
                ReturnFreedMemory();
            });
        thread->setParent(this);
        connect(thread, &QThread::finished, this, [thread] { thread->deleteLater(); });
        thread->start();
    }
};
