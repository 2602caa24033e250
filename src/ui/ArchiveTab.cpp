/*
 * Builds and fills the tab that shows an archive month by month and offers the import. Build makes
 * the controls once, when EnsureBuilt is first called, and Fill redraws them from the shared
 * session each time an archive has been read. The tab changes nothing in the session: its buttons
 * call the std::function members that the owner sets, and the import's controls are handed out
 * through Import(). Until it is built, ShowReading and Fill do nothing, so the owner may call them
 * at any time.
 */
#include "ui/ArchiveTab.h"

#include <cstddef>
#include <string>

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "data/ArchiveStation.h"
#include "forecast/AnalogueArchive.h"
#include "qt/QtText.h"
#include "ui/WindowParts.h"

namespace fs = std::filesystem;

namespace {

// Short month names for the grid's columns; the cells' own texts say the
// whole name.
constexpr const char* kMonthShort[12] = {"janv.", "févr.", "mars",  "avr.", "mai",  "juin",
                                         "juil.", "août",  "sept.", "oct.", "nov.", "déc."};

} // namespace

// Only a reference is kept, so the session must outlive the tab; in return, each Fill sees the
// archive open at that moment.
TArchiveTab::TArchiveTab(const TArchiveSession& session) : Session(session) {}

void TArchiveTab::EnsureBuilt() {
    if (IsBuilt())
        return;
    // Build sets Station first, which is what IsBuilt tests. Fill must follow, because calls made
    // before the controls existed had no effect.
    Build();
    Fill();
}

// Changes only the text at the top: the grid and the years stay those of the archive shown before,
// until Fill replaces them.
void TArchiveTab::ShowReading() {
    if (IsBuilt())
        Station->setText("Lecture de l'archive " + Session.Folder + "…");
}

// The path travels as the data of the combo box's entry, put there by Fill. An empty combo box has
// index -1 and gives an empty string.
QString TArchiveTab::ChosenYearFolder() const {
    if (!IsBuilt() || YearChoice->currentIndex() < 0)
        return {};
    return YearChoice->currentData().toString();
}

// Lays the controls out from top to bottom, without any content. The layout gives them the tab as
// parent, and Qt deletes them with it.
void TArchiveTab::Build() {
    auto* layout = new QVBoxLayout(this);
    Station = NamedLabel("Station", true);
    layout->addWidget(Station);
    ExampleButton = Button("OuvrirExempleArchive", "Ouvrir l'e&xemple (Lelystad)");
    // Fill shows it only for an archive that cannot be read or has no year.
    ExampleButton->hide();
    layout->addWidget(ExampleButton, 0, Qt::AlignLeft);
    connect(ExampleButton, &QPushButton::clicked, this, [this] {
        if (ExampleRequested)
            ExampleRequested();
    });

    // Twelve fixed columns and no row yet: Fill adds one row for each year.
    MonthGrid = new QTableWidget(0, 12);
    MonthGrid->setObjectName("GrilleDesMois");
    MonthGrid->setAccessibleName("Fichiers de mois de l'archive, une ligne par année");
    // Arrows walk its cells; Tab goes on to the next control, as it does out
    // of any list.
    MonthGrid->setTabKeyNavigation(false);
    MonthGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QStringList headers;
    for (const char* name : kMonthShort)
        headers << QString::fromUtf8(name);
    MonthGrid->setHorizontalHeaderLabels(headers);
    MonthGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // The rows follow the font: a font 16 pixels high gives rows of 22.
    MonthGrid->verticalHeader()->setDefaultSectionSize(MonthGrid->fontMetrics().height() + 6);
    layout->addWidget(MonthGrid, 3);

    auto* legend = NamedLabel("Legende", true);
    legend->setText("Dans chaque case, le nombre de jours du fichier de mois ; « ! » : un fichier qui ne se lit "
                    "pas ; « – » : un mois que l'importation a laissé de côté ; vide : pas de fichier.");
    layout->addWidget(legend);
    Remarks = ReadOnlyText("Remarques", "Remarques sur l'archive");
    Remarks->setMaximumHeight(90);
    layout->addWidget(Remarks, 1);

    auto* importBox = new QGroupBox("Importer le relevé d'une station");
    importBox->setObjectName("Importation");
    auto* importLayout = new QGridLayout(importBox);
    ImportParts.FilesButton = Button("ImporterFichiers", "Importer des &fichiers…");
    // The letter is O, as D already leads to the window's tab « Demain »: Qt does not press a
    // button whose letter is shared, it only moves among those that bear it.
    ImportParts.FolderButton = Button("ImporterDossier", "Importer un d&ossier…");
    ImportParts.Progress = ProgressBar("ProgressionImportation", "Progression de l'importation");
    ImportParts.CancelButton = CancelButton("AnnulerImportation", "Annuler l'importation");
    ImportParts.Report = ReadOnlyText("CompteRenduImportation", "Compte rendu de l'importation");
    ImportParts.Report->setMaximumHeight(90);
    importLayout->addWidget(ImportParts.FilesButton, 0, 0);
    importLayout->addWidget(ImportParts.FolderButton, 0, 1);
    importLayout->addWidget(ImportParts.Progress, 0, 2);
    importLayout->addWidget(ImportParts.CancelButton, 0, 3);
    importLayout->addWidget(ImportParts.Report, 1, 0, 1, 4);
    // Hidden while no import runs; showing them is up to whoever drives the import through
    // Import().
    ImportParts.Progress->hide();
    ImportParts.CancelButton->hide();
    layout->addWidget(importBox);
    const QString filters = ImportFileFilters();
    // The filters are captured by copy, since the local string is gone by the time of the click.
    // An empty list means that the dialog was cancelled.
    connect(ImportParts.FilesButton, &QPushButton::clicked, this, [this, filters] {
        const QStringList files =
            QFileDialog::getOpenFileNames(this, "Importer des fichiers", QDir::homePath(), filters);
        if (!files.isEmpty())
            ImportRequested(files);
    });
    connect(ImportParts.FolderButton, &QPushButton::clicked, this, [this] {
        const QString chosen = QFileDialog::getExistingDirectory(this, "Importer un dossier", QDir::homePath());
        // A folder goes through the same function as files, as a list of one path, so the receiver
        // has to tell them apart.
        if (!chosen.isEmpty())
            ImportRequested({chosen});
    });
    connect(ImportParts.CancelButton, &QPushButton::clicked, this, [this] {
        CancelImportRequested();
        // One request is enough for an import. Nothing in this tab enables the button again, so
        // the import's driver must do it for the next one.
        ImportParts.CancelButton->setEnabled(false);
    });

    auto* windowRow = new QHBoxLayout;
    auto* yearLabel = new QLabel("Ann&ée :");
    YearChoice = new QComboBox;
    YearChoice->setObjectName("AnneeFenetre");
    YearChoice->setAccessibleName("Année ouverte dans la fenêtre de prévision");
    yearLabel->setBuddy(YearChoice);
    OpenWindowButton = Button("OuvrirFenetrePrevision", "Ouvrir la fenêtre de &prévision");
    windowRow->addWidget(yearLabel);
    windowRow->addWidget(YearChoice);
    windowRow->addWidget(OpenWindowButton);
    windowRow->addStretch();
    layout->addLayout(windowRow);
    // Unlike ExampleRequested, this function and those of the import are called without a test:
    // the owner must set them before a click can come.
    connect(OpenWindowButton, &QPushButton::clicked, this, [this] { ForecastWindowRequested(); });
}

// Redraws everything from the session, so it can be called again for each archive. The grid is
// filled in layers, and their order matters: first an item in each cell, then the months read,
// then the failures, then what the import left out.
void TArchiveTab::Fill() {
    if (!IsBuilt())
        return;
    // Both tests are needed: there is no content before the first archive is read, and while
    // another one is being read the session still holds the former.
    if (!Session.Content || Session.Loading) {
        ShowReading();
        return;
    }
    const TArchiveContent& content = *Session.Content;
    QStringList remarks;
    // Dropping the rows deletes their items, so no mark of the former archive remains in the grid.
    MonthGrid->setRowCount(0);
    YearChoice->clear();
    const bool empty = !content.FolderError.empty() || content.Months.Years.empty();
    ExampleButton->setVisible(empty);
    if (empty) {
        // The reader's fault, said as a sentence of its own.
        QString fault = Text(content.FolderError);
        // fault[0] needs at least one character. A text such as "dossier absent" becomes "Dossier
        // absent."
        if (!fault.isEmpty()) {
            fault[0] = fault[0].toUpper();
            if (!fault.endsWith('.'))
                fault += '.';
        }
        const QString what = !content.FolderError.empty()
                                 ? "Pas encore d'archive ici. " + fault
                                 : "L'archive " + Session.Folder + " ne contient aucune année.";
        Station->setText(what + "\nPour commencer, importez le relevé quotidien d'une station (le fichier "
                                "etmgeg_NNN.txt du KNMI, les fichiers ECA&D d'une station, le fichier "
                                "quotidien d'un département de Météo-France, ou leur zip) avec « Importer des "
                                "fichiers… » ou « Importer un dossier… » ; ou ouvrez une autre archive, ou "
                                "faites-en une nouvelle, par le menu « Archive » ; ou voyez d'abord "
                                "l'exemple : « Ouvrir l'exemple (Lelystad) ».");
    } else {
        QString station;
        if (content.Station) {
            const TArchiveStation& s = *content.Station;
            station = "Station " + Text(StationNumberText(s.Number, s.Source)) +
                      (s.Name.empty() ? QString() : " " + Text(s.Name)) + " (" + Text(s.Source) + "), du " +
                      Text(s.FirstDay) + " au " + Text(s.LastDay);
            if (!s.ImportedOn.empty())
                station += ", importée le " + Text(s.ImportedOn);
        } else {
            // An archive without a station is still shown, under the last part of its folder's
            // path.
            station =
                "Archive " + Text(fs::path(ToUtf8(Session.Folder)).filename().string()) + " (sans fichier station.txt)";
        }
        Station->setText(station + "\n" + QString::number(content.Months.Years.size()) + " années, " +
                         QString::number(content.Months.Months.size()) + " fichiers de mois lus, " +
                         QString::number(content.Analogues.Days.Size()) + " jours datés.");
    }
    // These two failures leave the months usable, so they go among the remarks and the grid is
    // filled all the same.
    if (!content.StationError.empty())
        remarks << Text(content.StationError);
    if (!content.ComplementsError.empty())
        remarks << Text(content.ComplementsError) + " (pression laissée de côté)";

    const auto& years = content.Months.Years;
    MonthGrid->setRowCount(static_cast<int>(years.size()));
    QStringList yearNames;
    for (std::size_t index = 0; index < years.size(); ++index) {
        yearNames << Text(years[index].Name);
        for (int column = 0; column < 12; ++column) {
            // Each cell needs an item, even an empty one: item() returns null for a cell never
            // set, and the loops below use its result without a test. The table owns the items.
            auto* item = new QTableWidgetItem;
            item->setTextAlignment(Qt::AlignCenter);
            item->setData(Qt::AccessibleTextRole, MonthYear(column + 1, years[index].Name) + " : pas de fichier");
            MonthGrid->setItem(static_cast<int>(index), column, item);
        }
        // The folder goes along as data, for ChosenYearFolder to give back.
        YearChoice->addItem(Text(years[index].Name), Text(years[index].Folder.string()));
    }
    MonthGrid->setVerticalHeaderLabels(yearNames);
    // Takes the index of the year in the archive's list, not the calendar year, and a month from 1
    // to 12: month 3 is column 2.
    const auto cell = [this](std::size_t year, std::int32_t month) {
        return MonthGrid->item(static_cast<int>(year), month - 1);
    };
    for (const TArchiveMonth& month : content.Months.Months) {
        QTableWidgetItem* item = cell(month.YearIndex, month.Month);
        item->setText(QString::number(month.RecordCount));
        item->setBackground(QColor(205, 235, 205));
        const QString text =
            MonthYear(month.Month, years[month.YearIndex].Name) + " : " + QString::number(month.RecordCount) + " jours";
        // The same sentence serves screen readers and the tooltip, as the bare number in the cell
        // names neither its month nor its unit.
        item->setData(Qt::AccessibleTextRole, text);
        item->setToolTip(text);
    }
    for (const TArchiveFailure& failure : content.Months.Failures) {
        QTableWidgetItem* item = cell(failure.YearIndex, failure.Month);
        item->setText("!");
        item->setBackground(QColor(245, 190, 190));
        const QString text = MonthYear(failure.Month, years[failure.YearIndex].Name) + " : le fichier " +
                             Relative(content.Folder, failure.File) + " ne se lit pas : " + Text(failure.Error);
        item->setData(Qt::AccessibleTextRole, text);
        item->setToolTip(text);
        // A failure is also listed in full below the grid, where it can be read without hovering
        // over the cell.
        remarks << text;
    }
    // These months did read, so their cells keep the count of days; only a remark says that the
    // forecast does without them. MonthIndex counts in the list of months read, not in the grid.
    for (const TSkippedMonth& skipped : content.Analogues.Skipped) {
        const TArchiveMonth& month = content.Months.Months[skipped.MonthIndex];
        remarks << "Le fichier " + Relative(content.Folder, month.File) +
                       (skipped.Cause == TSkipCause::MoreRecordsThanDays ? " en partie" : "") +
                       " laissé de côté par la prévision : " + Text(SkipCauseText(skipped.Cause));
    }
    if (content.Station)
        for (const TArchiveLeftOut& left : content.Station->LeftOut) {
            const std::string yearName = std::to_string(left.Year);
            const QString text =
                MonthYear(left.Month, yearName) + " : laissé de côté à l'importation : " + Text(left.Reason);
            // One remark for the whole run, added even when none of its months falls in a year of
            // the grid.
            remarks << text;
            // A run of months left out marks each of its months in the grid.
            for (std::size_t index = 0; index < years.size(); ++index)
                for (std::int32_t month = 1; month <= 12; ++month)
                    if (years[index].Year && left.Holds(*years[index].Year, month)) {
                        QTableWidgetItem* item = cell(index, month);
                        // A count or a « ! » already there stays, as it tells of a file that
                        // exists; only an empty cell takes the dash. The tooltip changes in both
                        // cases: a cell showing 28 keeps its 28 but now gives the reason for the
                        // omission.
                        if (item->text().isEmpty()) {
                            item->setText("–");
                            item->setBackground(QColor(250, 225, 180));
                        }
                        item->setData(Qt::AccessibleTextRole, text);
                        item->setToolTip(text);
                    }
        }
    // With no remark, the text still depends on whether there was a year to read: an empty archive
    // must not claim that each of its files reads.
    Remarks->setPlainText(remarks.isEmpty() ? (empty ? QString("Aucun fichier de mois à lire pour l'instant.")
                                                     : QString("Rien à signaler : chaque fichier de mois se lit."))
                                            : remarks.join("\n"));
    // Qt selects the first entry added to an empty combo box; the last year of the list is chosen
    // instead.
    if (YearChoice->count() > 0)
        YearChoice->setCurrentIndex(YearChoice->count() - 1);
    // Without a year, ChosenYearFolder is empty and there is no folder to open the forecast window
    // on.
    OpenWindowButton->setEnabled(YearChoice->count() > 0);
}
