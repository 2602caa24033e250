#pragma once

#include <functional>

#include <QString>
#include <QStringList>
#include <QWidget>

#include "ui/ArchiveSession.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;

// The import's controls, in the archive's tab; the import's flow drives
// them.
struct TImportControls {
    QPushButton* FilesButton = nullptr;
    QPushButton* FolderButton = nullptr;
    QProgressBar* Progress = nullptr;
    QPushButton* CancelButton = nullptr;
    QPlainTextEdit* Report = nullptr;
};

// The tab « L'archive »: the station, a grid of the month files by year and
// month, what did not read, the import, and the forecast window on one of
// the years. Built when first shown or used.
class TArchiveTab final : public QWidget {
public:
    explicit TArchiveTab(const TArchiveSession& session);

    void EnsureBuilt();
    bool IsBuilt() const { return Station != nullptr; }
    // Says that the archive is being read, once built.
    void ShowReading();
    // Shows the session's content, once built.
    void Fill();
    TImportControls& Import() { return ImportParts; }
    // The folder of the year chosen for the forecast window; empty: none.
    QString ChosenYearFolder() const;

    // What its buttons ask of the window.
    std::function<void(const QStringList&)> ImportRequested;
    std::function<void()> CancelImportRequested;
    std::function<void()> ForecastWindowRequested;
    // « Ouvrir l'exemple (Lelystad) », offered when no archive is there.
    std::function<void()> ExampleRequested;

private:
    void Build();

    const TArchiveSession& Session;
    QLabel* Station = nullptr;
    QTableWidget* MonthGrid = nullptr;
    QPlainTextEdit* Remarks = nullptr;
    TImportControls ImportParts;
    QComboBox* YearChoice = nullptr;
    QPushButton* OpenWindowButton = nullptr;
    QPushButton* ExampleButton = nullptr;
};
