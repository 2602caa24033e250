#include "ui/ArchiveWindow.h"

#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <utility>
#include <vector>

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeySequence>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTabWidget>

#include "archive/ExampleArchive.h"
#include "data/Errors.h"
#include "forecast/ArchiveForecast.h"
#include "qt/QtText.h"
#include "ui/ArchiveTab.h"
#include "ui/BilanTab.h"
#include "ui/ErrorGuard.h"
#include "ui/ForecastTab.h"
#include "ui/HelpDialogs.h"
#include "ui/WindowParts.h"

namespace fs = std::filesystem;

namespace {

// How many archives the menu remembers.
constexpr int kRecentArchives = 6;
constexpr const char* kRecentKey = "archivesRecentes";
// The archive opened last, which the program opens next time.
constexpr const char* kArchiveKey = "archive";

// What the archive's reading found in its cache first, waited for a moment
// at most: on a slow disk, the window shows the forecast made of the
// archive instead, once it is read.
std::optional<TShownForecast> KeptForecast(std::future<std::optional<TShownForecast>>& kept) {
    if (kept.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
        return std::nullopt;
    try {
        return kept.get();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The archives opened since, first, then those the settings kept.
QStringList MergedArchives(QStringList opened, const QStringList& kept) {
    for (const QString& folder : kept)
        if (!opened.contains(folder))
            opened << folder;
    while (opened.size() > kRecentArchives)
        opened.removeLast();
    return opened;
}

} // namespace

TArchiveWindow::TArchiveWindow(const QString& folder, std::function<std::string()> decimalSeparator, QWidget* parent)
    : QMainWindow(parent) {
    setObjectName("FenetreArchive");
    Session.DecimalSeparator = std::move(decimalSeparator);
    Session.Tasks = new TTaskRunner(this);
    // The archive is read while the window builds itself: its result comes
    // through the event loop, once the controls are all there.
    std::future<std::optional<TShownForecast>> keptForecast = ReadArchive(folder);
    StartForecastWindow = [](const QString& program, const QString& workingFolder) {
        return QProcess::startDetached(program, {}, workingFolder);
    };
    // Qt's own folder dialog can make a new folder where the user wants it.
    ChooseFolder = [this](const QString& title, const QString& start) {
        return QFileDialog::getExistingDirectory(this, title, start);
    };
    ChooseFiles = [this](const QString& title) {
        return QFileDialog::getOpenFileNames(this, title, QDir::homePath(), ImportFileFilters());
    };

    Tabs = new QTabWidget;
    Tabs->setObjectName("Onglets");
    Tabs->setAccessibleName("Archive, prévision de demain et bilan");
    // The archive's and the bilan's tabs are built when first shown or used:
    // the window opens on tomorrow's forecast, what a user opens it for (an
    // archive with no day brings the archive's tab and its import forward).
    ArchiveTab = new TArchiveTab(Session);
    ForecastTab = new TForecastTab(Session);
    BilanTab = new TBilanTab(Session);
    Tabs->addTab(ArchiveTab, "L'a&rchive");
    Tabs->addTab(ForecastTab, "&Demain");
    Tabs->addTab(BilanTab, "Le &bilan");
    Tabs->setCurrentIndex(1);
    connect(Tabs, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == 0)
            ArchiveTab->EnsureBuilt();
        else if (index == 2)
            BilanTab->EnsureBuilt();
    });
    Import = new TImportFlow(this, Session, [this]() -> TImportControls& {
        ArchiveTab->EnsureBuilt();
        return ArchiveTab->Import();
    });
    Import->Imported = [this] { OpenArchive(Session.Folder); };
    Import->NewArchiveRequested = [this](const QStringList& paths) {
        // After the dialog that asked, not inside it.
        QMetaObject::invokeMethod(
            this, [this, paths] { NewArchive(paths); }, Qt::QueuedConnection);
    };
    ArchiveTab->ImportRequested = [this](const QStringList& paths) { ImportPaths(paths); };
    ArchiveTab->CancelImportRequested = [this] { Import->Stop(); };
    ArchiveTab->ForecastWindowRequested = [this] { RunGuarded(this, [this] { OpenForecastWindow(); }); };
    ArchiveTab->ExampleRequested = [this] { OpenExample(); };
    ForecastTab->Updated = [this] { OpenArchive(Session.Folder); };
    // Beside the program: installed, <prefix>/share/previsions/exemple-lelystad
    // from <prefix>/bin; in the build tree, the copy the build made.
    ExampleSource = [] {
        const QDir programFolder(QCoreApplication::applicationDirPath());
        for (const char* relative : {PREVISIONS_EXAMPLE_INSTALLED, PREVISIONS_EXAMPLE_BUILT}) {
            const QString example = QDir::cleanPath(programFolder.filePath(relative));
            if (QFileInfo(QDir(example).filePath("station.txt")).isFile())
                return example;
        }
        return QString();
    };
    BuildMenus();
    setCentralWidget(Tabs);
    // Within 800 × 600 logical pixels, as its smallest size is: a laptop's
    // screen at 150 % holds it whole.
    resize(800, 600);
    const std::optional<TShownForecast> kept = KeptForecast(keptForecast);
    ShowReading(kept);
    // While the archive is read: the hidden figures are laid out, so that
    // their headings and names are measured before the forecast is there,
    // not on its way to the screen.
    if (!kept)
        QMetaObject::invokeMethod(
            this, [this] { ForecastTab->PrepareFigures(); }, Qt::QueuedConnection);
}

TArchiveWindow::~TArchiveWindow() {
    // A change the settings have not had yet, as the window closes.
    if (RecentChanged) {
        QSettings settings;
        settings.setValue(kRecentKey, MergedArchives(Recent, settings.value(kRecentKey).toStringList()));
        if (!Recent.isEmpty())
            settings.setValue(kArchiveKey, Recent.first());
    }
    // The tasks hold what they read themselves: asked to stop, they are
    // waited for a second at most, and what they give later reaches no one.
    delete Session.Tasks;
    Session.Tasks = nullptr;
}

void TArchiveWindow::BuildMenus() {
    ArchiveMenu = menuBar()->addMenu("&Archive");
    QAction* create = ArchiveMenu->addAction("&Nouvelle archive…");
    create->setObjectName("NouvelleArchive");
    create->setShortcut(QKeySequence::New);
    connect(create, &QAction::triggered, this, [this] { NewArchive(); });
    QAction* open = ArchiveMenu->addAction("&Ouvrir une archive…");
    open->setObjectName("OuvrirArchive");
    open->setShortcut(QKeySequence::Open);
    connect(open, &QAction::triggered, this, [this] {
        const QString chosen = ChooseFolder("Ouvrir une archive", Session.Folder);
        if (!chosen.isEmpty())
            OpenArchive(chosen);
    });
    QAction* update = ArchiveMenu->addAction("&Mettre à jour le relevé");
    update->setObjectName("MettreAJourReleve");
    connect(update, &QAction::triggered, this, [this] { UpdateRecord(); });
    QAction* example = ArchiveMenu->addAction("Ouvrir l'e&xemple (Lelystad)");
    example->setObjectName("OuvrirExemple");
    connect(example, &QAction::triggered, this, [this] { OpenExample(); });
    ArchiveMenu->addSeparator();
    RecentEnd = ArchiveMenu->addSeparator();
    QAction* quit = ArchiveMenu->addAction("&Quitter");
    quit->setObjectName("Quitter");
    quit->setShortcut(QKeySequence::Quit);
    connect(quit, &QAction::triggered, this, &QWidget::close);

    QMenu* help = menuBar()->addMenu("A&ide");
    QAction* manual = help->addAction("&Manuel");
    manual->setObjectName("Manuel");
    manual->setShortcut(QKeySequence::HelpContents);
    connect(manual, &QAction::triggered, this, [this] { ShowManual(this); });
    QAction* about = help->addAction("À &propos");
    about->setObjectName("APropos");
    connect(about, &QAction::triggered, this, [this] { ShowAbout(this); });
}

QStringList TArchiveWindow::RecentArchives() const {
    return Recent;
}

void TArchiveWindow::RememberArchive() {
    Recent.removeAll(Session.Folder);
    Recent.prepend(Session.Folder);
    while (Recent.size() > kRecentArchives)
        Recent.removeLast();
    ShowRecentArchives();
    SaveRecentArchives();
}

void TArchiveWindow::SaveRecentArchives() {
    // One task at a time writes them, the last list after it.
    if (RecentSaving) {
        RecentChanged = true;
        return;
    }
    RecentSaving = true;
    RecentChanged = false;
    Session.Tasks->Run<QStringList>(
        [opened = Recent](const TTaskControl&) {
            QSettings settings;
            const QStringList merged = MergedArchives(opened, settings.value(kRecentKey).toStringList());
            settings.setValue(kRecentKey, merged);
            // The archive open now is the one to open next time.
            if (!opened.isEmpty())
                settings.setValue(kArchiveKey, opened.first());
            settings.sync();
            return merged;
        },
        [this](QStringList merged, const TTaskRunner::TOutcome& outcome) {
            RecentSaving = false;
            if (!outcome.Failed && !RecentKnown) {
                Recent = MergedArchives(Recent, merged);
                RecentKnown = true;
                ShowRecentArchives();
            }
            if (RecentChanged)
                SaveRecentArchives();
        });
}

void TArchiveWindow::ShowRecentArchives() {
    for (QAction* action : ArchiveMenu->actions())
        if (action->objectName().startsWith("ArchiveRecente"))
            delete action;
    const QStringList& recent = Recent;
    for (int index = 0; index < recent.size(); ++index) {
        // "&1 /home/…/Prévisions": a digit to reach it by keyboard.
        QString shown = QDir::toNativeSeparators(recent[index]);
        shown.replace('&', "&&");
        auto* action = new QAction(QString("&%1 ").arg(index + 1) + shown, ArchiveMenu);
        action->setObjectName(QString("ArchiveRecente%1").arg(index + 1));
        const QString folder = recent[index];
        connect(action, &QAction::triggered, this, [this, folder] { OpenArchive(folder); });
        ArchiveMenu->insertAction(RecentEnd, action);
    }
}

void TArchiveWindow::NewArchive(const QStringList& paths) {
    const QString folder = ChooseFolder("Nouvelle archive : choisissez ou créez un dossier vide", QDir::homePath());
    if (folder.isEmpty())
        return;
    ArchiveTab->EnsureBuilt();
    Tabs->setCurrentIndex(0);
    const QDir dir(folder);
    if (dir.exists() && !dir.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        ArchiveTab->Import().Report->setPlainText(
            "Pas de nouvelle archive dans " + QDir::toNativeSeparators(folder) +
            " : le dossier n'est pas vide. Choisissez ou créez un dossier vide, ou ouvrez celui-ci par « Ouvrir "
            "une archive… ».");
        return;
    }
    if (!QDir().mkpath(folder)) {
        ArchiveTab->Import().Report->setPlainText("Le dossier " + QDir::toNativeSeparators(folder) +
                                                  " n'a pas pu être créé.");
        return;
    }
    OpenArchive(folder);
    const QStringList files = paths.isEmpty() ? ChooseFiles("Importer dans la nouvelle archive") : paths;
    if (!files.isEmpty())
        ImportPaths(files);
}

void TArchiveWindow::CancelAll() {
    Session.Tasks->StopAll();
}

void TArchiveWindow::OpenArchive(const QString& folder) {
    std::future<std::optional<TShownForecast>> kept = ReadArchive(folder);
    ShowReading(KeptForecast(kept));
}

void TArchiveWindow::ShowReading(const std::optional<TShownForecast>& kept) {
    setWindowTitle("Prévisions : archive et bilan — " + QDir::toNativeSeparators(Session.Folder));
    ArchiveTab->ShowReading();
    ForecastTab->ShowReading();
    if (kept)
        ForecastTab->PresentKept(*kept);
    RememberArchive();
    if (ArchiveOpened)
        ArchiveOpened(Session.Folder);
}

std::future<std::optional<TShownForecast>> TArchiveWindow::ReadArchive(const QString& folder) {
    CancelAll();
    Session.Folder = QDir::cleanPath(folder);
    ++Session.Generation;
    Session.Loading = true;
    Session.WhenLoaded.clear();
    const fs::path path = fs::path(ToUtf8(Session.Folder));
    const std::uint64_t generation = Session.Generation;
    const std::string separator = Session.Separator();
    // First what the archive's cache keeps of tomorrow's forecast for the
    // files as they are, which the window shows while they are read; then
    // the archive, and the forecast after its last day, which replaces the
    // kept one where it differs and is kept under the state the files were
    // in before they were read.
    auto kept = std::make_shared<std::promise<std::optional<TShownForecast>>>();
    std::future<std::optional<TShownForecast>> keptForecast = kept->get_future();
    struct TOpened {
        std::shared_ptr<const TArchiveContent> Content;
        std::optional<TArchiveForecast> Forecast;
    };
    LoadTask = Session.Tasks->Run<TOpened>(
        [path, separator, kept](const TTaskControl& control) {
            const std::optional<std::string> record = ArchiveFilesState(path, OpeningContext(separator));
            const std::string models = ModelsState(path);
            const std::optional<TShownForecast> before =
                record ? ReadOpeningForecast(path, *record + models) : std::nullopt;
            kept->set_value(before);
            TOpened opened{std::make_shared<const TArchiveContent>(LoadArchiveContent(path, control.Stop())),
                           std::nullopt};
            if (control.Stopped())
                throw TTaskStopped();
            const TDayArchive& days = opened.Content->Analogues.Days;
            if (days.Size() > 0) {
                opened.Forecast = ForecastOfArchive(path, days, days.Size() - 1, kWindowMethod, control.Stop());
                const TShownForecast shown =
                    ShownForecastOf(days, *opened.Forecast, separator, TEveningOrigin::RecordLastDay);
                // The models as the forecast left them, fitted or read.
                if (const std::string now = ModelsState(path); record && (shown != before || now != models))
                    WriteOpeningForecast(path, *record + now, shown);
            }
            return opened;
        },
        [this, generation](TOpened opened, const TTaskRunner::TOutcome& outcome) {
            // A load this window no longer waits for: another archive is
            // being read, and this one's content would replace it.
            if (generation != Session.Generation)
                return;
            Session.Loading = false;
            std::vector<std::function<void()>> asked = std::exchange(Session.WhenLoaded, {});
            if (outcome.Cancelled)
                return;
            if (outcome.Failed) {
                ForecastTab->ShowFailure("L'archive " + Session.Folder +
                                         " ne peut pas être lue : " + Text(outcome.Error));
                return;
            }
            Session.Content = std::move(opened.Content);
            ShowContent();
            if (opened.Forecast)
                ForecastTab->Present(*opened.Forecast);
            ForecastTab->StartDigest();
            for (const std::function<void()>& action : asked)
                action();
        });
    return keptForecast;
}

void TArchiveWindow::ShowContent() {
    ArchiveTab->Fill();
    BilanTab->FillYears();
    ForecastTab->ShowContent();
    // An archive with no day brings the archive's tab and its import forward.
    if (Session.Content->Analogues.Days.Size() == 0)
        Tabs->setCurrentIndex(0);
}

void TArchiveWindow::ImportPaths(const QStringList& paths) {
    ArchiveTab->EnsureBuilt();
    Import->Run(paths, false);
}

void TArchiveWindow::ShowForecast(std::optional<TCalendarDate> evening) {
    ForecastTab->Forecast(evening);
}

void TArchiveWindow::RunBilan(int firstYear, int lastYear) {
    BilanTab->Run(firstYear, lastYear);
}

bool TArchiveWindow::IsImporting() const {
    return Import->Running();
}

bool TArchiveWindow::IsForecastShown() const {
    return ForecastTab->ForecastShown();
}

bool TArchiveWindow::IsBilanRunning() const {
    return BilanTab->Running();
}

bool TArchiveWindow::IsDigestReady() const {
    return ForecastTab->DigestReady();
}

bool TArchiveWindow::IsUpdating() const {
    return ForecastTab->Updating();
}

bool TArchiveWindow::IsStatedForecastRunning() const {
    return ForecastTab->StatedRunning();
}

void TArchiveWindow::UpdateRecord() {
    Tabs->setCurrentIndex(1);
    ForecastTab->Update();
}

void TArchiveWindow::SayOnArchiveTab(const QString& text) {
    ArchiveTab->EnsureBuilt();
    Tabs->setCurrentIndex(0);
    ArchiveTab->Import().Report->setPlainText(text);
}

void TArchiveWindow::OpenExample() {
    PlaceExampleIn(QDir(QDir::home().filePath("Prévisions")).filePath("Lelystad"), false);
}

void TArchiveWindow::PlaceExampleIn(const QString& folder, bool asked) {
    if (PlacingExample)
        return;
    const QString source = ExampleSource ? ExampleSource() : QString();
    if (source.isEmpty()) {
        SayOnArchiveTab("L'exemple (Lelystad) n'est pas installé avec le programme.");
        return;
    }
    PlacingExample = true;
    // A copy of some megabytes: off the GUI thread.
    Session.Tasks->Run<TExamplePlace>(
        [from = fs::path(ToUtf8(source)), to = fs::path(ToUtf8(folder))](const TTaskControl&) {
            return PlaceExample(from, to);
        },
        [this, folder, asked](TExamplePlace place, const TTaskRunner::TOutcome& outcome) {
            PlacingExample = false;
            if (outcome.Cancelled)
                return;
            if (outcome.Failed) {
                SayOnArchiveTab(Text(outcome.Error));
                return;
            }
            if (place != TExamplePlace::Occupied) {
                OpenArchive(folder);
                return;
            }
            const QString shown = QDir::toNativeSeparators(folder);
            if (asked) {
                SayOnArchiveTab("L'exemple n'est pas copié dans " + shown +
                                " : le dossier n'est pas vide. Choisissez ou créez un dossier vide.");
                return;
            }
            const QString chosen =
                ChooseFolder("L'exemple (Lelystad) : " + shown + " est déjà pris ; choisissez ou créez un dossier vide",
                             QDir::homePath());
            if (!chosen.isEmpty())
                PlaceExampleIn(chosen, true);
        });
}

void TArchiveWindow::OpenForecastWindow() {
    ArchiveTab->EnsureBuilt();
    const QString folder = ArchiveTab->ChosenYearFolder();
    if (folder.isEmpty())
        return;
    // Beside this program when installed or built, else wherever PATH finds it.
    QString program = QDir(QCoreApplication::applicationDirPath()).filePath("previsions");
    if (!QFileInfo(program).isExecutable())
        program = QStandardPaths::findExecutable("previsions");
    if (program.isEmpty())
        program = "previsions";
    if (!StartForecastWindow(program, folder))
        throw TProgramError("La fenêtre de prévision (previsions) n'a pas pu être lancée dans " + ToUtf8(folder));
}
