#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <QObject>
#include <QString>
#include <QStringList>

#include "ui/ArchiveSession.h"
#include "ui/TaskRunner.h"

class QWidget;
struct TImportControls;

// Asks the user a yes-or-no question; tests put their own in its place.
using TConfirmBox = std::function<bool(QWidget* parent, const QString& title, const QString& text)>;
TConfirmBox SetConfirmBox(TConfirmBox box);
// Asks the user to pick one of `items`: its index, none when the user
// declines; tests put their own in its place.
using TChoiceBox = std::function<std::optional<int>(QWidget* parent, const QString& title, const QString& text,
                                                    const QStringList& items)>;
TChoiceBox SetChoiceBox(TChoiceBox box);

// The import of station records into the archive open, as previsions-cli
// import makes it, with the questions it may have to ask on the way: which
// of several stations, whether to replace the archive's differing months or
// another station's archive.
class TImportFlow final : public QObject {
public:
    TImportFlow(QWidget* window, const TArchiveSession& session, std::function<TImportControls&()> controls);

    void Run(const QStringList& paths, bool force, std::optional<std::int32_t> station = std::nullopt);
    bool Running() const { return IsRunning; }
    void Stop() const { Task.Stop(); }

    // The import wrote the archive: it is read again.
    std::function<void()> Imported;
    // The record is another station's: the user would rather make it an
    // archive of its own.
    std::function<void(const QStringList& paths)> NewArchiveRequested;

private:
    QWidget* Window;
    const TArchiveSession& Session;
    std::function<TImportControls&()> Controls;
    bool IsRunning = false;
    TTaskHandle Task;
};
