#include "ui/ArchiveWindow.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <utility>

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDate>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QSpinBox>
#include <QStandardPaths>
#include <QStaticText>
#include <QStyleOption>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextLayout>
#include <QVBoxLayout>

#include "bilan/BilanWriters.h"
#include "data/CodeTables.h"
#include "data/Errors.h"
#include "data/FormatReal.h"
#include "data/Variables.h"
#include "forecast/AnalogueText.h"
#include "forecast/ArchiveForecast.h"
#include "import/Import.h"
#include "qt/BilanImage.h"
#include "qt/QtText.h"
#include "ui/ErrorGuard.h"
#include "ui/Progress.h"
#include "ui/TaskRunner.h"

namespace fs = std::filesystem;

namespace {

TConfirmBox& ConfirmBox() {
    static TConfirmBox box;
    return box;
}

bool Confirm(QWidget* parent, const QString& title, const QString& text) {
    if (ConfirmBox())
        return ConfirmBox()(parent, title, text);
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
}

// The bilan's bar while the learned method is fitted for each year scored.
constexpr const char* kFitsFormat = "Ajustement de la méthode statistique : %p %";
// Then while the bilan's forecasts are replayed.
constexpr const char* kReplayFormat = "Prévisions rejouées : %p %";
// The bar's share of the fits, in thousandths: they take most of the time.
constexpr int kFitsShare = 800;

TChoiceBox& ChoiceBox() {
    static TChoiceBox box;
    return box;
}

std::optional<int> Choose(QWidget* parent, const QString& title, const QString& text, const QStringList& items) {
    if (ChoiceBox())
        return ChoiceBox()(parent, title, text, items);
    QInputDialog dialog(parent);
    dialog.setWindowTitle(title);
    dialog.setAccessibleName(title);
    dialog.setLabelText(text);
    dialog.setComboBoxItems(items);
    dialog.setComboBoxEditable(false);
    dialog.setOkButtonText("Importer");
    dialog.setCancelButtonText("Annuler");
    if (auto* list = dialog.findChild<QComboBox*>())
        list->setAccessibleName("Station à importer");
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const auto index = items.indexOf(dialog.textValue());
    return index < 0 ? std::nullopt : std::optional(static_cast<int>(index));
}

// What the window forecasts by: previsions-cli prevision's own default.
constexpr TForecastMethod kWindowMethod = TForecastMethod::Default;

// Short month names for the grid's columns; the cells' own texts say the
// whole name.
constexpr const char* kMonthShort[12] = {"janv.", "févr.", "mars",  "avr.", "mai",  "juin",
                                         "juil.", "août",  "sept.", "oct.", "nov.", "déc."};

QString Text(std::string_view text) {
    return FromUtf8(text);
}

QString MonthYear(std::int32_t month, const std::string& year) {
    return Text(MonthMenuCaption(month)) + " " + Text(year);
}

// The folder of the archive relative to itself, as the user knows it.
QString Relative(const fs::path& folder, const fs::path& file) {
    std::error_code error;
    const fs::path relative = fs::relative(file, folder, error);
    return Text(error || relative.empty() ? file.string() : relative.string());
}

TCalendarDate DateOf(const QDate& date) {
    return {date.year(), date.month(), date.day()};
}

QDate QDateOf(const TCalendarDate& date) {
    return QDate(date.Year, date.Month, date.Day);
}

// A label of plain text on one line or more, never wrapped nor framed, laid
// out once for each text it is given: a QLabel lays its text out three times
// for its size, then again at every paint. It is drawn where QLabel has
// QPainter::drawText draw it, left-aligned and centred in the label's
// height, lines on whole pixels, so that it looks the same to the pixel.
class TPlainLabel final : public QLabel {
public:
    QSize sizeHint() const override {
        if (text().isEmpty())
            return QLabel::sizeHint();
        Prepare();
        return Size;
    }
    QSize minimumSizeHint() const override { return text().isEmpty() ? QLabel::minimumSizeHint() : sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        if (text().isEmpty())
            return;
        Prepare();
        QStyleOption option;
        option.initFrom(this);
        QPainter painter(this);
        painter.setPen(option.palette.color(foregroundRole()));
        const QRect box = contentsRect();
        Layout.draw(&painter, QPointF(box.left(), box.top() + (box.height() - Height) / 2));
    }

private:
    void Prepare() const {
        if (Prepared && PreparedText == text() && PreparedFont == font())
            return;
        PreparedText = text();
        PreparedFont = font();
        Prepared = true;
        QString lines = PreparedText;
        lines.replace(QChar('\n'), QChar::LineSeparator);
        Layout.clearLayout();
        Layout.setText(lines);
        Layout.setFont(PreparedFont);
        QTextOption textOption;
        textOption.setTextDirection(Qt::LeftToRight);
        Layout.setTextOption(textOption);
        Layout.setCacheEnabled(true);
        const qreal leading = fontMetrics().leading();
        qreal height = -leading;
        qreal width = 0;
        Layout.beginLayout();
        for (QTextLine line = Layout.createLine(); line.isValid(); line = Layout.createLine()) {
            line.setLineWidth(0x01000000);
            height = std::ceil(height + leading);
            line.setPosition(QPointF(0, height));
            height += line.height();
            width = std::max(width, line.naturalTextWidth());
        }
        Layout.endLayout();
        Height = std::max<qreal>(height, 0);
        // The size a QLabel gives itself: what QFontMetrics::boundingRect
        // gives the text centred in a box 2000 pixels high.
        Size = QRectF(0, (2000 - Height) / 2, width, Height).toAlignedRect().size();
    }

    mutable bool Prepared = false;
    mutable QString PreparedText;
    mutable QFont PreparedFont;
    mutable QTextLayout Layout;
    mutable qreal Height = 0;
    mutable QSize Size;
};

// Plain text, not selectable: a selectable label lays its text out as a
// whole document, and a wrapped one again for every width its layout tries,
// which together cost more than the rest of the window's start. Only long
// texts wrap.
QLabel* NamedLabel(const QString& name, bool wrapped = false) {
    QLabel* label = wrapped ? new QLabel : new TPlainLabel;
    label->setObjectName(name);
    label->setWordWrap(wrapped);
    return label;
}

QPushButton* Button(const QString& name, const QString& caption) {
    auto* button = new QPushButton(caption);
    button->setObjectName(name);
    button->setAccessibleName(QString(caption).remove(QChar(0x2026)));
    return button;
}

QProgressBar* ProgressBar(const QString& name, const QString& accessibleName) {
    auto* bar = new QProgressBar;
    bar->setObjectName(name);
    bar->setAccessibleName(accessibleName);
    return bar;
}

// A cancel button for one task: its caption is the same everywhere, its
// accessible name says what it stops.
QPushButton* CancelButton(const QString& name, const QString& accessibleName) {
    QPushButton* button = Button(name, "Annuler");
    button->setAccessibleName(accessibleName);
    return button;
}

QPlainTextEdit* ReadOnlyText(const QString& name, const QString& accessibleName) {
    auto* edit = new QPlainTextEdit;
    edit->setObjectName(name);
    edit->setReadOnly(true);
    edit->setAccessibleName(accessibleName);
    return edit;
}

} // namespace

// The eight directions' probabilities as a rose: one sector per direction,
// as long as its probability, north up. Painted into the widget each time;
// the figures themselves are in its accessible description and beside it.
class TCompassRose final : public QWidget {
public:
    TCompassRose() {
        setObjectName("RoseDesVents");
        setAccessibleName("Rose des vents de la direction prévue");
        setMinimumSize(180, 180);
    }
    void SetProbabilities(const std::array<double, 9>& probabilities) {
        Probabilities = probabilities;
        QStringList parts;
        for (std::int32_t code = 1; code <= 8; ++code)
            parts << Text(ReportText<TWindDirection>(code)) + " " + Text(Percent(probabilities[code]));
        setAccessibleDescription(parts.join(", "));
        setToolTip(accessibleDescription());
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPointF centre(width() / 2.0, height() / 2.0);
        const double radius = std::min(width(), height()) / 2.0 - 16.0;
        painter.setPen(QColor(190, 190, 190));
        for (double share : {0.25, 0.5, 0.75, 1.0})
            painter.drawEllipse(centre, radius * share, radius * share);
        double largest = 0.0;
        for (std::int32_t code = 1; code <= 8; ++code)
            largest = std::max(largest, Probabilities[static_cast<std::size_t>(code)]);
        for (std::int32_t code = 1; code <= 8; ++code) {
            // Code 4 is north; the codes go clockwise from south-west.
            const double angle = (code - 4) * 45.0;
            const double length = largest > 0 ? radius * Probabilities[static_cast<std::size_t>(code)] / largest : 0;
            QPainterPath sector;
            sector.moveTo(centre);
            sector.arcTo(QRectF(centre.x() - length, centre.y() - length, 2 * length, 2 * length), 90.0 - angle - 20.0,
                         40.0);
            sector.closeSubpath();
            painter.fillPath(sector, QColor(40, 110, 190));
            const double rad = (angle - 90.0) * M_PI / 180.0;
            const QPointF at(centre.x() + (radius + 9) * std::cos(rad), centre.y() + (radius + 9) * std::sin(rad));
            static const char* kLetters[9] = {"", "SO", "O", "NO", "N", "NE", "E", "SE", "S"};
            painter.setPen(Qt::black);
            painter.drawText(QRectF(at.x() - 12, at.y() - 8, 24, 16), Qt::AlignCenter, kLetters[code]);
        }
    }

private:
    std::array<double, 9> Probabilities{};
};

// The probability of every value of one variable, one bar a value with its
// name and its percent, painted by hand: a style's progress bars cost more
// to paint than the rest of the panel. The figures are in the accessible
// description too, for a screen reader.
class TProbabilityBars final : public QWidget {
public:
    TProbabilityBars(const QString& objectName, const QString& variable, QStringList names)
        : Names(std::move(names)), Percents(Names.size()), Shares(static_cast<std::size_t>(Names.size())) {
        setObjectName(objectName);
        setAccessibleName(variable);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // Lays the names out once for the widget's font, in both weights: they
    // never change, and the layout and each paint then only read them.
    void PrepareNames() const {
        if (!NameTexts.empty() && PreparedFont == font())
            return;
        QFont bold = font();
        bold.setBold(true);
        NameTexts.clear();
        int widest = 0;
        for (const QString& name : Names) {
            widest = std::max(widest, fontMetrics().horizontalAdvance(name));
            for (const QFont& weight : {font(), bold}) {
                QStaticText text(name);
                text.setTextFormat(Qt::PlainText);
                text.prepare(QTransform(), weight);
                NameTexts.push_back(text);
            }
        }
        PreparedWidth = std::min(widest, 220) + 10;
        PreparedFont = font();
    }
    template <std::size_t N> void SetProbabilities(const std::array<double, N>& probabilities, std::int32_t best) {
        QStringList parts;
        for (qsizetype i = 0; i < Names.size(); ++i) {
            const double p = probabilities[static_cast<std::size_t>(i + 1)];
            Shares[static_cast<std::size_t>(i)] = p;
            Percents[i] = Text(Percent(p));
            parts << Names[i] + " : " + Percents[i] + (i + 1 == best ? " (la prévision)" : "");
        }
        Best = best;
        setAccessibleDescription(parts.join(" ; "));
        setToolTip(parts.join("\n"));
        update();
    }
    QSize sizeHint() const override { return {NameWidth() + 160, Line() * static_cast<int>(Names.size())}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const int nameWidth = NameWidth();
        const int percentWidth = fontMetrics().horizontalAdvance("100 %") + 8;
        const int barWidth = std::max(10, width() - nameWidth - percentWidth);
        QFont bold = font();
        bold.setBold(true);
        for (qsizetype i = 0; i < Names.size(); ++i) {
            const int top = static_cast<int>(i) * Line();
            const bool best = i + 1 == Best;
            painter.setFont(best ? bold : font());
            painter.setPen(palette().color(QPalette::WindowText));
            // Where drawText would put the name, centred in its line.
            const QStaticText& name = NameTexts[static_cast<std::size_t>(2 * i + (best ? 1 : 0))];
            const QRect nameBox(0, top, nameWidth - 6, Line());
            // Cut at the bars, as drawText cuts a text longer than its box.
            const bool cut = name.size().width() > nameBox.width();
            if (cut) {
                painter.save();
                painter.setClipRect(nameBox);
            }
            painter.drawStaticText(QPointF(0, top + (Line() - name.size().height()) / 2), name);
            if (cut)
                painter.restore();
            const QRect bar(nameWidth, top + 3, barWidth, Line() - 6);
            painter.fillRect(bar, QColor(235, 235, 235));
            painter.fillRect(QRect(bar.left(), bar.top(),
                                   static_cast<int>(std::lround(barWidth * Shares[static_cast<std::size_t>(i)])),
                                   bar.height()),
                             QColor(40, 110, 190));
            painter.drawText(QRect(nameWidth + barWidth + 4, top, percentWidth, Line()),
                             Qt::AlignVCenter | Qt::AlignLeft, Percents[i]);
        }
    }

private:
    int Line() const { return fontMetrics().height() + 8; }
    int NameWidth() const {
        PrepareNames();
        return PreparedWidth;
    }

    QStringList Names;
    mutable std::vector<QStaticText> NameTexts; // each name in the regular weight, then in bold
    mutable int PreparedWidth = 0;
    mutable QFont PreparedFont;
    QStringList Percents;
    std::vector<double> Shares;
    std::int32_t Best = 0;
};

// The five evenings nearest to the one forecast from, each with what
// followed it, in the lines previsions-cli prevision writes (its accessible
// description holds them too). Painted from texts laid out once, since a
// table's cells are laid out again at every paint.
class TAnalogueList final : public QWidget {
public:
    TAnalogueList() {
        setObjectName("Analogues");
        setAccessibleName("Les cinq soirs les plus proches et leur lendemain");
    }
    void SetLines(const QStringList& lines) {
        Lines.clear();
        for (const QString& line : lines) {
            QStaticText text(line);
            text.setTextFormat(Qt::PlainText);
            Lines.push_back(text);
        }
        setAccessibleDescription(lines.join("\n"));
        setToolTip(accessibleDescription());
        updateGeometry();
        update();
    }
    QSize sizeHint() const override {
        return {600, Line() * static_cast<int>(std::max<std::size_t>(Lines.size(), 10))};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        for (std::size_t i = 0; i < Lines.size(); ++i)
            painter.drawStaticText(QPointF(4, static_cast<double>(i) * Line() + 2), Lines[i]);
    }

private:
    int Line() const { return fontMetrics().height() + 2; }

    std::vector<QStaticText> Lines;
};

TConfirmBox SetConfirmBox(TConfirmBox box) {
    return std::exchange(ConfirmBox(), std::move(box));
}

TChoiceBox SetChoiceBox(TChoiceBox box) {
    return std::exchange(ChoiceBox(), std::move(box));
}

TArchiveWindow::TArchiveWindow(const QString& folder, std::function<std::string()> decimalSeparator, QWidget* parent)
    : QMainWindow(parent), DecimalSeparator(std::move(decimalSeparator)) {
    setObjectName("FenetreArchive");
    Tasks = new TTaskRunner(this);
    // The archive is read while the window builds itself: its result comes
    // through the event loop, once the controls are all there.
    ReadArchive(folder);
    StartForecastWindow = [](const QString& program, const QString& workingFolder) {
        return QProcess::startDetached(program, {}, workingFolder);
    };

    QMenu* menu = menuBar()->addMenu("&Archive");
    QAction* open = menu->addAction("&Ouvrir une archive…");
    open->setObjectName("OuvrirArchive");
    connect(open, &QAction::triggered, this, [this] {
        const QString chosen = QFileDialog::getExistingDirectory(this, "Ouvrir une archive", ArchiveFolder);
        if (!chosen.isEmpty())
            OpenArchive(chosen);
    });
    menu->addSeparator();
    QAction* quit = menu->addAction("&Quitter");
    quit->setObjectName("Quitter");
    connect(quit, &QAction::triggered, this, &QWidget::close);

    Tabs = new QTabWidget;
    Tabs->setObjectName("Onglets");
    Tabs->setAccessibleName("Archive, prévision de demain et bilan");
    // The archive's and the bilan's tabs are built when first shown or used:
    // the window opens on tomorrow's forecast, what a user opens it for (an
    // archive with no day brings the archive's tab and its import forward).
    ArchiveTab = new QWidget;
    auto* forecastTab = new QWidget;
    BilanTab = new QWidget;
    BuildForecastTab(forecastTab);
    Tabs->addTab(ArchiveTab, "L'&archive");
    Tabs->addTab(forecastTab, "&Demain");
    Tabs->addTab(BilanTab, "Le &bilan");
    Tabs->setCurrentIndex(1);
    connect(Tabs, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == 0)
            EnsureArchiveTab();
        else if (index == 2)
            EnsureBilanTab();
    });
    setCentralWidget(Tabs);
    resize(900, 680);
    ShowReading();
    // While the archive is read: the hidden figures are laid out, so that
    // their headings and names are measured before the forecast is there,
    // not on its way to the screen.
    QMetaObject::invokeMethod(
        this,
        [this] {
            FigurePanel->ensurePolished();
            for (TProbabilityBars* bars : {DirectionBars, SpeedBars, SkyBars})
                bars->PrepareNames();
            FigurePanel->layout()->activate();
        },
        Qt::QueuedConnection);
}

TArchiveWindow::~TArchiveWindow() {
    // The tasks read the cancel flags and the content: they stop and end
    // before any of it goes.
    CancelAll();
    delete Tasks;
}

void TArchiveWindow::CancelAll() {
    Tasks->StopAll();
}

void TArchiveWindow::EnsureArchiveTab() {
    if (StationLabel)
        return;
    BuildArchiveTab(ArchiveTab);
    FillArchiveTab();
}

void TArchiveWindow::EnsureBilanTab() {
    if (BilanTable)
        return;
    BuildBilanTab(BilanTab);
    FillBilanYears();
}

void TArchiveWindow::BuildArchiveTab(QWidget* tab) {
    auto* layout = new QVBoxLayout(tab);
    StationLabel = NamedLabel("Station", true);
    StationLabel->setAccessibleName("Station de l'archive");
    layout->addWidget(StationLabel);

    MonthGrid = new QTableWidget(0, 12);
    MonthGrid->setObjectName("GrilleDesMois");
    MonthGrid->setAccessibleName("Fichiers de mois de l'archive, une ligne par année");
    MonthGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QStringList headers;
    for (const char* name : kMonthShort)
        headers << QString::fromUtf8(name);
    MonthGrid->setHorizontalHeaderLabels(headers);
    MonthGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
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
    ImportFilesButton = Button("ImporterFichiers", "Importer des fichiers…");
    ImportFolderButton = Button("ImporterDossier", "Importer un dossier…");
    ImportProgress = ProgressBar("ProgressionImportation", "Progression de l'importation");
    ImportCancelButton = CancelButton("AnnulerImportation", "Annuler l'importation");
    ImportReport = ReadOnlyText("CompteRenduImportation", "Compte rendu de l'importation");
    ImportReport->setMaximumHeight(90);
    importLayout->addWidget(ImportFilesButton, 0, 0);
    importLayout->addWidget(ImportFolderButton, 0, 1);
    importLayout->addWidget(ImportProgress, 0, 2);
    importLayout->addWidget(ImportCancelButton, 0, 3);
    importLayout->addWidget(ImportReport, 1, 0, 1, 4);
    ImportProgress->hide();
    ImportCancelButton->hide();
    layout->addWidget(importBox);
    // What previsions-cli import reads: a KNMI daily record (etmgeg_NNN.txt
    // or its zip), ECA&D element files (XX_STAID000001.txt) or their zips;
    // the import tells the formats by their contents and says what is wrong.
    const QString filters = "Relevés de station KNMI ou ECA&D (*.txt *.zip);;Tous les fichiers (*)";
    connect(ImportFilesButton, &QPushButton::clicked, this, [this, filters] {
        const QStringList files =
            QFileDialog::getOpenFileNames(this, "Importer des fichiers", QDir::homePath(), filters);
        if (!files.isEmpty())
            ImportPaths(files);
    });
    connect(ImportFolderButton, &QPushButton::clicked, this, [this] {
        const QString chosen = QFileDialog::getExistingDirectory(this, "Importer un dossier", QDir::homePath());
        if (!chosen.isEmpty())
            ImportPaths({chosen});
    });
    connect(ImportCancelButton, &QPushButton::clicked, this, [this] {
        ImportTask.Stop();
        ImportCancelButton->setEnabled(false);
    });

    auto* windowRow = new QHBoxLayout;
    auto* yearLabel = new QLabel("Année :");
    YearChoice = new QComboBox;
    YearChoice->setObjectName("AnneeFenetre");
    YearChoice->setAccessibleName("Année ouverte dans la fenêtre de prévision");
    yearLabel->setBuddy(YearChoice);
    OpenWindowButton = Button("OuvrirFenetrePrevision", "Ouvrir la fenêtre de prévision");
    windowRow->addWidget(yearLabel);
    windowRow->addWidget(YearChoice);
    windowRow->addWidget(OpenWindowButton);
    windowRow->addStretch();
    layout->addLayout(windowRow);
    connect(OpenWindowButton, &QPushButton::clicked, this,
            [this] { RunGuarded(this, [this] { OpenForecastWindow(); }); });
}

void TArchiveWindow::BuildForecastTab(QWidget* tab) {
    auto* outer = new QVBoxLayout(tab);
    auto* row = new QHBoxLayout;
    auto* dateLabel = new QLabel("Prévoir le :");
    ForecastDate = new QDateEdit;
    ForecastDate->setObjectName("DatePrevue");
    ForecastDate->setAccessibleName("Jour prévu");
    ForecastDate->setCalendarPopup(true);
    ForecastDate->setDisplayFormat("dd/MM/yyyy");
    dateLabel->setBuddy(ForecastDate);
    auto* forecastButton = Button("Prevoir", "Prévoir");
    auto* lastDayButton = Button("LendemainDernierJour", "Lendemain du dernier jour");
    row->addWidget(dateLabel);
    row->addWidget(ForecastDate);
    row->addWidget(forecastButton);
    row->addWidget(lastDayButton);
    row->addStretch();
    outer->addLayout(row);
    connect(forecastButton, &QPushButton::clicked, this,
            [this] { ShowForecast(DateOf(ForecastDate->date().addDays(-1))); });
    connect(lastDayButton, &QPushButton::clicked, this, [this] { ShowForecast(std::nullopt); });

    ForecastTitle = NamedLabel("TitrePrevision");
    ForecastTitle->setAccessibleName("Prévision");
    QFont bold = ForecastTitle->font();
    bold.setBold(true);
    ForecastTitle->setFont(bold);
    EveningLabel = NamedLabel("Soir");
    EveningLabel->setAccessibleName("Le temps du soir");
    WorthLabel = NamedLabel("ValeurDeLaMethode");
    WorthLabel->setAccessibleName("Ce que vaut la méthode à cette station");
    outer->addWidget(ForecastTitle);

    // The figures stay hidden until the first forecast is there, so that the
    // panel is laid out and painted once.
    FigurePanel = new QWidget;
    FigurePanel->setObjectName("Chiffres");
    auto* panel = new QVBoxLayout(FigurePanel);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->addWidget(WorthLabel);
    panel->addWidget(EveningLabel);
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
    codes->addLayout(direction, 2);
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
    TempMinLabel->setAccessibleName("Température minimale prévue");
    TempMaxLabel = NamedLabel("TemperatureMaximale");
    TempMaxLabel->setAccessibleName("Température maximale prévue");
    RainLabel = NamedLabel("Pluie");
    RainLabel->setAccessibleName("Probabilité de pluie");
    figures->addWidget(TempMinLabel);
    figures->addWidget(TempMaxLabel);
    figures->addWidget(RainLabel);
    panel->addLayout(figures);

    QVBoxLayout* analogues = section("Les cinq soirs les plus proches, et leur lendemain");
    Analogues = new TAnalogueList;
    analogues->addWidget(Analogues, 1);
    panel->addLayout(analogues, 1);
    outer->addWidget(FigurePanel, 1);
    FigurePanel->hide();
}

void TArchiveWindow::BuildBilanTab(QWidget* tab) {
    auto* outer = new QVBoxLayout(tab);
    auto* row = new QHBoxLayout;
    FromYear = new QSpinBox;
    FromYear->setObjectName("DeLAnnee");
    FromYear->setAccessibleName("Première année jugée");
    ToYear = new QSpinBox;
    ToYear->setObjectName("ALAnnee");
    ToYear->setAccessibleName("Dernière année jugée");
    for (QSpinBox* box : {FromYear, ToYear})
        box->setRange(1, 9999);
    auto* fromLabel = new QLabel("Années jugées, de");
    fromLabel->setBuddy(FromYear);
    auto* toLabel = new QLabel("à");
    toLabel->setBuddy(ToYear);
    BilanButton = Button("CalculerBilan", "Calculer le bilan");
    BilanProgress = ProgressBar("ProgressionBilan", "Progression du bilan");
    BilanCancelButton = CancelButton("AnnulerBilan", "Annuler le bilan");
    BilanProgress->hide();
    BilanCancelButton->hide();
    for (QWidget* widget : std::initializer_list<QWidget*>{fromLabel, FromYear, toLabel, ToYear, BilanButton,
                                                           BilanProgress, BilanCancelButton})
        row->addWidget(widget);
    row->addStretch();
    outer->addLayout(row);
    connect(BilanButton, &QPushButton::clicked, this, [this] { RunBilan(FromYear->value(), ToYear->value()); });
    connect(BilanCancelButton, &QPushButton::clicked, this, [this] {
        BilanTask.Stop();
        BilanCancelButton->setEnabled(false);
    });

    BilanHeading = NamedLabel("TitreBilan", true);
    BilanHeading->setAccessibleName("Bilan");
    BilanHeading->setText("Choisissez les années à juger, puis « Calculer le bilan ».");
    outer->addWidget(BilanHeading);
    BilanTable = new QTableWidget(0, 0);
    BilanTable->setObjectName("TableauBilan");
    BilanTable->setAccessibleName("Scores des méthodes, avec leurs intervalles à 95 %");
    BilanTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    outer->addWidget(BilanTable, 3);
    BilanPicture = new QLabel;
    BilanPicture->setObjectName("ImageBilan");
    BilanPicture->setAccessibleName("Image du bilan : l'habileté de la méthode contre chaque référence");
    BilanPicture->setAlignment(Qt::AlignCenter);
    auto* pictureArea = new QScrollArea;
    pictureArea->setWidget(BilanPicture);
    pictureArea->setWidgetResizable(true);
    outer->addWidget(pictureArea, 2);
    BilanRemarks = ReadOnlyText("RemarquesBilan", "Mois laissés de côté par le bilan");
    BilanRemarks->setMaximumHeight(80);
    outer->addWidget(BilanRemarks);
    auto* saveRow = new QHBoxLayout;
    SaveCsvButton = Button("EnregistrerCsv", "Enregistrer le tableau (csv)…");
    SaveImageButton = Button("EnregistrerImage", "Enregistrer l'image…");
    SaveCsvButton->setEnabled(false);
    SaveImageButton->setEnabled(false);
    saveRow->addWidget(SaveCsvButton);
    saveRow->addWidget(SaveImageButton);
    saveRow->addStretch();
    outer->addLayout(saveRow);
    connect(SaveCsvButton, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { SaveBilanCsv(); }); });
    connect(SaveImageButton, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { SaveBilanImage(); }); });
}

void TArchiveWindow::OpenArchive(const QString& folder) {
    ReadArchive(folder);
    ShowReading();
}

void TArchiveWindow::ShowReading() {
    setWindowTitle("Prévisions : archive et bilan — " + QDir::toNativeSeparators(ArchiveFolder));
    if (StationLabel)
        StationLabel->setText("Lecture de l'archive " + ArchiveFolder + "…");
    ForecastTitle->setText("Lecture de l'archive " + ArchiveFolder + "…");
    FigurePanel->hide();
    WorthLabel->clear();
    if (ArchiveOpened)
        ArchiveOpened(ArchiveFolder);
}

void TArchiveWindow::ReadArchive(const QString& folder) {
    CancelAll();
    ArchiveFolder = QDir::cleanPath(folder);
    ++Generation;
    Loading = true;
    ForecastShown = false;
    DigestReady = false;
    DigestRunning = false;
    Digest.reset();
    const fs::path path = fs::path(ToUtf8(ArchiveFolder));
    const std::uint64_t generation = Generation;
    // The forecast after the archive's last day is made on the same thread
    // right after the archive is read: it is what the window opens on.
    struct TOpened {
        std::shared_ptr<const TArchiveContent> Content;
        std::optional<TArchiveForecast> Forecast;
    };
    LoadTask = Tasks->Run<TOpened>(
        [path](const TTaskControl& control) {
            TOpened opened{std::make_shared<const TArchiveContent>(LoadArchiveContent(path)), std::nullopt};
            if (control.Stopped())
                throw TTaskStopped();
            const TDayArchive& days = opened.Content->Analogues.Days;
            if (days.Size() > 0)
                opened.Forecast = ForecastOfArchive(path, days, days.Size() - 1, kWindowMethod, control.Stop());
            return opened;
        },
        [this, generation](TOpened opened, const TTaskRunner::TOutcome& outcome) {
            // A load this window no longer waits for: another archive is
            // being read, and this one's content would replace it.
            if (generation != Generation)
                return;
            Loading = false;
            if (outcome.Cancelled)
                return;
            if (outcome.Failed) {
                ForecastTitle->setText("L'archive " + ArchiveFolder + " ne peut pas être lue : " + Text(outcome.Error));
                return;
            }
            Content = std::move(opened.Content);
            ++ForecastGeneration;
            ShowContent();
            if (opened.Forecast)
                PresentForecast(*opened.Forecast);
            StartDigest();
        });
}

void TArchiveWindow::FillArchiveTab() {
    if (!Content || Loading) {
        StationLabel->setText("Lecture de l'archive " + ArchiveFolder + "…");
        return;
    }
    const TArchiveContent& content = *Content;
    QStringList remarks;
    MonthGrid->setRowCount(0);
    YearChoice->clear();
    if (!content.FolderError.empty() || content.Months.Years.empty()) {
        const QString what = !content.FolderError.empty() ? Text(content.FolderError)
                                                          : "L'archive " + ArchiveFolder + " ne contient aucune année.";
        StationLabel->setText(what + "\nPour commencer, importez le relevé quotidien d'une station (le fichier "
                                     "etmgeg_NNN.txt du KNMI, ou les fichiers ECA&D d'une station, ou leur zip) "
                                     "avec « Importer des fichiers… » ou « Importer un dossier… », ou ouvrez une "
                                     "autre archive par le menu « Archive ».");
    } else {
        QString station;
        if (content.Station) {
            const TArchiveStation& s = *content.Station;
            station = "Station " + QString::number(s.Number) + (s.Name.empty() ? QString() : " " + Text(s.Name)) +
                      " (" + Text(s.Source) + "), du " + Text(s.FirstDay) + " au " + Text(s.LastDay);
            if (!s.ImportedOn.empty())
                station += ", importée le " + Text(s.ImportedOn);
        } else {
            station =
                "Archive " + Text(fs::path(ToUtf8(ArchiveFolder)).filename().string()) + " (sans fichier station.txt)";
        }
        StationLabel->setText(station + "\n" + QString::number(content.Months.Years.size()) + " années, " +
                              QString::number(content.Months.Months.size()) + " fichiers de mois lus, " +
                              QString::number(content.Analogues.Days.Size()) + " jours datés.");
    }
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
            auto* item = new QTableWidgetItem;
            item->setTextAlignment(Qt::AlignCenter);
            item->setData(Qt::AccessibleTextRole, MonthYear(column + 1, years[index].Name) + " : pas de fichier");
            MonthGrid->setItem(static_cast<int>(index), column, item);
        }
        YearChoice->addItem(Text(years[index].Name), Text(years[index].Folder.string()));
    }
    MonthGrid->setVerticalHeaderLabels(yearNames);
    const auto cell = [this](std::size_t year, std::int32_t month) {
        return MonthGrid->item(static_cast<int>(year), month - 1);
    };
    for (const TArchiveMonth& month : content.Months.Months) {
        QTableWidgetItem* item = cell(month.YearIndex, month.Month);
        item->setText(QString::number(month.RecordCount));
        item->setBackground(QColor(205, 235, 205));
        const QString text =
            MonthYear(month.Month, years[month.YearIndex].Name) + " : " + QString::number(month.RecordCount) + " jours";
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
        remarks << text;
    }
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
            remarks << text;
            for (std::size_t index = 0; index < years.size(); ++index)
                if (years[index].Year && *years[index].Year == left.Year && left.Month >= 1 && left.Month <= 12) {
                    QTableWidgetItem* item = cell(index, left.Month);
                    if (item->text().isEmpty()) {
                        item->setText("–");
                        item->setBackground(QColor(250, 225, 180));
                    }
                    item->setData(Qt::AccessibleTextRole, text);
                    item->setToolTip(text);
                }
        }
    Remarks->setPlainText(remarks.isEmpty() ? QString("Rien à signaler : chaque fichier de mois se lit.")
                                            : remarks.join("\n"));
    if (YearChoice->count() > 0)
        YearChoice->setCurrentIndex(YearChoice->count() - 1);
    OpenWindowButton->setEnabled(YearChoice->count() > 0);
}

void TArchiveWindow::FillBilanYears() {
    if (!Content)
        return;
    const TArchiveContent& content = *Content;
    const auto& years = content.Months.Years;
    std::int32_t firstYear = 0, lastYear = 0;
    for (const TArchiveYear& year : years)
        if (year.Year) {
            firstYear = firstYear == 0 ? *year.Year : std::min(firstYear, *year.Year);
            lastYear = std::max(lastYear, *year.Year);
        }
    if (lastYear > 0) {
        FromYear->setValue(firstYear);
        ToYear->setValue(lastYear);
    }
    BilanButton->setEnabled(!content.Months.Months.empty());
}

void TArchiveWindow::ShowContent() {
    const TArchiveContent& content = *Content;
    const bool hasDays = content.Analogues.Days.Size() > 0;
    if (StationLabel)
        FillArchiveTab();
    if (BilanTable)
        FillBilanYears();

    if (!hasDays) {
        Tabs->setCurrentIndex(0);
        ForecastTitle->setText(content.Months.Years.empty()
                                   ? "Pas de prévision : l'archive ne contient aucune année. Importez d'abord le "
                                     "relevé d'une station (onglet « L'archive »)."
                                   : "Pas de prévision : aucun jour daté dans l'archive (des dossiers AAAA de "
                                     "fichiers de mois sont attendus).");
        return;
    }
    const TDayArchive& days = content.Analogues.Days;
    ForecastDate->setDateRange(QDateOf(days[0].Date).addDays(1), QDateOf(days[days.Size() - 1].Date).addDays(1));
}

void TArchiveWindow::ShowForecast(std::optional<TCalendarDate> evening) {
    if (!Content || Content->Analogues.Days.Size() == 0)
        return;
    const std::shared_ptr<const TArchiveContent> content = Content;
    const TDayArchive& days = content->Analogues.Days;
    const std::int32_t index = evening ? days.IndexOf(*evening) : days.Size() - 1;
    if (index < 0) {
        FigurePanel->hide();
        ForecastTitle->setText("Pas de prévision : le " + Text(DateText(*evening)) +
                               " n'est pas dans l'archive, il faut le soir de la veille du jour prévu.");
        return;
    }
    ForecastShown = false;
    const std::uint64_t generation = ++ForecastGeneration;
    ForecastTask.Stop();
    ForecastTask = Tasks->Run<TArchiveForecast>(
        [content, index](const TTaskControl& control) {
            return ForecastOfArchive(content->Folder, content->Analogues.Days, index, kWindowMethod, control.Stop());
        },
        [this, content, generation](TArchiveForecast forecast, const TTaskRunner::TOutcome& outcome) {
            if (generation != ForecastGeneration || content != Content || outcome.Cancelled)
                return;
            if (outcome.Failed) {
                ForecastTitle->setText("La prévision a échoué : " + Text(outcome.Error));
                return;
            }
            PresentForecast(forecast);
        });
}

void TArchiveWindow::PresentForecast(const TArchiveForecast& made) {
    const TAnalogueForecast& forecast = made.Forecast;
    const TArchiveContent* content = Content.get();
    const std::string separator = Separator();
    const TDayArchive& all = content->Analogues.Days;
    const TArchiveDay& eveningDay = all[forecast.Evening];
    ForecastTitle->setText(Text(::ForecastTitle(made.Source.Method)) + " pour le " + Text(DateText(forecast.Date)) +
                           ", depuis le soir du " + Text(DateText(eveningDay.Date)));
    QStringList evening{"Le soir : " + Text(Weather(eveningDay, separator))};
    if (made.Source.Method != TForecastMethod::Statistical)
        evening << (forecast.Analogues.empty()
                        ? QString("Aucun jour analogue avant ce soir : la prévision est le temps du soir "
                                  "(persistance).")
                        : "Analogues : les " + QString::number(forecast.Analogues.size()) +
                              " soirs les plus proches parmi " + QString::number(forecast.CandidateCount) +
                              " jours candidats");
    if (const std::string fit = StatisticalFitText(made.Source); !fit.empty())
        evening << Text(fit);
    EveningLabel->setText(evening.join("\n"));
    ForecastDate->setDate(QDateOf(forecast.Date));
    DirectionBars->SetProbabilities(forecast.Direction, forecast.DirectionCode);
    SpeedBars->SetProbabilities(forecast.Speed, forecast.SpeedCode);
    SkyBars->SetProbabilities(forecast.Sky, forecast.SkyCode);
    Rose->SetProbabilities(forecast.Direction);
    TempMinLabel->setText("T° min : " + Text(Interval(forecast.TempMin, separator)));
    TempMaxLabel->setText("T° max : " + Text(Interval(forecast.TempMax, separator)));
    RainLabel->setText("Pluie d'au moins 1 mm : " + Text(Percent(forecast.RainProbability)));
    const std::size_t shown = std::min<std::size_t>(forecast.Analogues.size(), 5);
    QStringList lines;
    for (std::size_t i = 0; i < shown; ++i) {
        const TAnalogue& analogue = forecast.Analogues[i];
        lines << Text(DateText(all[analogue.Index].Date)) + " (distance " +
                     Text(FormatFixed(analogue.Distance, 2, separator)) +
                     ") : " + Text(Weather(all[analogue.Index], separator));
        lines << "  lendemain : " + Text(Weather(all[analogue.Index + 1], separator));
    }
    Analogues->SetLines(lines);
    FigurePanel->show();
    ForecastShown = true;
}

void TArchiveWindow::StartDigest() {
    const std::shared_ptr<const TArchiveContent> content = Content;
    if (!content || content->Months.Months.empty())
        return;
    DigestRunning = true;
    DigestProgress.clear();
    ShowDigest();
    const std::uint64_t generation = Generation;
    // The learned method's fits, one at a time, are most of a digest's time
    // on a long archive: the figures without them are shown first, and the
    // line says how far the fits are. What the task says on its way reaches
    // the window through the runner, never `this` from its thread.
    const auto shown = [this, generation](std::function<void()> show) {
        return [this, generation, show = std::move(show)] {
            if (generation == Generation && DigestRunning)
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
            DigestProgress = "ajustement de la méthode statistique : " + QString::number(done) +
                             (done == 1 ? " année sur " : " années sur ") + QString::number(total);
            ShowDigest();
        });
    };
    DigestTask = Tasks->Run<TBilanDigest>(
        [content, withoutLearned, fitProgress](const TTaskControl& control) {
            TDigestWatch watch;
            watch.WithoutLearned = [&control, withoutLearned](const TBilanDigest& digest) {
                control.Post(withoutLearned(digest));
            };
            watch.FitProgress = [&control, fitProgress](std::size_t done, std::size_t total) {
                control.Post(fitProgress(done, total));
            };
            return DigestOfArchive(content, control.Stop(), watch);
        },
        [this, generation](TBilanDigest digest, const TTaskRunner::TOutcome& outcome) {
            if (generation != Generation)
                return;
            DigestRunning = false;
            if (outcome.Cancelled)
                return;
            if (outcome.Failed) {
                WorthLabel->setText("Le bilan de l'archive a échoué : " + Text(outcome.Error));
                return;
            }
            Digest = std::move(digest);
            DigestReady = true;
            ShowDigest();
        });
}

void TArchiveWindow::ShowDigest() {
    const QString progress = DigestProgress.isEmpty() ? QString() : " (" + DigestProgress + ")";
    if (!Digest) {
        WorthLabel->setText("Ce que vaut la méthode à cette station : bilan de l'archive en cours" + progress + "…");
        return;
    }
    const std::string separator = Separator();
    // The method whose forecast the panel shows, where the bilan scored it.
    std::string method = "method";
    QString methodText = "la méthode du programme";
    if (Digest->Value("default", "direction", "pc")) {
        method = "default";
        methodText = "la prévision par défaut (analogues et méthode statistique)";
    } else if (Digest->Value("analogs", "direction", "pc")) {
        method = "analogs";
        methodText = "les analogues (l'une des deux méthodes de la prévision)";
    }
    const auto percent = [&](const std::string& name, const char* variable) {
        const auto value = Digest->Value(name, variable, "pc");
        return value ? Text(Percent(*value)) : QString("?");
    };
    const auto error = [&](const std::string& name, const char* variable) {
        const auto value = Digest->Value(name, variable, "mae");
        return value ? Text(FormatFixed(*value, 1, separator)) + " °C" : QString("?");
    };
    const auto part = [&](const std::string& name) {
        return "direction juste " + percent(name, "direction") + ", ciel " + percent(name, "sky") + ", vitesse " +
               percent(name, "speed") + ", erreur moyenne T° min " + error(name, "tmin") + ", T° max " +
               error(name, "tmax");
    };
    const QString years = Digest->FirstYear > 0 ? " (bilan de " + QString::number(Digest->FirstYear) + " à " +
                                                      QString::number(Digest->LastYear) + ")"
                                                : QString();
    WorthLabel->setText(
        "Ce que valent les méthodes à cette station" + years + " :\n" + methodText + " : " + part(method) +
        " ;\nla persistance : " + part("persistence") + "." +
        (DigestRunning ? "\nLa prévision par défaut est en cours de bilan" + progress + "…" : QString()));
}

void TArchiveWindow::ImportPaths(const QStringList& paths) {
    EnsureArchiveTab();
    RunImport(paths, false);
}

void TArchiveWindow::RunImport(const QStringList& paths, bool force, std::optional<std::int32_t> station) {
    if (ImportRunning || paths.isEmpty())
        return;
    ImportRunning = true;
    StartProgress(ImportProgress, "%p %");
    ImportProgress->show();
    ImportCancelButton->setEnabled(true);
    ImportCancelButton->show();
    ImportFilesButton->setEnabled(false);
    ImportFolderButton->setEnabled(false);
    ImportReport->setPlainText("Importation en cours…");

    struct TImportOutcome {
        std::vector<std::string> Lines;
        bool Done = false;
        std::optional<TImportError::TKind> Kind;
        std::vector<std::string> Paths;
        std::string Error;
        std::vector<TFoundStation> Stations; // the inputs hold several, and none was chosen
    };
    std::vector<std::string> inputs;
    for (const QString& path : paths)
        inputs.push_back(ToUtf8(path));
    const std::string out = ToUtf8(ArchiveFolder);
    ImportTask = Tasks->Run<TImportOutcome>(
        [inputs, out, force, station, progress = TProgressSpan{ImportProgress, "%p %"}](const TTaskControl& control) {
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
            ImportRunning = false;
            ImportProgress->hide();
            ImportCancelButton->hide();
            ImportFilesButton->setEnabled(true);
            ImportFolderButton->setEnabled(true);
            if (failure.Failed) {
                ImportReport->setPlainText("L'importation a échoué : " + Text(failure.Error) +
                                           "\nAucun fichier de mois n'a été changé.");
                return;
            }
            if (outcome.Done) {
                QStringList lines;
                for (const std::string& line : outcome.Lines)
                    lines << Text(line);
                ImportReport->setPlainText(lines.join("\n"));
                OpenArchive(ArchiveFolder);
                return;
            }
            if (!outcome.Stations.empty()) {
                QStringList names;
                for (const TFoundStation& found : outcome.Stations)
                    names << "Station " + QString::number(found.Number) +
                                 (found.Name.empty() ? QString() : " : " + Text(found.Name));
                const std::optional<int> chosen =
                    Choose(this, "Choisir la station", Text(outcome.Error) + "\n\nQuelle station importer ?", names);
                if (chosen) {
                    RunImport(paths, force, outcome.Stations.at(static_cast<std::size_t>(*chosen)).Number);
                    return;
                }
                ImportReport->setPlainText("Importation abandonnée : aucun fichier de mois n'a été changé.\n" +
                                           Text(outcome.Error));
                return;
            }
            using TKind = TImportError::TKind;
            if (outcome.Kind == TKind::Cancelled) {
                ImportReport->setPlainText("Importation annulée : aucun fichier de mois n'a été changé.");
                return;
            }
            if (outcome.Kind == TKind::Existing || outcome.Kind == TKind::OtherStation) {
                QString question;
                if (outcome.Kind == TKind::Existing) {
                    QStringList names;
                    for (std::size_t i = 0; i < outcome.Paths.size() && i < 10; ++i)
                        names << Relative(fs::path(ToUtf8(ArchiveFolder)), fs::path(outcome.Paths[i]));
                    if (outcome.Paths.size() > 10)
                        names << "…";
                    question = QString::number(outcome.Paths.size()) +
                               (outcome.Paths.size() == 1 ? " fichier de mois de l'archive serait remplacé"
                                                          : " fichiers de mois de l'archive seraient remplacés") +
                               " par ceux de l'importation, qui diffèrent :\n" + names.join("\n") +
                               "\n\nLes remplacer ?";
                } else {
                    question = Text(outcome.Error) +
                               "\n\nRemplacer l'archive de l'autre station par celle-ci (les fichiers de mois "
                               "qui diffèrent seront remplacés) ?";
                }
                if (Confirm(this, "Importer et remplacer ?", question)) {
                    RunImport(paths, true, station);
                    return;
                }
                ImportReport->setPlainText("Importation abandonnée : aucun fichier de mois n'a été changé.\n" +
                                           Text(outcome.Error));
                return;
            }
            ImportReport->setPlainText("L'importation a échoué : " + Text(outcome.Error));
        });
}

void TArchiveWindow::RunBilan(int firstYear, int lastYear) {
    EnsureBilanTab();
    if (BilanRunning || !Content || Content->Months.Months.empty())
        return;
    if (firstYear > lastYear) {
        BilanHeading->setText("La première année jugée (" + QString::number(firstYear) + ") vient après la dernière (" +
                              QString::number(lastYear) + ").");
        return;
    }
    BilanRunning = true;
    // Busy until the first of the learned method's fits is done.
    StartProgress(BilanProgress, kFitsFormat);
    BilanProgress->show();
    BilanCancelButton->setEnabled(true);
    BilanCancelButton->show();
    BilanButton->setEnabled(false);
    BilanHeading->setText("Bilan de " + QString::number(firstYear) + " à " + QString::number(lastYear) + " en cours…");
    const std::shared_ptr<const TArchiveContent> content = Content;
    const std::uint64_t generation = Generation;
    // The fits are most of a bilan's time: one bar for both steps, the fits
    // first, so that it never goes backwards.
    const TProgressSpan fits{BilanProgress, kFitsFormat, 0, kFitsShare};
    const TProgressSpan replay{BilanProgress, kReplayFormat, kFitsShare, 1000};
    BilanTask = Tasks->Run<std::shared_ptr<TArchiveBilan>>(
        [content, fits, replay, firstYear, lastYear](const TTaskControl& control) {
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
            BilanRunning = false;
            BilanProgress->hide();
            BilanCancelButton->hide();
            BilanButton->setEnabled(true);
            if (generation != Generation)
                return;
            if (outcome.Cancelled) {
                BilanHeading->setText("Bilan annulé.");
                return;
            }
            if (outcome.Failed) {
                BilanHeading->setText("Le bilan a échoué : " + Text(ErrorBoxText(outcome.Error)));
                return;
            }
            ShowBilan(*bilan, firstYear, lastYear);
            LastBilan = std::make_unique<TArchiveBilan>(std::move(*bilan));
            SaveCsvButton->setEnabled(true);
            SaveImageButton->setEnabled(true);
        });
}

// What the bilan's writers read, as previsions-cli bilan gives it them: an
// archive of years is named by its station.
TBilanResult TArchiveWindow::ResultOf(const TArchiveBilan& bilan) const {
    std::optional<TArchiveStation> station;
    if (Content && !HoldsMonthFiles(Content->Folder))
        station = Content->Station;
    return {bilan.Scores, bilan.LeftOut, bilan.Years, bilan.First, bilan.Last, station};
}

void TArchiveWindow::ShowBilan(const TArchiveBilan& bilan, int firstYear, int lastYear) {
    const TScoreTable& scores = bilan.Scores;
    const std::string separator = Separator();
    if (scores.Groups.empty() || scores.Groups.front().Forecasts == 0) {
        BilanHeading->setText("Aucune prévision à juger de " + QString::number(firstYear) + " à " +
                              QString::number(lastYear) +
                              (bilan.MonthsScored == 0 ? QString(" : aucun mois de l'archive n'est de ces années.")
                                                       : QString(" : il faut au moins un mois de deux jours.")));
        BilanTable->clear();
        BilanTable->setRowCount(0);
        BilanPicture->clear();
        return;
    }
    const TBilanResult result = ResultOf(bilan);
    BilanHeading->setText("Bilan : " + Text(BilanCaption(result)) +
                          ". Chaque case : le score, puis son intervalle à 95 %.");

    // One line per variable and score, one column per method, in the order
    // of the score table.
    std::vector<std::pair<TVariable, std::string>> lines;
    for (const TScoreRow& row : scores.Rows) {
        if (row.Month != 0 || row.Score == "n")
            continue;
        const std::pair<TVariable, std::string> line{row.Variable, row.Score};
        if (std::find(lines.begin(), lines.end(), line) == lines.end())
            lines.push_back(line);
    }
    BilanTable->clear();
    BilanTable->setRowCount(static_cast<int>(lines.size()));
    BilanTable->setColumnCount(static_cast<int>(scores.MethodLabels.size()));
    QStringList columns;
    for (const std::string& label : scores.MethodLabels)
        columns << Text(label);
    BilanTable->setHorizontalHeaderLabels(columns);
    QStringList rowNames;
    for (std::size_t line = 0; line < lines.size(); ++line) {
        const auto& [variable, score] = lines[line];
        const QString rowName = Text(VariableInfo(variable).Label) + " : " + Text(ScoreLabel(scores, score));
        rowNames << rowName;
        for (std::size_t method = 0; method < scores.MethodLabels.size(); ++method) {
            const TScoreRow* row = scores.Find(0, variable, method, score);
            auto* item = new QTableWidgetItem;
            item->setTextAlignment(Qt::AlignCenter);
            QString text;
            if (row) {
                text = row->Value ? Text(FormatFixed(*row->Value, 3, separator)) : QString("–");
                if (row->Low && row->High)
                    text += " [" + Text(FormatFixed(*row->Low, 3, separator)) + " ; " +
                            Text(FormatFixed(*row->High, 3, separator)) + "]";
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
            BilanTable->setItem(static_cast<int>(line), static_cast<int>(method), item);
        }
    }
    BilanTable->setVerticalHeaderLabels(rowNames);
    BilanTable->resizeColumnsToContents();

    const QImage image = DrawBilanImage(scores, BilanCaption(result), separator);
    BilanPicture->setPixmap(QPixmap::fromImage(image));
    QStringList skills;
    for (const TScoreRow& row : scores.Rows)
        if (row.Month == 0 && row.Method == 0 && row.Score.rfind("skill_", 0) == 0 && row.Value)
            skills << Text(VariableInfo(row.Variable).Label) + " " + Text(ScoreLabel(scores, row.Score)) + " " +
                          Text(FormatFixed(*row.Value, 3, separator));
    BilanPicture->setAccessibleDescription(skills.join(" ; "));
    QStringList left;
    for (const TBilanLeftOut& month : bilan.LeftOut)
        left << Relative(Content ? Content->Folder : fs::path(), fs::path(month.File)) + " : " + Text(month.Error) +
                    " (mois laissé de côté)";
    BilanRemarks->setPlainText(left.isEmpty() ? QString("Aucun mois laissé de côté.") : left.join("\n"));
}

// Asks where to save, then writes the file whole or not at all: a file
// that was there stays until the new one is complete.
void TArchiveWindow::SaveBilanFile(const QString& title, const QString& name, const QString& filter,
                                   const std::function<bool(QSaveFile&)>& write) {
    if (!LastBilan)
        return;
    const QString file = QFileDialog::getSaveFileName(this, title, QDir(ArchiveFolder).filePath(name), filter);
    if (file.isEmpty())
        return;
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || !write(out) || !out.commit())
        throw TProgramError("Le fichier " + ToUtf8(file) + " n'a pas pu être écrit : " + ToUtf8(out.errorString()));
}

void TArchiveWindow::SaveBilanCsv() {
    SaveBilanFile("Enregistrer le tableau du bilan", "bilan.csv", "Tableau csv (*.csv)", [this](QSaveFile& out) {
        std::ostringstream text;
        WriteBilanCsv(ResultOf(*LastBilan), text);
        const std::string bytes = text.str();
        return out.write(bytes.data(), static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size());
    });
}

void TArchiveWindow::SaveBilanImage() {
    SaveBilanFile("Enregistrer l'image du bilan", "bilan.png", "Image PNG (*.png)", [this](QSaveFile& out) {
        return DrawBilanImage(LastBilan->Scores, BilanCaption(ResultOf(*LastBilan)), Separator()).save(&out, "PNG");
    });
}

void TArchiveWindow::OpenForecastWindow() {
    EnsureArchiveTab();
    if (YearChoice->currentIndex() < 0)
        return;
    const QString folder = YearChoice->currentData().toString();
    // Beside this program when installed or built, else wherever PATH finds it.
    QString program = QDir(QCoreApplication::applicationDirPath()).filePath("previsions");
    if (!QFileInfo(program).isExecutable())
        program = QStandardPaths::findExecutable("previsions");
    if (program.isEmpty())
        program = "previsions";
    if (!StartForecastWindow(program, folder))
        throw TProgramError("La fenêtre de prévision (previsions) n'a pas pu être lancée dans " + ToUtf8(folder));
}
