#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QMainWindow>
#include <QString>
#include <QStringList>

#include "bilan/ArchiveBilan.h"
#include "bilan/BilanWriters.h"
#include "forecast/Analogues.h"
#include "forecast/ArchiveForecast.h"
#include "ui/ArchiveContent.h"
#include "ui/TaskRunner.h"

class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSaveFile;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QWidget;
class TAnalogueList;
class TCompassRose;
class TProbabilityBars;

// Asks the user a yes-or-no question; tests put their own in its place.
using TConfirmBox = std::function<bool(QWidget* parent, const QString& title, const QString& text)>;
TConfirmBox SetConfirmBox(TConfirmBox box);
// Asks the user to pick one of `items`: its index, none when the user
// declines; tests put their own in its place.
using TChoiceBox = std::function<std::optional<int>(QWidget* parent, const QString& title, const QString& text,
                                                    const QStringList& items)>;
TChoiceBox SetChoiceBox(TChoiceBox box);

// The archive window: what an archive of year folders holds, its import,
// tomorrow's forecast by analogues with what the method is worth at this
// station, the bilan, and the forecast window on one of its years. Every
// long step runs off the GUI thread.
class TArchiveWindow final : public QMainWindow {
public:
    TArchiveWindow(const QString& folder, std::function<std::string()> decimalSeparator, QWidget* parent = nullptr);
    ~TArchiveWindow() override;

    QString Folder() const { return ArchiveFolder; }
    // Reads the archive again (after an import, or another folder).
    void OpenArchive(const QString& folder);
    // Imports station records (files, or one folder) into the archive.
    void ImportPaths(const QStringList& paths);
    // The forecast of the day after `evening`; none: after the archive's last day.
    void ShowForecast(std::optional<TCalendarDate> evening);
    void RunBilan(int firstYear, int lastYear);
    // Starts the forecast window in the year folder chosen.
    void OpenForecastWindow();

    // What tests and the benchmark wait for.
    bool IsLoading() const { return Loading; }
    bool IsImporting() const { return ImportRunning; }
    bool IsForecastShown() const { return ForecastShown; }
    bool IsBilanRunning() const { return BilanRunning; }
    bool IsDigestReady() const { return DigestReady; }
    // The tasks still running, those the window asked to stop included.
    std::size_t RunningTasks() const { return Tasks->Running(); }

    // Called with the folder each time an archive is opened (the program
    // remembers it).
    std::function<void(const QString&)> ArchiveOpened;
    // Starts the forecast window (the program, its working folder); tests
    // record it instead.
    std::function<bool(const QString& program, const QString& folder)> StartForecastWindow;

private:
    // Starts reading the archive, and making its forecast, off the GUI thread.
    void ReadArchive(const QString& folder);
    // Says on the window that the archive is being read.
    void ShowReading();
    void BuildArchiveTab(QWidget* tab);
    void BuildForecastTab(QWidget* tab);
    void BuildBilanTab(QWidget* tab);
    void EnsureArchiveTab();
    void EnsureBilanTab();
    void FillArchiveTab();
    void FillBilanYears();
    void ShowContent();
    void PresentForecast(const TArchiveForecast& made);
    void ShowDigest();
    void StartDigest();
    void RunImport(const QStringList& paths, bool force, std::optional<std::int32_t> station = std::nullopt);
    void ShowBilan(const TArchiveBilan& bilan, int firstYear, int lastYear);
    TBilanResult ResultOf(const TArchiveBilan& bilan) const;
    void SaveBilanFile(const QString& title, const QString& name, const QString& filter,
                       const std::function<bool(QSaveFile&)>& write);
    void SaveBilanCsv();
    void SaveBilanImage();
    void CancelAll();
    std::string Separator() const { return DecimalSeparator(); }

    std::function<std::string()> DecimalSeparator;
    QString ArchiveFolder;
    std::shared_ptr<const TArchiveContent> Content;
    std::optional<TBilanDigest> Digest;
    QString DigestProgress; // how far the digest's fits are, while they run
    std::unique_ptr<TArchiveBilan> LastBilan;
    std::uint64_t Generation = 0; // drops the results of work on an archive no longer shown
    std::uint64_t ForecastGeneration = 0;
    bool Loading = false;
    bool ImportRunning = false;
    bool ForecastShown = false;
    bool BilanRunning = false;
    bool DigestRunning = false;
    bool DigestReady = false;
    // The tasks the window may ask to stop.
    TTaskHandle LoadTask;
    TTaskHandle ForecastTask;
    TTaskHandle ImportTask;
    TTaskHandle BilanTask;
    TTaskHandle DigestTask;

    QTabWidget* Tabs = nullptr;
    QWidget* ArchiveTab = nullptr;
    QWidget* BilanTab = nullptr;
    // The archive
    QLabel* StationLabel = nullptr;
    QTableWidget* MonthGrid = nullptr;
    QPlainTextEdit* Remarks = nullptr;
    QPushButton* ImportFilesButton = nullptr;
    QPushButton* ImportFolderButton = nullptr;
    QProgressBar* ImportProgress = nullptr;
    QPushButton* ImportCancelButton = nullptr;
    QPlainTextEdit* ImportReport = nullptr;
    QComboBox* YearChoice = nullptr;
    QPushButton* OpenWindowButton = nullptr;
    // Tomorrow
    QDateEdit* ForecastDate = nullptr;
    QLabel* ForecastTitle = nullptr;
    QLabel* EveningLabel = nullptr;
    TCompassRose* Rose = nullptr;
    QWidget* FigurePanel = nullptr;
    TProbabilityBars* DirectionBars = nullptr;
    TProbabilityBars* SpeedBars = nullptr;
    TProbabilityBars* SkyBars = nullptr;
    QLabel* TempMinLabel = nullptr;
    QLabel* TempMaxLabel = nullptr;
    QLabel* RainLabel = nullptr;
    TAnalogueList* Analogues = nullptr;
    QLabel* WorthLabel = nullptr;
    // The bilan
    QSpinBox* FromYear = nullptr;
    QSpinBox* ToYear = nullptr;
    QPushButton* BilanButton = nullptr;
    QProgressBar* BilanProgress = nullptr;
    QPushButton* BilanCancelButton = nullptr;
    QLabel* BilanHeading = nullptr;
    QTableWidget* BilanTable = nullptr;
    QLabel* BilanPicture = nullptr;
    QPlainTextEdit* BilanRemarks = nullptr;
    QPushButton* SaveCsvButton = nullptr;
    QPushButton* SaveImageButton = nullptr;

    TTaskRunner* Tasks = nullptr;
};
