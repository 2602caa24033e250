#pragma once

#include <functional>

#include <QObject>

#include "ui/ArchiveSession.h"
#include "ui/TaskRunner.h"

class QLabel;
class QProgressBar;
class QPushButton;

// Where the update shows itself: the button that starts it, the bar and the
// « Annuler » of its progress, the line of its summary.
struct TUpdateControls {
    QPushButton* Button = nullptr;
    QProgressBar* Progress = nullptr;
    QPushButton* Cancel = nullptr;
    QLabel* Report = nullptr;
};

// « Mettre à jour le relevé »: the archive's record brought up to date from
// its provider, as previsions-cli update does it, off the GUI thread. Only
// the user's asking reaches the network.
class TUpdateFlow final : public QObject {
public:
    TUpdateFlow(QObject* owner, const TArchiveSession& session, TUpdateControls controls);

    void Run();
    bool Running() const { return IsRunning; }
    void Stop() const { Task.Stop(); }

    // Month files were written: the archive is read again.
    std::function<void()> Updated;

private:
    const TArchiveSession& Session;
    TUpdateControls Controls;
    bool IsRunning = false;
    TTaskHandle Task;
};
