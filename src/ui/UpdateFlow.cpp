/*
 * Updates the open archive from its provider on a task thread, showing two steps, fetching and
 * importing, on a single progress bar. Run copies what the work needs from the session and starts
 * it; the completion callback restores the controls, reports the result and calls Updated when the
 * archive shown is still the one updated.
 */
#include "ui/UpdateFlow.h"

#include <string>
#include <utility>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStringList>

#include "archive/ProviderUpdate.h"
#include "qt/QtText.h"
#include "ui/Progress.h"
#include "ui/WindowParts.h"

namespace {

const QString kFetching = "Réception des jours : %p %";
const QString kImporting = "Importation des jours reçus : %p %";

} // namespace

TUpdateFlow::TUpdateFlow(QObject* owner, const TArchiveSession& session, TUpdateControls controls)
    : QObject(owner), Session(session), Controls(controls) {
    FitProgressText(Controls.Progress, {kFetching, kImporting});
    Controls.Progress->hide();
    Controls.Cancel->hide();
    // Stopping only sets a token that the work reads later, so the button is disabled to show that
    // the click was taken; the next Run enables it again.
    connect(Controls.Cancel, &QPushButton::clicked, this, [this] {
        Stop();
        Controls.Cancel->setEnabled(false);
    });
}

void TUpdateFlow::Run() {
    if (IsRunning || Session.Folder.isEmpty())
        return;
    IsRunning = true;
    Controls.Button->setEnabled(false);
    Controls.Report->setText("Mise à jour du relevé de " + Session.Folder + "…");
    StartProgress(Controls.Progress, kFetching);
    Controls.Progress->show();
    Controls.Cancel->setEnabled(true);
    Controls.Cancel->show();
    const std::string archive = ToUtf8(Session.Folder);
    // Each step has half of the bar: 3 days of 12 put it at 125 thousandths while fetching, and at
    // 625 while importing.
    const TProgressSpan fetching{Controls.Progress, kFetching, 0, 500};
    const TProgressSpan importing{Controls.Progress, kImporting, 500, 1000};
    const std::uint64_t generation = Session.Generation;
    Task = Session.Tasks->Run<TUpdateResult>(
        [archive, fetching, importing](const TTaskControl& control) {
            TUpdateOptions options;
            options.Cancel = control.Stop();
            // Made once, outside the callback, because each one remembers the last value it showed
            // in order to skip repeats.
            const auto fetched = fetching.For(control);
            const auto imported = importing.For(control);
            options.Progress = [fetched, imported](const TUpdateProgress& progress) {
                (progress.Stage == TUpdateProgress::TStage::Fetching ? fetched : imported)(progress.Done,
                                                                                           progress.Total);
            };
            return UpdateFromProvider(archive, options);
        },
        [this, generation](TUpdateResult result, const TTaskRunner::TOutcome& outcome) {
            IsRunning = false;
            Controls.Button->setEnabled(true);
            Controls.Progress->hide();
            Controls.Cancel->hide();
            if (outcome.Cancelled) {
                Controls.Report->setText("Mise à jour annulée : l'archive n'a pas été touchée.");
                return;
            }
            if (outcome.Failed) {
                Controls.Report->setText("La mise à jour a échoué : " + Text(outcome.Error));
                return;
            }
            QStringList lines;
            for (const std::string& line : result.Lines)
                lines << Text(line);
            Controls.Report->setText(lines.join("\n"));
            // Another generation means that the session changed during the update: the report is
            // still shown, but Updated is not called.
            if (result.Outcome == TUpdateOutcome::Imported && generation == Session.Generation && Updated)
                Updated();
        });
}
