#pragma once

#include <functional>
#include <memory>

#include <QString>
#include <QWidget>

#include "bilan/ArchiveBilan.h"
#include "bilan/BilanWriters.h"
#include "ui/ArchiveSession.h"
#include "ui/TaskRunner.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSaveFile;
class QSpinBox;
class QTableWidget;

// The tab « Le bilan »: the bilan of the years chosen, as previsions-cli
// bilan makes it, its table, its picture, and both saved as the command
// writes them. Built when first shown or used.
class TBilanTab final : public QWidget {
public:
    explicit TBilanTab(const TArchiveSession& session);

    void EnsureBuilt();
    bool IsBuilt() const { return Table != nullptr; }
    // The years of the session's content, once built.
    void FillYears();
    void Run(int firstYear, int lastYear);
    bool Running() const { return IsRunning; }
    void Stop() const { Task.Stop(); }

private:
    void Build();
    void Show(const TArchiveBilan& bilan, int firstYear, int lastYear);
    TBilanResult ResultOf(const TArchiveBilan& bilan) const;
    void SaveFile(const QString& title, const QString& name, const QString& filter,
                  const std::function<bool(QSaveFile&)>& write);
    void SaveCsv();
    void SaveImage();

    const TArchiveSession& Session;
    bool IsRunning = false;
    TTaskHandle Task;
    std::unique_ptr<TArchiveBilan> LastBilan;

    QSpinBox* FromYear = nullptr;
    QSpinBox* ToYear = nullptr;
    QPushButton* BilanButton = nullptr;
    QProgressBar* Progress = nullptr;
    QPushButton* CancelBilanButton = nullptr;
    QLabel* Heading = nullptr;
    QTableWidget* Table = nullptr;
    QLabel* Picture = nullptr;
    QPlainTextEdit* Remarks = nullptr;
    QPushButton* SaveCsvButton = nullptr;
    QPushButton* SaveImageButton = nullptr;
};
