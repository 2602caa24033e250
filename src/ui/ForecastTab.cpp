/*
 * Builds the tab for tomorrow's forecast and runs its slow work (forecasts, digest, form prefill)
 * in background tasks whose results come back through callbacks. A record forecast goes from
 * Forecast through Present to ShowReport; a stated evening goes from ForecastStated straight to
 * ShowReport, and a kept forecast enters by PresentKept. Callbacks compare the generation number
 * or content pointer they captured with the current one, so a late result for an older request or
 * archive is dropped. ShowReading comes before another archive's content: it stops the stated
 * task, frees the form and clears the digest. ShowContent then needs the session's content to be
 * set.
 */
#include "ui/ForecastTab.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStringList>
#include <QVBoxLayout>

#include "archive/StatedEvenings.h"
#include "data/CodeTables.h"
#include "data/Errors.h"
#include "data/FormatReal.h"
#include "forecast/AnalogueText.h"
#include "forecast/ForecastReport.h"
#include "qt/QtText.h"
#include "ui/EveningPanel.h"
#include "ui/UpdateFlow.h"
#include "ui/WindowParts.h"
#include "ui/widgets/AnalogueList.h"
#include "ui/widgets/CompassRose.h"
#include "ui/widgets/ProbabilityBars.h"

// The session is held by reference, so it must outlive the tab and the lambdas that Build
// connects. Build runs once, here; the other methods use the widgets it creates without testing
// them for null.
TForecastTab::TForecastTab(const TArchiveSession& session) : Session(session) {
    Build();
}

// Polishing comes first because it applies the style's fonts, and the names and the layout must be
// measured with the fonts that will be painted. Activating the layout by hand does, while the
// panel is hidden, work that Qt would otherwise leave until it is shown.
void TForecastTab::PrepareFigures() {
    FigurePanel->ensurePolished();
    for (TProbabilityBars* bars : {DirectionBars, SpeedBars, SkyBars})
        bars->PrepareNames();
    FigurePanel->layout()->activate();
}

void TForecastTab::ShowReading() {
    HideForecast();
    IsDigestReady = false;
    DigestRunning = false;
    Digest.reset();
    // A record forecast still under way captured the older number, so its callback finds a
    // mismatch and leaves the new title alone.
    ++ForecastGeneration;
    Title->setText("Lecture de l'archive " + Session.Folder + "…");
    WorthLabel->clear();
    ForecastCacheFault.clear();
    ShowCacheFaults();
    Evening->ClearFaults();
    Evening->ShowStatus({});
    Evening->SetDate(Session.Today());
    // A stated forecast under way was for the archive shown before.
    StatedTask.Stop();
    // The stated task's callback returns before it clears this flag once the content has changed.
    // Without the reset here, ForecastStated would go on refusing requests and the form would stay
    // busy.
    IsStatedRunning = false;
    Evening->SetBusy(false);
}

void TForecastTab::ShowFailure(const QString& text) {
    HideForecast();
    Title->setText(text);
    // A stated forecast asked while the archive was read is not made.
    IsStatedRunning = false;
    Evening->SetBusy(false);
}

// Forgets the remembered report as well as hiding the widgets, so the next ShowReport lays
// everything out again. The title is left as it is: callers write their own text after this call.
void TForecastTab::HideForecast() {
    IsForecastShown = false;
    Shown.reset();
    FigurePanel->hide();
    StaleNotice->hide();
    TonightButton->hide();
}

// Leaves the generation counters and flags unchanged, so a callback that still arrives relies on
// outcome.Cancelled to show nothing.
void TForecastTab::Stop() const {
    ForecastTask.Stop();
    DigestTask.Stop();
    StatedTask.Stop();
    UpdateRun->Stop();
}

bool TForecastTab::Updating() const {
    return UpdateRun->Running();
}

void TForecastTab::Update() {
    UpdateReport->show();
    UpdateRun->Run();
}

// Session.Content must be set, as it is dereferenced untested. An archive without a dated day
// returns before days[0] and days[Size() - 1] are read; the message tells an archive with no years
// from one whose years hold no dated day.
void TForecastTab::ShowContent() {
    const TArchiveContent& content = *Session.Content;
    if (content.Analogues.Days.Size() == 0) {
        HideForecast();
        Title->setText(content.Months.Years.empty()
                           ? "Pas de prévision : l'archive ne contient aucune année. Importez d'abord le "
                             "relevé d'une station (onglet « L'archive »)."
                           : "Pas de prévision : aucun jour daté dans l'archive (des dossiers AAAA de "
                             "fichiers de mois sont attendus).");
        return;
    }
    const TDayArchive& days = content.Analogues.Days;
    // The field holds the day forecast, not the evening it starts from, hence one day added at
    // both ends: a record from 1 January 1990 to 31 December 2020 allows 2 January 1990 to 1
    // January 2021. A gap inside the record is not excluded here; Forecast answers for it.
    ForecastDate->setDateRange(QDateOf(days[0].Date).addDays(1), QDateOf(days[days.Size() - 1].Date).addDays(1));
    Evening->SetDate(Session.Today());
    PrefillEvening();
}

// Reads the stated evenings off the window's thread and fills the form with the last one in the
// list. The task holds its own share of the content, so the folder name stays valid even if the
// session moves to another archive meanwhile.
void TForecastTab::PrefillEvening() {
    const std::shared_ptr<const TArchiveContent> content = Session.Content;
    const std::uint64_t generation = Session.Generation;
    Session.Tasks->Run<std::vector<TStatedEvening>>(
        [content](const TTaskControl&) { return ReadStatedEvenings(content->Folder); },
        [this, generation](std::vector<TStatedEvening> evenings, const TTaskRunner::TOutcome& outcome) {
            // The session's generation is compared, not ForecastGeneration: a forecast asked in
            // the meantime does not make the prefill out of date, but another archive does.
            if (generation != Session.Generation || outcome.Cancelled)
                return;
            if (outcome.Failed)
                Evening->ShowStatus(Text(outcome.Error));
            else if (!evenings.empty())
                Evening->Prefill(evenings.back(), Session.Separator());
        });
}

// Widgets are created without a parent and get one when their layout is attached to a widget, so a
// row or section left unattached would leave its widgets unowned. Figures built here stay empty
// until ShowReport fills them.
void TForecastTab::Build() {
    auto* outer = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    auto* dateLabel = new QLabel("Prévoir &le :");
    ForecastDate = new QDateEdit;
    ForecastDate->setObjectName("DatePrevue");
    ForecastDate->setAccessibleName("Jour prévu");
    ForecastDate->setCalendarPopup(true);
    ForecastDate->setDisplayFormat("dd/MM/yyyy");
    // The buddy is what makes the label's Alt+L reach the date field; a label cannot take the
    // focus itself.
    dateLabel->setBuddy(ForecastDate);
    auto* forecastButton = Button("Prevoir", "&Prévoir");
    auto* lastDayButton = Button("LendemainDernierJour", "Lendemain du dernier &jour");
    row->addWidget(dateLabel);
    row->addWidget(ForecastDate);
    row->addWidget(forecastButton);
    row->addWidget(lastDayButton);
    row->addStretch();
    UpdateButton = Button("MettreAJour", "&Mettre à jour le relevé");
    row->addWidget(UpdateButton);
    outer->addLayout(row);
    connect(forecastButton, &QPushButton::clicked, this,
            [this] { Forecast(DateOf(ForecastDate->date().addDays(-1))); });
    connect(lastDayButton, &QPushButton::clicked, this, [this] { Forecast(std::nullopt); });

    // The record brought up to date from its provider: asked by the user
    // only, never on the window's own.
    auto* updateRow = new QHBoxLayout;
    // The update's controls are gathered before the TUpdateFlow that receives them is made, so
    // they must all be filled in by then.
    TUpdateControls update;
    update.Button = UpdateButton;
    update.Progress = ProgressBar("ProgressionMiseAJour", "Progression de la mise à jour du relevé");
    update.Cancel = CancelButton("AnnulerMiseAJour", "Annuler la mise à jour du relevé");
    update.Report = UpdateReport = NamedLabel("CompteRenduMiseAJour", true);
    updateRow->addWidget(update.Progress);
    updateRow->addWidget(update.Cancel);
    updateRow->addWidget(UpdateReport, 1);
    outer->addLayout(updateRow);
    UpdateReport->hide();

    // The form, the forecast and its figures scroll on a small screen,
    // rather than go under its edge.
    auto* body = new QWidget;
    body->setObjectName("CorpsDemain");
    auto* inner = new QVBoxLayout(body);
    inner->setContentsMargins(0, 0, 0, 0);
    auto* bodyArea = new QScrollArea;
    bodyArea->setObjectName("DefilementDemain");
    bodyArea->setFrameShape(QFrame::NoFrame);
    bodyArea->setWidgetResizable(true);
    // The body gets its layout before it is handed to the scroll area, as QScrollArea requires;
    // what is added to that layout later still shows.
    bodyArea->setWidget(body);
    outer->addWidget(bodyArea, 1);
    UpdateRun = new TUpdateFlow(this, Session, update);
    // Updated is looked up when the update reports, not now, so the window can assign it after
    // construction. The test matters because calling an empty std::function throws.
    UpdateRun->Updated = [this] {
        if (Updated)
            Updated();
    };
    connect(UpdateButton, &QPushButton::clicked, this, [this] { Update(); });

    Evening = new TEveningPanel;
    Evening->ForecastRequested = [this] { ForecastStated(); };
    inner->addWidget(Evening);

    // The evening's origin makes it longer than the window is wide: a plain
    // label, which wraps at its words when narrower and is laid out once.
    Title = NamedLabel("TitrePrevision");
    QFont bold = Title->font();
    bold.setBold(true);
    Title->setFont(bold);
    EveningLabel = NamedLabel("Soir");
    WorthLabel = NamedLabel("ValeurDeLaMethode");
    inner->addWidget(Title);
    // A record that stopped before yesterday forecasts a day gone: said in
    // words, with the two ways to tomorrow.
    auto* staleRow = new QHBoxLayout;
    StaleNotice = NamedLabel("AvisReleveAncien");
    TonightButton = Button("AllerCeSoir", "Ce s&oir");
    staleRow->addWidget(StaleNotice, 1);
    staleRow->addWidget(TonightButton, 0, Qt::AlignTop);
    inner->addLayout(staleRow);
    StaleNotice->hide();
    TonightButton->hide();
    connect(TonightButton, &QPushButton::clicked, this, [this] { Evening->FocusForm(); });

    // The figures stay hidden until the first forecast is there, so that the
    // panel is laid out and painted once.
    FigurePanel = new QWidget;
    FigurePanel->setObjectName("Chiffres");
    auto* panel = new QVBoxLayout(FigurePanel);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->addWidget(WorthLabel);
    panel->addWidget(EveningLabel);
    // The first argument serves only for its type, which picks the table ReportText reads. Codes
    // start at 1 while the list starts at 0, so the name of code 3 is at index 2.
    const auto names = [](auto tableTag, std::int32_t count) {
        QStringList list;
        for (std::int32_t code = 1; code <= count; ++code)
            list << Text(ReportText<decltype(tableTag)>(code));
        return list;
    };
    // Headings rather than group boxes: their frames cost as much to paint
    // as the figures.
    const auto section = [](const QString& heading) {
        auto* layout = new QVBoxLayout;
        auto* label = new QLabel(heading);
        QFont headingFont = label->font();
        headingFont.setBold(true);
        label->setFont(headingFont);
        layout->addWidget(label);
        return layout;
    };
    auto* codes = new QHBoxLayout;
    QVBoxLayout* direction = section("Direction du vent");
    auto* directionRow = new QHBoxLayout;
    Rose = new TCompassRose;
    directionRow->addWidget(Rose);
    DirectionBars = new TProbabilityBars("BarresDirection", "Direction du vent", names(TWindDirection{}, 8));
    directionRow->addWidget(DirectionBars, 1, Qt::AlignTop);
    direction->addLayout(directionRow);
    direction->addStretch();
    // Halves: the sky's names are as long as the rose and its names.
    codes->addLayout(direction, 1);
    auto* right = new QVBoxLayout;
    QVBoxLayout* speed = section("Vitesse du vent");
    SpeedBars = new TProbabilityBars("BarresVitesse", "Vitesse du vent", names(TWindSpeed{}, 4));
    speed->addWidget(SpeedBars);
    QVBoxLayout* sky = section("État du ciel");
    SkyBars = new TProbabilityBars("BarresCiel", "État du ciel", names(TSkyState{}, 4));
    sky->addWidget(SkyBars);
    right->addLayout(speed);
    right->addLayout(sky);
    right->addStretch();
    codes->addLayout(right, 1);
    panel->addLayout(codes);

    auto* figures = new QHBoxLayout;
    TempMinLabel = NamedLabel("TemperatureMinimale");
    TempMaxLabel = NamedLabel("TemperatureMaximale");
    RainLabel = NamedLabel("Pluie");
    figures->addWidget(TempMinLabel);
    figures->addWidget(TempMaxLabel);
    figures->addWidget(RainLabel);
    panel->addLayout(figures);

    QVBoxLayout* analogues = section("Les cinq soirs les plus proches, et leur lendemain");
    Analogues = new TAnalogueList;
    // On a small screen the ten lines scroll, rather than go under the edge.
    auto* analogueArea = new QScrollArea;
    analogueArea->setObjectName("DefilementAnalogues");
    analogueArea->setFrameShape(QFrame::NoFrame);
    analogueArea->setWidgetResizable(true);
    analogueArea->setWidget(Analogues);
    analogues->addWidget(analogueArea, 1);
    panel->addLayout(analogues, 1);
    inner->addWidget(FigurePanel, 1);
    FigurePanel->hide();
    CacheStatus = NamedLabel("EtatCache", true);
    inner->addWidget(CacheStatus);
    CacheStatus->hide();
}

// Finds the evening's index in the archive, then makes the forecast in a task and hands it to
// Present. With no evening given, the last day is used. Nothing happens when the archive has no
// dated day.
void TForecastTab::Forecast(std::optional<TCalendarDate> evening) {
    // A forecast needs the archive's days: asked while they are read, it
    // waits for them.
    if (Session.AfterLoading([this, evening] { Forecast(evening); })) {
        // ForecastShown() answers false from the moment of the request, even if a kept forecast is
        // still on the screen.
        IsForecastShown = false;
        return;
    }
    if (!Session.Content || Session.Content->Analogues.Days.Size() == 0)
        return;
    const std::shared_ptr<const TArchiveContent> content = Session.Content;
    const TDayArchive& days = content->Analogues.Days;
    const std::int32_t index = evening ? days.IndexOf(*evening) : days.Size() - 1;
    // Only a date that was looked up and not found gives a negative index, since the archive is
    // not empty here; evening therefore holds a value when the message reads it.
    if (index < 0) {
        FigurePanel->hide();
        Title->setText("Pas de prévision : le " + Text(DateText(*evening)) +
                       " n'est pas dans l'archive, il faut le soir de la veille du jour prévu.");
        return;
    }
    // With the flag cleared, ShowReport's shortcut for an identical report does not apply, so a
    // title changed since the last forecast is written again even if the figures are the same.
    IsForecastShown = false;
    // The counter is shared with ForecastStated, so whichever kind of forecast was asked last is
    // the one shown. A stated forecast under way is not stopped here; its result is dropped by its
    // number.
    const std::uint64_t generation = ++ForecastGeneration;
    ForecastTask.Stop();
    ForecastTask = Session.Tasks->Run<TArchiveForecast>(
        [content, index](const TTaskControl& control) {
            return ForecastOfArchive(content->Folder, content->Analogues.Days, index, kWindowMethod, control.Stop());
        },
        [this, content, generation](TArchiveForecast forecast, const TTaskRunner::TOutcome& outcome) {
            if (generation != ForecastGeneration || content != Session.Content || outcome.Cancelled)
                return;
            if (outcome.Failed) {
                Title->setText("La prévision a échoué : " + Text(outcome.Error));
                return;
            }
            Present(forecast);
        });
}

// Forecast.Evening is an index into the days of the session's current content, so that content
// must be the one the forecast was made from. In a record of 3650 days, index 3649 counts as the
// last day and 3648 as an ordinary one.
void TForecastTab::Present(const TArchiveForecast& made) {
    const TDayArchive& days = Session.Content->Analogues.Days;
    const TEveningOrigin origin =
        made.Forecast.Evening == days.Size() - 1 ? TEveningOrigin::RecordLastDay : TEveningOrigin::Record;
    ShowReport(ShownForecastOf(days, made, Session.Separator(), origin), origin);
}

// Needs no archive content: the report carries its own dates and texts, which is why it can be
// shown while the archive is still being read.
void TForecastTab::PresentKept(const TShownForecast& kept) {
    ShowReport(kept, TEveningOrigin::RecordLastDay);
}

void TForecastTab::ShowReport(const TShownForecast& shown, TEveningOrigin origin) {
    // An evening of yesterday is still current. If today is 12 March, a record that ends on 11
    // March is not stale and one that ends on 10 March is.
    const bool stale = origin == TEveningOrigin::RecordLastDay && QDateOf(shown.Evening) < Session.Today().addDays(-1);
    // The forecast kept from the last opening, made again: nothing to lay
    // out again.
    if (IsForecastShown && Shown == shown && ShownOrigin == origin && ShownStale == stale)
        return;
    Shown = shown;
    ShownOrigin = origin;
    ShownStale = stale;
    // The lines previsions-cli prevision prints, laid out.
    const TArchiveForecastReport& report = shown.Report;
    Title->setText(Text(report.Title));
    QStringList evening;
    for (const std::string& line : report.Evening)
        evening << Text(line);
    EveningLabel->setText(evening.join("\n"));
    // A stated evening leaves the date field alone. Its day is not in the archive, so « Prévoir »
    // on the following day would look for an evening that cannot be found, and the date may lie
    // beyond the range set by ShowContent.
    if (origin != TEveningOrigin::Stated)
        ForecastDate->setDate(QDateOf(shown.Date));
    if (stale)
        StaleNotice->setText("Le relevé s'arrête au " + Text(DateText(shown.Evening)) +
                             " : cette prévision est celle du " + Text(DateText(shown.Date)) +
                             ". Pour demain, indiquez le temps de ce soir (« Ce soir ») ou mettez le relevé à jour "
                             "(« Mettre à jour le relevé »).");
    StaleNotice->setVisible(stale);
    TonightButton->setVisible(stale);
    DirectionBars->SetProbabilities(shown.Direction, shown.DirectionCode);
    SpeedBars->SetProbabilities(shown.Speed, shown.SpeedCode);
    SkyBars->SetProbabilities(shown.Sky, shown.SkyCode);
    Rose->SetProbabilities(shown.Direction);
    TempMinLabel->setText(Text(report.TempMin));
    TempMaxLabel->setText(Text(report.TempMax));
    RainLabel->setText(Text(report.Rain));
    QStringList lines;
    // Two entries go in for each analogue, the evening and then its next day indented by two
    // spaces: five analogues make ten lines.
    for (const TAnalogueReport& analogue : report.Analogues)
        lines << Text(analogue.Evening) << "  " + Text(analogue.Next);
    Analogues->SetLines(lines);
    ForecastCacheFault = Text(shown.CacheFault);
    ShowCacheFaults();
    FigurePanel->show();
    IsForecastShown = true;
}

// Joins the faults of two independent sources, so it is called again whenever either may have
// changed: a new report, a finished digest or another archive. With no fault the label is hidden
// and takes no room.
void TForecastTab::ShowCacheFaults() {
    QStringList faults;
    if (!ForecastCacheFault.isEmpty())
        faults << ForecastCacheFault + " (les modèles ajustés ne sont pas gardés)";
    if (Digest && !Digest->CacheFault.empty())
        faults << Text(Digest->CacheFault) + " (le bilan de l'archive n'est pas gardé)";
    CacheStatus->setText(faults.join("\n"));
    CacheStatus->setVisible(!faults.isEmpty());
}

// Checks the form, then keeps the evening and forecasts from it in one task. One request runs at a
// time: IsStatedRunning is set from the moment it is accepted, or put off until the archive is
// read, and a second one is ignored.
void TForecastTab::ForecastStated() {
    // Made, from what the form says then, once the archive is read.
    if (Session.AfterLoading([this] {
            // The flag was set when the request was put off; it has to be cleared before the
            // second call, which would otherwise take itself for a duplicate and return.
            IsStatedRunning = false;
            Evening->SetBusy(false);
            ForecastStated();
        })) {
        IsStatedRunning = true;
        Evening->SetBusy(true);
        return;
    }
    if (!Session.Content || Session.Content->Analogues.Days.Size() == 0 || IsStatedRunning)
        return;
    Evening->ClearFaults();
    Evening->ShowStatus({});
    // The command's own parser: the same refusals, in the same words.
    auto parsed = ParseStatedEvening(Evening->FieldsText(), DateOf(Session.Today()));
    if (const auto* fault = std::get_if<TStatedEveningFault>(&parsed)) {
        Evening->ShowFault(fault->Field, Text(fault->Message));
        return;
    }
    const TStatedEvening stated = std::get<TStatedEvening>(parsed);
    const std::shared_ptr<const TArchiveContent> content = Session.Content;
    const std::string date = DateText(stated.Date);
    // A day the archive already holds is refused, so a stated evening never competes with the
    // record's own values for the same date.
    if (content->Analogues.Days.IndexOf(stated.Date) >= 0) {
        Evening->ShowFault("date", "le " + Text(date) +
                                       " est dans l'archive : le relevé y fait foi (« Prévoir » le prévoit depuis ce "
                                       "soir-là)");
        return;
    }
    // Carries the forecast and the sentence about the kept evening together, since a task returns
    // a single value.
    struct TStatedMade {
        TStatedForecast Made;
        std::string Kept;
    };
    IsStatedRunning = true;
    Evening->SetBusy(true);
    Title->setText("Prévision depuis le soir du " + Text(date) + "…");
    const std::uint64_t generation = ++ForecastGeneration;
    // The title now announces the stated forecast; a record forecast still running could only be
    // dropped by its number, so its work is cut short.
    ForecastTask.Stop();
    StatedTask = Session.Tasks->Run<TStatedMade>(
        [content, stated, date](const TTaskControl&) {
            TStatedMade made;
            std::vector<TStatedEvening> earlier;
            // Kept first, under the archive's lock where the earlier
            // evenings are read; an archive that cannot be written still
            // forecasts.
            try {
                const TKeptEvenings keeping = KeepStatedEvening(content->Folder, stated);
                earlier = keeping.Evenings;
                made.Kept = "Soir du " + date + " gardé dans « " + StatedEveningsFile(content->Folder).string() +
                            (keeping.Replaced ? " », à la place de celui indiqué avant pour ce jour." : " ».");
            } catch (const TProgramError& error) {
                // Failing to keep the evening becomes part of the status text, not a failure of
                // the task. If the second read fails too, earlier stays empty and the forecast is
                // still attempted.
                made.Kept = "Le soir du " + date + " n'est pas gardé : " + error.what();
                try {
                    earlier = ReadStatedEvenings(content->Folder);
                } catch (const TProgramError&) {
                    // Named above when the file is at fault; the forecast
                    // does without the earlier evenings.
                }
            }
            made.Made =
                ForecastOfStatedEvening(content->Folder, content->Analogues.Days, earlier, stated, kWindowMethod);
            return made;
        },
        [this, content, generation](TStatedMade made, const TTaskRunner::TOutcome& outcome) {
            // This test comes before the flag is cleared: for another archive the flag has been
            // reset by ShowReading and may already stand for a newer request, which must not be
            // released here.
            if (content != Session.Content)
                return;
            IsStatedRunning = false;
            Evening->SetBusy(false);
            // Tested after the form is freed: a later « Prévoir » makes this result unwanted, but
            // the form must still accept a new evening.
            if (generation != ForecastGeneration || outcome.Cancelled)
                return;
            if (outcome.Failed) {
                Title->setText("La prévision a échoué : " + Text(outcome.Error));
                return;
            }
            // The days come from the forecast's own result, not from the session's content, which
            // does not hold the stated evening.
            ShowReport(ShownForecastOf(made.Made.Days, made.Made.Made, Session.Separator(), TEveningOrigin::Stated),
                       TEveningOrigin::Stated);
            Evening->ShowStatus(Text(made.Kept));
        });
}

// Scores the methods in the background, for an archive that has at least one month. Digest goes
// from empty to partial to final, and ShowDigest is called at each step; IsDigestReady is set only
// for the final one.
void TForecastTab::StartDigest() {
    const std::shared_ptr<const TArchiveContent> content = Session.Content;
    if (!content || content->Months.Months.empty())
        return;
    DigestRunning = true;
    DigestProgress.clear();
    ShowDigest();
    const std::uint64_t generation = Session.Generation;
    // The learned method's fits, one at a time, are most of a digest's time
    // on a long archive: the figures without them are shown first, and the
    // line says how far the fits are. What the task says on its way reaches
    // the window through the runner, never `this` from its thread.
    const auto shown = [this, generation](std::function<void()> show) {
        return [this, generation, show = std::move(show)] {
            if (generation == Session.Generation && DigestRunning)
                show();
        };
    };
    const auto withoutLearned = [this, shown](const TBilanDigest& digest) {
        return shown([this, digest] {
            Digest = digest;
            ShowDigest();
        });
    };
    const auto fitProgress = [this, shown](std::size_t done, std::size_t total) {
        return shown([this, done, total] {
            // The plural follows the number of years done: 1 of 10 reads « 1 année sur 10 », 3 of
            // 10 reads « 3 années sur 10 ».
            DigestProgress = "ajustement de la méthode statistique : " + QString::number(done) +
                             (done == 1 ? " année sur " : " années sur ") + QString::number(total);
            ShowDigest();
        });
    };
    DigestTask = Session.Tasks->Run<TBilanDigest>(
        [content, withoutLearned, fitProgress](const TTaskControl& control) {
            TDigestWatch watch;
            // control is borrowed by reference, for use during the DigestOfArchive call below; the
            // digest itself is copied into the posted closure, so it can outlive the task's own.
            watch.WithoutLearned = [&control, withoutLearned](const TBilanDigest& digest) {
                control.Post(withoutLearned(digest));
            };
            watch.FitProgress = [&control, fitProgress](std::size_t done, std::size_t total) {
                control.Post(fitProgress(done, total));
            };
            return DigestOfArchive(content, control.Stop(), watch);
        },
        [this, generation](TBilanDigest digest, const TTaskRunner::TOutcome& outcome) {
            // DigestRunning is left alone for an older generation, since it may already belong to
            // the digest of the archive that followed.
            if (generation != Session.Generation)
                return;
            DigestRunning = false;
            if (outcome.Cancelled)
                return;
            if (outcome.Failed) {
                WorthLabel->setText("Le bilan de l'archive a échoué : " + Text(outcome.Error));
                return;
            }
            Digest = std::move(digest);
            IsDigestReady = true;
            ShowDigest();
            ShowCacheFaults();
        });
}

// Writes the waiting line while there is no digest; afterwards it compares one method with
// persistence, and adds a last line while the fits go on. DigestProgress is not cleared at the
// end, but it is no longer displayed once DigestRunning is false.
void TForecastTab::ShowDigest() {
    const QString progress = DigestProgress.isEmpty() ? QString() : " (" + DigestProgress + ")";
    if (!Digest) {
        WorthLabel->setText("Ce que vaut la méthode à cette station : bilan de l'archive en cours" + progress + "…");
        return;
    }
    const std::string separator = Session.Separator();
    // The method whose forecast the panel shows, where the bilan scored it.
    std::string method = "method";
    QString methodText = "la méthode du programme";
    // The direction score serves as the test of whether a method was scored at all; a score of
    // zero still counts as present. Failing "default", "analogs" is tried, and failing both the
    // generic "method" stays.
    if (Digest->Value("default", "direction", "pc")) {
        method = "default";
        methodText = "la prévision par défaut (analogues et méthode statistique)";
    } else if (Digest->Value("analogs", "direction", "pc")) {
        method = "analogs";
        methodText = "les analogues (l'une des deux méthodes de la prévision)";
    }
    // A score the digest does not hold is shown as "?", so one missing variable does not hide the
    // rest of the line.
    const auto percent = [&](const std::string& name, const char* variable) {
        const auto value = Digest->Value(name, variable, "pc");
        return value ? Text(Percent(*value)) : QString("?");
    };
    // The error is written with one decimal and the session's separator: with a comma, 1.84 reads
    // « 1,8 °C ».
    const auto error = [&](const std::string& name, const char* variable) {
        const auto value = Digest->Value(name, variable, "mae");
        return value ? Text(FormatFixed(*value, 1, separator)) + " °C" : QString("?");
    };
    const auto part = [&](const std::string& name) {
        return "direction juste " + percent(name, "direction") + ", ciel " + percent(name, "sky") + ", vitesse " +
               percent(name, "speed") + ", erreur moyenne T° min " + error(name, "tmin") + ", T° max " +
               error(name, "tmax");
    };
    // A first year of zero or less means no period to name, and the parenthesis is left out; 2011
    // and 2020 give « (bilan de 2011 à 2020) ».
    const QString years = Digest->FirstYear > 0 ? " (bilan de " + QString::number(Digest->FirstYear) + " à " +
                                                      QString::number(Digest->LastYear) + ")"
                                                : QString();
    WorthLabel->setText(
        "Ce que valent les méthodes à cette station" + years + " :\n" + methodText + " : " + part(method) +
        " ;\nla persistance : " + part("persistence") + "." +
        (DigestRunning ? "\nLa prévision par défaut est en cours de bilan" + progress + "…" : QString()));
}
