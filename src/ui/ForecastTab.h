#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <QString>
#include <QWidget>

#include "archive/OpeningForecast.h"
#include "data/Calendar.h"
#include "forecast/ArchiveForecast.h"
#include "forecast/ForecastReport.h"
#include "ui/ArchiveContent.h"
#include "ui/ArchiveSession.h"
#include "ui/TaskRunner.h"

class QDateEdit;
class QLabel;
class QProgressBar;
class QPushButton;
class TEveningPanel;
class TUpdateFlow;
class TAnalogueList;
class TCompassRose;
class TProbabilityBars;

// The tab « Demain »: tomorrow's forecast from an evening of the archive,
// with the probabilities of each value, the temperatures, the rain, the
// nearest evenings, and what the methods are worth at this station (the
// digest of the bilan of its last years, made in the background).
class TForecastTab final : public QWidget {
public:
    explicit TForecastTab(const TArchiveSession& session);

    // Lays the hidden figures out while the archive is read, so that their
    // headings and names are measured before the forecast is there.
    void PrepareFigures();
    // Another archive is being read: what was shown goes.
    void ShowReading();
    void ShowFailure(const QString& text);
    // The session's content is there: the days that can be forecast, or why
    // none can.
    void ShowContent();
    // The forecast of the day after `evening`; none: after the archive's last day.
    void Forecast(std::optional<TCalendarDate> evening);
    // A forecast made for the session's content, from one of its days.
    void Present(const TArchiveForecast& made);
    // The forecast from the record's last day kept in the archive's cache,
    // shown while the archive is read; the one made once it is read
    // replaces it only where it differs.
    void PresentKept(const TShownForecast& kept);
    // The forecast from the evening the « Ce soir » form states, kept in
    // the archive's soirs.csv where it can be.
    void ForecastStated();
    // « Mettre à jour le relevé ».
    void Update();
    void StartDigest();
    void Stop() const;

    bool ForecastShown() const { return IsForecastShown; }
    bool DigestReady() const { return IsDigestReady; }
    bool Updating() const;
    bool StatedRunning() const { return IsStatedRunning; }

    // The update wrote month files: the window reads the archive again.
    std::function<void()> Updated;

private:
    void Build();
    void ShowDigest();
    void ShowReport(const TShownForecast& shown, TEveningOrigin origin);
    void HideForecast();

    // The learned method's and the digest's cache faults, as the command
    // says them.
    void ShowCacheFaults();
    void PrefillEvening();

    const TArchiveSession& Session;
    bool IsForecastShown = false;
    bool DigestRunning = false;
    bool IsDigestReady = false;
    std::uint64_t ForecastGeneration = 0;
    std::optional<TBilanDigest> Digest;
    QString DigestProgress; // how far the digest's fits are, while they run
    TTaskHandle ForecastTask;
    TTaskHandle DigestTask;
    TTaskHandle StatedTask;
    bool IsStatedRunning = false;
    QString ForecastCacheFault;
    // What the figures show.
    std::optional<TShownForecast> Shown;
    TEveningOrigin ShownOrigin = TEveningOrigin::Record;
    bool ShownStale = false;

    QDateEdit* ForecastDate = nullptr;
    QLabel* Title = nullptr;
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
    QLabel* StaleNotice = nullptr;
    QPushButton* TonightButton = nullptr;
    QPushButton* UpdateButton = nullptr;
    QLabel* UpdateReport = nullptr;
    QLabel* CacheStatus = nullptr;
    TEveningPanel* Evening = nullptr;
    TUpdateFlow* UpdateRun = nullptr;
};
