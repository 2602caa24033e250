/*
 * Runs a bilan over a range of years off the GUI thread and presents its scores as a table, a
 * picture and a list of remarks, which can be saved as csv or PNG. The widgets are made on first
 * need by EnsureBuilt, and the year boxes are filled from the archive held by the session. Run
 * passes its settings to a task and takes the outcome back in a callback, which drops it if the
 * session's generation has changed meanwhile. A bilan that arrives is first displayed by Show,
 * then kept in LastBilan, from which both save actions write.
 */
#include "ui/BilanTab.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

#include "data/Errors.h"
#include "data/FormatReal.h"
#include "data/Variables.h"
#include "qt/BilanImage.h"
#include "qt/QtText.h"
#include "ui/ErrorGuard.h"
#include "ui/Progress.h"
#include "ui/WindowParts.h"

namespace fs = std::filesystem;

namespace {

// The bilan's bar while the learned method is fitted for each year scored.
constexpr const char* kFitsFormat = "Ajustement de la méthode statistique : %p %";
// Then while the bilan's forecasts are replayed.
constexpr const char* kReplayFormat = "Prévisions rejouées : %p %";
// The bar's share of the fits, in thousandths: they take most of the time.
constexpr int kFitsShare = 800;

} // namespace

// Makes no widget: the pointers to them are set by Build, so code that uses them must go through
// EnsureBuilt or test IsBuilt first.
TBilanTab::TBilanTab(const TArchiveSession& session) : Session(session) {}

// May be called any number of times; only the first call builds. FillYears follows Build because
// it does nothing on an unbuilt tab, so an archive read earlier has not yet reached the year
// boxes.
void TBilanTab::EnsureBuilt() {
    if (IsBuilt())
        return;
    Build();
    FillYears();
}

void TBilanTab::Build() {
    auto* outer = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    FromYear = new QSpinBox;
    FromYear->setObjectName("DeLAnnee");
    FromYear->setAccessibleName("Première année jugée");
    ToYear = new QSpinBox;
    ToYear->setObjectName("ALAnnee");
    ToYear->setAccessibleName("Dernière année jugée");
    for (QSpinBox* box : {FromYear, ToYear}) {
        // 0 stands for no year at all, in an archive without any.
        box->setRange(0, 9999);
        // A spin box shows this text in place of its minimum, so a value of 0 reads as a dash.
        box->setSpecialValueText("–");
    }
    auto* fromLabel = new QLabel("Années jugées, d&e");
    // The buddy gives the label's mnemonic its effect: the key marked by & moves the focus to the
    // box.
    fromLabel->setBuddy(FromYear);
    auto* toLabel = new QLabel("&à");
    toLabel->setBuddy(ToYear);
    BilanButton = Button("CalculerBilan", "&Calculer le bilan");
    Progress = ProgressBar("ProgressionBilan", "Progression du bilan");
    CancelBilanButton = CancelButton("AnnulerBilan", "Annuler le bilan");
    Progress->hide();
    CancelBilanButton->hide();
    for (QWidget* widget : std::initializer_list<QWidget*>{fromLabel, FromYear, toLabel, ToYear, BilanButton})
        row->addWidget(widget);
    row->addStretch();
    outer->addLayout(row);
    // The bar on a line of its own, as wide as its longest text.
    FitProgressText(Progress, {kFitsFormat, kReplayFormat});
    auto* progressRow = new QHBoxLayout;
    progressRow->addWidget(Progress, 1);
    progressRow->addWidget(CancelBilanButton);
    outer->addLayout(progressRow);
    connect(BilanButton, &QPushButton::clicked, this, [this] { Run(FromYear->value(), ToYear->value()); });
    // Stopping is only a request, so the bar stays until the task's callback hides it. The button
    // is disabled to show that the request was taken; the next Run enables it again.
    connect(CancelBilanButton, &QPushButton::clicked, this, [this] {
        Task.Stop();
        CancelBilanButton->setEnabled(false);
    });

    // Serves as the tab's status line too: the invitation, a refused range, a run under way, its
    // failure and the final caption all appear here.
    Heading = NamedLabel("TitreBilan", true);
    Heading->setText("Choisissez les années à juger, puis « Calculer le bilan ».");
    outer->addWidget(Heading);
    Table = new QTableWidget(0, 0);
    Table->setObjectName("TableauBilan");
    Table->setAccessibleName("Scores des méthodes, avec leurs intervalles à 95 %");
    // Tab then leaves the table instead of walking through its cells, so the keyboard can reach
    // the controls after it.
    Table->setTabKeyNavigation(false);
    Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The table and the picture share the tab's height, the picture the
    // larger part; the user moves the line between them.
    auto* split = new QSplitter(Qt::Vertical);
    split->setObjectName("PartageBilan");
    split->setChildrenCollapsible(false);
    split->addWidget(Table);
    Picture = new QLabel;
    Picture->setObjectName("ImageBilan");
    Picture->setAccessibleName("Image du bilan : l'habileté de la méthode contre chaque référence");
    Picture->setAlignment(Qt::AlignCenter);
    auto* pictureArea = new QScrollArea;
    pictureArea->setWidget(Picture);
    pictureArea->setWidgetResizable(true);
    split->addWidget(pictureArea);
    // The stretch factors divide the height gained or lost when the window is resized, while the
    // sizes set the starting split; both hold the ratio 2 to 3.
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);
    split->setSizes({200, 300});
    outer->addWidget(split, 1);
    Remarks = ReadOnlyText("RemarquesBilan", "Mois laissés de côté par le bilan");
    // Room for three lines and 12 pixels around them: with a line spacing of 16 that makes 60
    // pixels. Longer lists scroll.
    Remarks->setMaximumHeight(3 * Remarks->fontMetrics().lineSpacing() + 12);
    outer->addWidget(Remarks);
    auto* saveRow = new QHBoxLayout;
    SaveCsvButton = Button("EnregistrerCsv", "Enregistrer le &tableau (csv)…");
    SaveImageButton = Button("EnregistrerImage", "Enregistrer l'i&mage…");
    // Nothing can be saved before a first bilan has come back; the callback in Run enables both
    // buttons.
    SaveCsvButton->setEnabled(false);
    SaveImageButton->setEnabled(false);
    saveRow->addWidget(SaveCsvButton);
    saveRow->addWidget(SaveImageButton);
    saveRow->addStretch();
    outer->addLayout(saveRow);
    // SaveFile throws when the file can't be written, and an exception must not leave a slot for
    // Qt's event loop, hence the guard around both save actions.
    connect(SaveCsvButton, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { SaveCsv(); }); });
    connect(SaveImageButton, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { SaveImage(); }); });
}

// Sets the boxes to the earliest and latest year of the archive, replacing what the user had
// chosen. Does nothing until both the widgets and the archive's content exist.
void TBilanTab::FillYears() {
    if (!IsBuilt() || !Session.Content)
        return;
    const TArchiveContent& content = *Session.Content;
    const auto& years = content.Months.Years;
    std::int32_t firstYear = 0, lastYear = 0;
    for (const TArchiveYear& year : years)
        if (year.Year) {
            // Here 0 means that no year was met yet; without that test the minimum would stay at
            // 0. Years 1991 then 1989 give first 1991, then 1989, and last 1991. Entries without a
            // year are passed over.
            firstYear = firstYear == 0 ? *year.Year : std::min(firstYear, *year.Year);
            lastYear = std::max(lastYear, *year.Year);
        }
    FromYear->setValue(firstYear);
    ToYear->setValue(lastYear);
    // Without a year there is nothing to choose: no year « 1 » is offered.
    const bool some = lastYear > 0 && !content.Months.Months.empty();
    for (QWidget* control : std::initializer_list<QWidget*>{FromYear, ToYear, BilanButton})
        control->setEnabled(some);
    // An archive without years replaces the heading in any case. Otherwise the invitation is
    // written only if no bilan is kept or running, so that it does not wipe out a caption or the
    // message of a run.
    if (!some)
        Heading->setText("Pas de bilan : l'archive ne contient aucune année. Importez d'abord le relevé d'une station "
                         "(onglet « L'archive »).");
    else if (!LastBilan && !IsRunning)
        Heading->setText("Choisissez les années à juger, puis « Calculer le bilan ».");
}

// Starts a bilan of the years given, both included. While the archive is loading, the same call is
// handed to AfterLoading and this one ends. A call made during a run, or on an archive without
// months, is ignored.
void TBilanTab::Run(int firstYear, int lastYear) {
    EnsureBuilt();
    if (Session.AfterLoading([this, firstYear, lastYear] { Run(firstYear, lastYear); }))
        return;
    if (IsRunning || !Session.Content || Session.Content->Months.Months.empty())
        return;
    // Equal years are accepted: 1990 to 1990 judges that single year.
    if (firstYear > lastYear) {
        Heading->setText("La première année jugée (" + QString::number(firstYear) + ") vient après la dernière (" +
                         QString::number(lastYear) + ").");
        return;
    }
    IsRunning = true;
    // Busy until the first of the learned method's fits is done.
    StartProgress(Progress, kFitsFormat);
    Progress->show();
    CancelBilanButton->setEnabled(true);
    CancelBilanButton->show();
    BilanButton->setEnabled(false);
    Heading->setText("Bilan de " + QString::number(firstYear) + " à " + QString::number(lastYear) + " en cours…");
    // The task holds its own share of the content, so the archive it reads stays alive even if the
    // session moves on to another one.
    const std::shared_ptr<const TArchiveContent> content = Session.Content;
    // Compared again in the callback, to tell whether the result still belongs to the archive then
    // open.
    const std::uint64_t generation = Session.Generation;
    // The fits are most of a bilan's time: one bar for both steps, the fits
    // first, so that it never goes backwards.
    const TProgressSpan fits{Progress, kFitsFormat, 0, kFitsShare};
    // Begins where the fits end: the fits fill the bar from 0 to 800 thousandths and the replay
    // from 800 to 1000, so the text changes at 80 %.
    const TProgressSpan replay{Progress, kReplayFormat, kFitsShare, 1000};
    Task = Session.Tasks->Run<std::shared_ptr<TArchiveBilan>>(
        [content, fits, replay, firstYear, lastYear](const TTaskControl& control) {
            // This part runs off the GUI thread: it uses only what was captured by value and
            // touches no widget directly, progress going through the task's control.
            TBilanSettings settings = BilanSettingsOf(content);
            settings.FirstYear = firstYear;
            settings.LastYear = lastYear;
            settings.SomeYears = true;
            settings.Cancel = control.Stop();
            settings.FitProgress = fits.For(control);
            settings.Progress = replay.For(control);
            return std::make_shared<TArchiveBilan>(BilanOfArchive(content->Months, {content->Folder}, settings));
        },
        [this, generation, firstYear, lastYear](std::shared_ptr<TArchiveBilan> bilan,
                                                const TTaskRunner::TOutcome& outcome) {
            // The controls are restored before any early return, so that a cancelled, failed or
            // outdated run still leaves the tab ready for another.
            IsRunning = false;
            Progress->hide();
            CancelBilanButton->hide();
            BilanButton->setEnabled(true);
            // Another archive has taken the place of the one judged: its heading and table must
            // not receive these scores.
            if (generation != Session.Generation)
                return;
            if (outcome.Cancelled) {
                Heading->setText("Bilan annulé.");
                return;
            }
            if (outcome.Failed) {
                Heading->setText("Le bilan a échoué : " + Text(ErrorBoxText(outcome.Error)));
                return;
            }
            // Show must come before the next line, which moves the scores out of the bilan.
            Show(*bilan, firstYear, lastYear);
            LastBilan = std::make_unique<TArchiveBilan>(std::move(*bilan));
            SaveCsvButton->setEnabled(true);
            SaveImageButton->setEnabled(true);
        });
}

// What the bilan's writers read, as previsions-cli bilan gives it them: an
// archive of years is named by its station.
TBilanResult TBilanTab::ResultOf(const TArchiveBilan& bilan) const {
    // The station is left empty when the folder itself holds month files. Caption, csv and picture
    // all take their result from here, so they name the archive alike.
    std::optional<TArchiveStation> station;
    if (Session.Content && !HoldsMonthFiles(Session.Content->Folder))
        station = Session.Content->Station;
    return {bilan.Scores, bilan.LeftOut, bilan.Years, bilan.First, bilan.Last, station};
}

void TBilanTab::Show(const TArchiveBilan& bilan, int firstYear, int lastYear) {
    const TScoreTable& scores = bilan.Scores;
    const std::string separator = Session.Separator();
    // With no forecast to judge, the heading says why: no month falls in these years, or the
    // months found are too short.
    if (scores.Groups.empty() || scores.Groups.front().Forecasts == 0) {
        Heading->setText("Aucune prévision à juger de " + QString::number(firstYear) + " à " +
                         QString::number(lastYear) +
                         (bilan.MonthsScored == 0 ? QString(" : aucun mois de l'archive n'est de ces années.")
                                                  : QString(" : il faut au moins un mois de deux jours.")));
        Table->clear();
        // Clearing a table widget empties its cells and headers but keeps its dimensions, so the
        // rows are removed separately.
        Table->setRowCount(0);
        Picture->clear();
        return;
    }
    const TBilanResult result = ResultOf(bilan);
    Heading->setText("Bilan : " + Text(BilanCaption(result)) + ". Chaque case : le score, puis son intervalle à 95 %.");

    // One line per variable and score, one column per method, in the order
    // of the score table.
    std::vector<std::pair<TVariable, std::string>> lines;
    for (const TScoreRow& row : scores.Rows) {
        // Month 0 marks the rows the table is made of, the same key as in the Find below; rows of
        // a given month and the score "n" get no line.
        if (row.Month != 0 || row.Score == "n")
            continue;
        const std::pair<TVariable, std::string> line{row.Variable, row.Score};
        // The score table has a row for each method, so a pair comes back several times; only its
        // first appearance counts, which keeps the order.
        if (std::find(lines.begin(), lines.end(), line) == lines.end())
            lines.push_back(line);
    }
    Table->clear();
    Table->setRowCount(static_cast<int>(lines.size()));
    Table->setColumnCount(static_cast<int>(scores.MethodLabels.size()));
    QStringList columns;
    for (const std::string& label : scores.MethodLabels)
        columns << Text(label);
    Table->setHorizontalHeaderLabels(columns);
    QStringList rowNames;
    for (std::size_t line = 0; line < lines.size(); ++line) {
        const auto& [variable, score] = lines[line];
        const QString rowName = Text(VariableInfo(variable).Label) + " : " + Text(ScoreLabel(scores, score));
        rowNames << rowName;
        for (std::size_t method = 0; method < scores.MethodLabels.size(); ++method) {
            // Null when this method has no such score: the cell then stays blank and is read out
            // as « sans objet ». A row that exists without a value shows a dash instead.
            const TScoreRow* row = scores.Find(0, variable, method, score);
            auto* item = new QTableWidgetItem;
            item->setTextAlignment(Qt::AlignCenter);
            QString text;
            if (row) {
                text = row->Value ? Text(FormatFixed(*row->Value, 3, separator)) : QString("–");
                // The interval needs both ends. With a comma as separator, 0.1234 between 0.1 and
                // 0.15 gives « 0,123 [0,100 ; 0,150] ».
                if (row->Low && row->High)
                    text += " [" + Text(FormatFixed(*row->Low, 3, separator)) + " ; " +
                            Text(FormatFixed(*row->High, 3, separator)) + "]";
                // The user roles keep the unrounded numbers, then the names of variable, method
                // and score, so a cell can be read without parsing its text. A missing number is
                // stored as an invalid QVariant, not as 0.
                item->setData(Qt::UserRole, row->Value ? QVariant(*row->Value) : QVariant());
                item->setData(Qt::UserRole + 1, row->Low ? QVariant(*row->Low) : QVariant());
                item->setData(Qt::UserRole + 2, row->High ? QVariant(*row->High) : QVariant());
                item->setData(Qt::UserRole + 3, Text(VariableName(variable)));
                item->setData(Qt::UserRole + 4, Text(scores.MethodNames[method]));
                item->setData(Qt::UserRole + 5, Text(score));
            }
            item->setText(text);
            item->setData(Qt::AccessibleTextRole,
                          rowName + ", " + columns[static_cast<int>(method)] + " : " + (row ? text : "sans objet"));
            // The table takes ownership of the item; its row and column counts were set above so
            // that this place exists.
            Table->setItem(static_cast<int>(line), static_cast<int>(method), item);
        }
    }
    Table->setVerticalHeaderLabels(rowNames);
    Table->resizeColumnsToContents();

    const QImage image = DrawBilanImage(scores, BilanCaption(result), separator);
    Picture->setPixmap(QPixmap::fromImage(image));
    // A screen reader can't read the pixels, so the picture's description lists the skill scores
    // in words: those of the first method over month 0 whose name begins with "skill_" and which
    // have a value.
    QStringList skills;
    for (const TScoreRow& row : scores.Rows)
        if (row.Month == 0 && row.Method == 0 && row.Score.rfind("skill_", 0) == 0 && row.Value)
            skills << Text(VariableInfo(row.Variable).Label) + " " + Text(ScoreLabel(scores, row.Score)) + " " +
                          Text(FormatFixed(*row.Value, 3, separator));
    Picture->setAccessibleDescription(skills.join(" ; "));
    QStringList left;
    for (const TBilanLeftOut& month : bilan.LeftOut)
        left << Relative(Session.Content ? Session.Content->Folder : fs::path(), fs::path(month.File)) + " : " +
                    Text(month.Error) + " (mois laissé de côté)";
    Remarks->setPlainText(left.isEmpty() ? QString("Aucun mois laissé de côté.") : left.join("\n"));
}

// Asks where to save, then writes the file whole or not at all: a file
// that was there stays until the new one is complete.
void TBilanTab::SaveFile(const QString& title, const QString& name, const QString& filter,
                         const std::function<bool(QSaveFile&)>& write) {
    // The writers passed in dereference LastBilan, so this test must stay ahead of them.
    if (!LastBilan)
        return;
    const QString file = QFileDialog::getSaveFileName(this, title, QDir(Session.Folder).filePath(name), filter);
    // An empty name means that the user closed the dialog without choosing.
    if (file.isEmpty())
        return;
    QSaveFile out(file);
    // The order matters: the new content replaces the old file only at commit, which is not
    // reached if opening or writing fails.
    if (!out.open(QIODevice::WriteOnly) || !write(out) || !out.commit())
        throw TProgramError("Le fichier " + ToUtf8(file) + " n'a pas pu être écrit : " + ToUtf8(out.errorString()));
}

void TBilanTab::SaveCsv() {
    SaveFile("Enregistrer le tableau du bilan", "bilan.csv", "Tableau csv (*.csv)", [this](QSaveFile& out) {
        // The csv writer wants a standard stream and QSaveFile is a Qt device, so the text is
        // gathered in memory first. A count of written bytes other than its size, -1 on error
        // included, makes SaveFile throw.
        std::ostringstream text;
        WriteBilanCsv(ResultOf(*LastBilan), text);
        const std::string bytes = text.str();
        return out.write(bytes.data(), static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size());
    });
}

void TBilanTab::SaveImage() {
    SaveFile("Enregistrer l'image du bilan", "bilan.png", "Image PNG (*.png)", [this](QSaveFile& out) {
        // Drawn again from the kept scores, with the decimal separator in force at the time of
        // saving. The format is named, so the file is a PNG whatever extension was typed.
        return DrawBilanImage(LastBilan->Scores, BilanCaption(ResultOf(*LastBilan)), Session.Separator())
            .save(&out, "PNG");
    });
}
