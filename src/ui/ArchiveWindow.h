#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <future>
#include <optional>
#include <string>

#include <QDate>
#include <QMainWindow>
#include <QString>
#include <QStringList>

#include "archive/OpeningForecast.h"
#include "data/Calendar.h"
#include "ui/ArchiveSession.h"
#include "ui/ImportFlow.h"
#include "ui/TaskRunner.h"

class QAction;
class QMenu;
class QTabWidget;
class TArchiveTab;
class TBilanTab;
class TForecastTab;

// The archive window: what an archive of year folders holds, its import,
// tomorrow's forecast by analogues with what the method is worth at this
// station, the bilan, and the forecast window on one of its years. Every
// long step runs off the GUI thread. The window frames its three tabs,
// holds their menus and wires them; each tab is a room of its own.
class TArchiveWindow final : public QMainWindow {
public:
    TArchiveWindow(const QString& folder, std::function<std::string()> decimalSeparator, QWidget* parent = nullptr);
    ~TArchiveWindow() override;

    QString Folder() const { return Session.Folder; }
    // Reads the archive again (after an import, or another folder).
    void OpenArchive(const QString& folder);
    // Imports station records (files, or one folder) into the archive.
    void ImportPaths(const QStringList& paths);
    // The forecast of the day after `evening`; none: after the archive's last day.
    void ShowForecast(std::optional<TCalendarDate> evening);
    void RunBilan(int firstYear, int lastYear);
    // Starts the forecast window in the year folder chosen.
    void OpenForecastWindow();
    // Makes a new archive in a folder chosen or made (an empty one), opens
    // it and imports into it `paths`, or the files then chosen.
    void NewArchive(const QStringList& paths = {});
    // The archives opened lately, the last first (the menu « Archive »
    // offers them).
    QStringList RecentArchives() const;
    // « Mettre à jour le relevé »: the archive's provider asked for the days
    // after its record, and the archive read again.
    void UpdateRecord();
    // « Ouvrir l'exemple (Lelystad) »: the example archive copied into
    // ~/Prévisions/Lelystad (or a folder then chosen), then opened.
    void OpenExample();
    // The day the window takes for today; tests set their own.
    void SetToday(std::function<QDate()> today) { Session.Today = std::move(today); }

    // What tests and the benchmark wait for.
    bool IsLoading() const { return Session.Loading; }
    bool IsImporting() const;
    bool IsForecastShown() const;
    bool IsBilanRunning() const;
    bool IsDigestReady() const;
    bool IsUpdating() const;
    bool IsStatedForecastRunning() const;
    bool IsPlacingExample() const { return PlacingExample; }
    // The tasks still running, those the window asked to stop included.
    std::size_t RunningTasks() const { return Session.Tasks->Running(); }

    // Called with the folder each time an archive is opened (the program
    // remembers it).
    std::function<void(const QString&)> ArchiveOpened;
    // Starts the forecast window (the program, its working folder); tests
    // record it instead.
    std::function<bool(const QString& program, const QString& folder)> StartForecastWindow;
    // Ask for a folder (empty: none), and for station files to import
    // (none: none); tests answer in their place.
    std::function<QString(const QString& title, const QString& start)> ChooseFolder;
    std::function<QStringList(const QString& title)> ChooseFiles;
    // The installed example archive, found from the program's folder; tests
    // give their own.
    std::function<QString()> ExampleSource;

private:
    // Starts reading the archive at `folder`, and making its forecast, off
    // the GUI thread; gives what its cache keeps of tomorrow's forecast for
    // the files as they are.
    std::future<std::optional<TShownForecast>> ReadArchive(const QString& folder);
    // Says on the window that the archive is being read, showing the kept
    // forecast meanwhile.
    void ShowReading(const std::optional<TShownForecast>& kept);
    void ShowContent();
    void BuildMenus();
    // Puts the archive open first among the recent ones, and the menu after.
    void RememberArchive();
    void ShowRecentArchives();
    // Keeps the list in the program's settings, off the GUI thread: writing
    // them costs more than the rest of the window's start.
    void SaveRecentArchives();
    void CancelAll();
    // Copies the example into `folder` (unless it is already there) and
    // opens it; `asked`: the folder is the user's second choice.
    void PlaceExampleIn(const QString& folder, bool asked);
    // Says something about the archive on its tab (which it brings forward).
    void SayOnArchiveTab(const QString& text);

    TArchiveSession Session;
    TTaskHandle LoadTask;
    QTabWidget* Tabs = nullptr;
    TArchiveTab* ArchiveTab = nullptr;
    TForecastTab* ForecastTab = nullptr;
    TBilanTab* BilanTab = nullptr;
    TImportFlow* Import = nullptr;
    QMenu* ArchiveMenu = nullptr;
    QAction* RecentEnd = nullptr; // the separator after the recent archives
    QStringList Recent;           // the archives opened lately, the last first, as far as known
    bool RecentKnown = false;     // Recent holds those the settings kept too
    bool RecentSaving = false;    // a task reads and writes the settings
    bool RecentChanged = false;   // Recent changed since that task began
    bool PlacingExample = false;
};
