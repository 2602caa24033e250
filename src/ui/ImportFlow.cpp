/*
 * Runs an import of station records on a task thread and turns each way it can end into a report
 * or a question. Run locks the file buttons and starts the task; the work reduces its result, or
 * the exceptions it can answer, to one outcome value. The completion callback, on the GUI thread,
 * unlocks the buttons and tests that value case by case. A question answered with a station or a
 * replacement calls Run again with that answer as an argument, so one request may take several
 * runs. The dialogs pass through two replaceable function objects.
 */
#include "ui/ImportFlow.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <QComboBox>
#include <QInputDialog>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include "data/ArchiveStation.h"
#include "import/Import.h"
#include "qt/QtText.h"
#include "ui/ArchiveTab.h"
#include "ui/Progress.h"
#include "ui/WindowParts.h"

namespace fs = std::filesystem;

namespace {

// The static is built on the first call, so SetConfirmBox may be called at any time. Empty, as it
// starts, it means the real message box.
TConfirmBox& ConfirmBox() {
    static TConfirmBox box;
    return box;
}

bool Confirm(QWidget* parent, const QString& title, const QString& text) {
    if (ConfirmBox())
        return ConfirmBox()(parent, title, text);
    // No is the default button, so Enter alone replaces nothing, and any answer but Yes counts as
    // a refusal.
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
}

TChoiceBox& ChoiceBox() {
    static TChoiceBox box;
    return box;
}

// Gives the position in `items`, which callers use as an index into their own list, or nothing
// when the dialog is cancelled. A box put in its place receives everything but `listName`, which
// only serves screen readers.
std::optional<int> Choose(QWidget* parent, const QString& title, const QString& text, const QStringList& items,
                          const QString& listName = "Station à importer") {
    if (ChoiceBox())
        return ChoiceBox()(parent, title, text, items);
    QInputDialog dialog(parent);
    dialog.setWindowTitle(title);
    dialog.setAccessibleName(title);
    dialog.setLabelText(text);
    dialog.setComboBoxItems(items);
    // Without free typing, the text read back below is one of `items`.
    dialog.setComboBoxEditable(false);
    dialog.setOkButtonText("&Importer");
    dialog.setCancelButtonText("A&nnuler");
    if (auto* list = dialog.findChild<QComboBox*>())
        list->setAccessibleName(listName);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // The dialog returns the chosen text, not its position, so it is looked up again: the second
    // of three items gives 1.
    const auto index = items.indexOf(dialog.textValue());
    return index < 0 ? std::nullopt : std::optional(static_cast<int>(index));
}

} // namespace

// Returns the box that was in place, so that a test can put it back; an empty one brings the real
// dialog back.
TConfirmBox SetConfirmBox(TConfirmBox box) {
    return std::exchange(ConfirmBox(), std::move(box));
}

TChoiceBox SetChoiceBox(TChoiceBox box) {
    return std::exchange(ChoiceBox(), std::move(box));
}

// The session is kept by reference and must outlive this object. The controls are fetched through
// a function at each use, not stored.
TImportFlow::TImportFlow(QWidget* window, const TArchiveSession& session, std::function<TImportControls&()> controls)
    : QObject(window), Window(window), Session(session), Controls(std::move(controls)) {}

void TImportFlow::Run(const QStringList& paths, bool force, std::optional<std::int32_t> station) {
    // One import at a time: a call made during a run is dropped, not queued.
    if (IsRunning || paths.isEmpty())
        return;
    IsRunning = true;
    TImportControls& parts = Controls();
    StartProgress(parts.Progress, "%p %");
    parts.Progress->show();
    parts.CancelButton->setEnabled(true);
    parts.CancelButton->show();
    parts.FilesButton->setEnabled(false);
    parts.FolderButton->setEnabled(false);
    parts.Report->setPlainText("Importation en cours…");

    // The runner default-constructs this before the work starts, so each field needs a harmless
    // initial value. The work then fills Lines and Done, or Kind and Paths, or Stations.
    struct TImportOutcome {
        std::vector<std::string> Lines;
        bool Done = false;
        std::optional<TImportError::TKind> Kind;
        std::vector<std::string> Paths;
        std::string Error;
        std::vector<TFoundStation> Stations; // the inputs hold several, and none was chosen
    };
    // Paths and folder are converted here, on the GUI thread, so that the work holds plain copies
    // and never reads the window or the session.
    std::vector<std::string> inputs;
    for (const QString& path : paths)
        inputs.push_back(ToUtf8(path));
    const std::string out = ToUtf8(Session.Folder);
    Task = Session.Tasks->Run<TImportOutcome>(
        [inputs, out, force, station, progress = TProgressSpan{parts.Progress, "%p %"}](const TTaskControl& control) {
            TImportOptions options;
            options.Force = force;
            options.Station = station;
            options.Cancel = control.Stop();
            options.Progress = progress.For(control);
            TImportOutcome outcome;
            try {
                outcome.Lines = ImportSummaryLines(ImportStationRecords(inputs, out, options));
                outcome.Done = true;
            } catch (const TImportError& error) {
                // The runner would keep only the message of an exception; the kind and the paths
                // decide which question follows, so they are saved here. A cancellation raised as
                // a TImportError also comes this way, and failure.Failed stays false for it.
                outcome.Kind = error.Kind();
                outcome.Paths = error.Paths();
                outcome.Error = error.what();
            } catch (const TStationFileError& error) {
                // A choice the user can make; any other refusal, or one
                // after the choice, is the import's failure.
                if (error.Stations().empty() || station)
                    throw;
                outcome.Stations = error.Stations();
                outcome.Error = error.what();
            }
            return outcome;
        },
        [this, paths, force, station](TImportOutcome outcome, const TTaskRunner::TOutcome& failure) {
            // Cleared before any question is asked: the calls to Run below would otherwise return
            // at its first test.
            IsRunning = false;
            TImportControls& shown = Controls();
            shown.Progress->hide();
            shown.CancelButton->hide();
            shown.FilesButton->setEnabled(true);
            shown.FolderButton->setEnabled(true);
            if (failure.Failed) {
                shown.Report->setPlainText("L'importation a échoué : " + Text(failure.Error) +
                                           "\nAucun fichier de mois n'a été changé.");
                return;
            }
            if (outcome.Done) {
                QStringList lines;
                for (const std::string& line : outcome.Lines)
                    lines << Text(line);
                shown.Report->setPlainText(lines.join("\n"));
                // Called without a test for an empty function, so the owner must set it before the
                // first Run.
                Imported();
                return;
            }
            if (!outcome.Stations.empty()) {
                // Built in the order of outcome.Stations, so that the index chosen serves for both
                // lists.
                QStringList names;
                for (const TFoundStation& found : outcome.Stations)
                    // Only Météo-France's numbers have seven digits or more
                    // (KNMI's three, ECA&D's five): they are written as its
                    // files write them, on eight.
                    names << "Station " +
                                 Text(StationNumberText(found.Number, found.Number >= 1000000 ? "Météo-France" : "")) +
                                 (found.Name.empty() ? QString() : " : " + Text(found.Name));
                const std::optional<int> chosen =
                    Choose(Window, "Choisir la station", Text(outcome.Error) + "\n\nQuelle station importer ?", names);
                if (chosen) {
                    // With a station set, the work rethrows a station file error instead of
                    // listing stations, so this question cannot come back in a loop. `at` raises
                    // if a replaced box returns an index out of range.
                    Run(paths, force, outcome.Stations.at(static_cast<std::size_t>(*chosen)).Number);
                    return;
                }
                shown.Report->setPlainText("Importation abandonnée : aucun fichier de mois n'a été changé.\n" +
                                           Text(outcome.Error));
                return;
            }
            using TKind = TImportError::TKind;
            // Kind may be empty; an empty optional equals none of these values and falls through
            // to the last report.
            if (outcome.Kind == TKind::Cancelled) {
                shown.Report->setPlainText("Importation annulée : aucun fichier de mois n'a été changé.");
                return;
            }
            if (outcome.Kind == TKind::OtherStation) {
                // Another station's record belongs in an archive of its own:
                // that is offered first; replacing is the second choice.
                const std::optional<int> chosen = Choose(
                    Window, "Le relevé d'une autre station",
                    Text(outcome.Error) + "\n\nUne archive ne tient qu'une station. Que faire de ce relevé ?",
                    {"L'importer dans une nouvelle archive…", "Remplacer l'archive de l'autre station par celui-ci"},
                    "Que faire du relevé");
                // Without a handler for a new archive, the first choice ends as an abandoned
                // import, like a declined dialog.
                if (chosen == 0 && NewArchiveRequested) {
                    shown.Report->setPlainText("Importation dans une nouvelle archive : aucun fichier de mois de "
                                               "cette archive n'a été changé.");
                    NewArchiveRequested(paths);
                    return;
                }
                if (chosen == 1) {
                    // The station chosen earlier is passed along, so that it is not asked for
                    // again.
                    Run(paths, true, station);
                    return;
                }
                shown.Report->setPlainText("Importation abandonnée : aucun fichier de mois n'a été changé.\n" +
                                           Text(outcome.Error));
                return;
            }
            if (outcome.Kind == TKind::Existing) {
                QStringList names;
                // Ten names at most keep the dialog short, while the question gives the full
                // count: for 12 files it says 12, lists ten and ends with "…".
                for (std::size_t i = 0; i < outcome.Paths.size() && i < 10; ++i)
                    names << Relative(fs::path(ToUtf8(Session.Folder)), fs::path(outcome.Paths[i]));
                if (outcome.Paths.size() > 10)
                    names << "…";
                const QString question =
                    QString::number(outcome.Paths.size()) +
                    (outcome.Paths.size() == 1 ? " fichier de mois de l'archive serait remplacé"
                                               : " fichiers de mois de l'archive seraient remplacés") +
                    " par ceux de l'importation, qui diffèrent :\n" + names.join("\n") + "\n\nLes remplacer ?";
                // Accepting runs the whole import again from the same paths, this time with force.
                if (Confirm(Window, "Importer et remplacer ?", question)) {
                    Run(paths, true, station);
                    return;
                }
                shown.Report->setPlainText("Importation abandonnée : aucun fichier de mois n'a été changé.\n" +
                                           Text(outcome.Error));
                return;
            }
            // The kinds that call for no question end here, with the import's own message.
            shown.Report->setPlainText("L'importation a échoué : " + Text(outcome.Error));
        });
}
