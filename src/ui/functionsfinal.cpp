#include "ui/functionsfinal.h"

#include <array>
#include <cstdint>
#include <string_view>

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QString>

#include "data/CodeTables.h"
#include "data/MonthFileLoader.h"
#include "forecast/RunForecast.h"
#include "ui/ChartLayer.h"
#include "ui/ErrorGuard.h"
#include "ui/Memo.h"
#include "ui/RecordViewer.h"
#include "ui/SystemLocale.h"
#include "ui/TemperatureChart.h"

namespace {

QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// One item of a menu: its caption, its object name, and the number it stores
// in which member of the program state.
struct TMenuItemRow {
    std::string_view Caption;
    const char* Name;
    std::int32_t TProgramState::*Member;
    std::int32_t Value;
};

struct TMenuRow {
    std::string_view Caption;
    const char* Name;
    std::span<const TMenuItemRow> Items;
};

// The captions are the code tables' own. The item names are the captions
// without accents, blanks or punctuation, with "1" appended; "Modéré" alone
// is named Moyenne1.
constexpr std::array<TMenuItemRow, 4> kSkyItems{{
    {TSkyState::Rows[0].MenuCaption, "Soleilserein1", &TProgramState::YesterdaySky, 1},
    {TSkyState::Rows[1].MenuCaption, "Peunuageux1", &TProgramState::YesterdaySky, 2},
    {TSkyState::Rows[2].MenuCaption, "Nuageuxcouvert1", &TProgramState::YesterdaySky, 3},
    {TSkyState::Rows[3].MenuCaption, "Trscouvertorageuxtemptesetc1", &TProgramState::YesterdaySky, 4},
}};

constexpr std::array<TMenuItemRow, 8> kDirectionItems{{
    {TWindDirection::Rows[0].MenuCaption, "sudouest1", &TProgramState::YesterdayDirection, 1},
    {TWindDirection::Rows[1].MenuCaption, "ouest1", &TProgramState::YesterdayDirection, 2},
    {TWindDirection::Rows[2].MenuCaption, "nordouest1", &TProgramState::YesterdayDirection, 3},
    {TWindDirection::Rows[3].MenuCaption, "nord1", &TProgramState::YesterdayDirection, 4},
    {TWindDirection::Rows[4].MenuCaption, "nordest1", &TProgramState::YesterdayDirection, 5},
    {TWindDirection::Rows[5].MenuCaption, "est1", &TProgramState::YesterdayDirection, 6},
    {TWindDirection::Rows[6].MenuCaption, "sudest1", &TProgramState::YesterdayDirection, 7},
    {TWindDirection::Rows[7].MenuCaption, "sud1", &TProgramState::YesterdayDirection, 8},
}};

constexpr std::array<TMenuItemRow, 4> kSpeedItems{{
    {TWindSpeed::Rows[0].MenuCaption, "Faible1", &TProgramState::YesterdaySpeed, 1},
    {TWindSpeed::Rows[1].MenuCaption, "Moyenne1", &TProgramState::YesterdaySpeed, 2},
    {TWindSpeed::Rows[2].MenuCaption, "Assezforte1", &TProgramState::YesterdaySpeed, 3},
    {TWindSpeed::Rows[3].MenuCaption, "Trsforteviolente1", &TProgramState::YesterdaySpeed, 4},
}};

constexpr std::array<TMenuItemRow, 12> kMonthItems{{
    {TMonthNames::Rows[0].MenuCaption, "janvier1", &TProgramState::CurrentMonth, 1},
    {TMonthNames::Rows[1].MenuCaption, "fvrier1", &TProgramState::CurrentMonth, 2},
    {TMonthNames::Rows[2].MenuCaption, "mars1", &TProgramState::CurrentMonth, 3},
    {TMonthNames::Rows[3].MenuCaption, "avril1", &TProgramState::CurrentMonth, 4},
    {TMonthNames::Rows[4].MenuCaption, "mai1", &TProgramState::CurrentMonth, 5},
    {TMonthNames::Rows[5].MenuCaption, "juin1", &TProgramState::CurrentMonth, 6},
    {TMonthNames::Rows[6].MenuCaption, "juillet1", &TProgramState::CurrentMonth, 7},
    {TMonthNames::Rows[7].MenuCaption, "aot1", &TProgramState::CurrentMonth, 8},
    {TMonthNames::Rows[8].MenuCaption, "septembre1", &TProgramState::CurrentMonth, 9},
    {TMonthNames::Rows[9].MenuCaption, "octobre1", &TProgramState::CurrentMonth, 10},
    {TMonthNames::Rows[10].MenuCaption, "novembre1", &TProgramState::CurrentMonth, 11},
    {TMonthNames::Rows[11].MenuCaption, "dcembre1", &TProgramState::CurrentMonth, 12},
}};

// The menu titles only open their menus.
constexpr std::array<TMenuRow, 4> kMenus{{
    {"Etat du ciel hier", "Etatducielhier1", kSkyItems},
    {"Direction du vent hier", "Directionduventhier1", kDirectionItems},
    {"Vitesse du vent hier", "Vitesseduvent1", kSpeedItems},
    {"Mois actuel", "Moisactuel1", kMonthItems},
}};

// The caption with an access key: the first letter of a word not yet taken
// by another caption of the same menu, else any letter not yet taken. Only
// plain letters are used, so every key can be typed on any keyboard.
QString WithAccessKey(std::string_view utf8Caption, QString& taken) {
    const QString caption = FromUtf8(utf8Caption);
    const auto usable = [&](qsizetype i) {
        const QChar c = caption[i];
        return c.unicode() < 128 && c.isLetter() && !taken.contains(c.toLower());
    };
    qsizetype chosen = -1;
    for (qsizetype i = 0; i < caption.size() && chosen < 0; ++i)
        if ((i == 0 || !caption[i - 1].isLetter()) && usable(i))
            chosen = i;
    for (qsizetype i = 0; i < caption.size() && chosen < 0; ++i)
        if (usable(i))
            chosen = i;
    if (chosen < 0)
        return caption;
    taken += caption[chosen].toLower();
    return caption.left(chosen) + QLatin1Char('&') + caption.mid(chosen);
}

TForm1::TSeparatorSource& SeparatorSource() {
    static TForm1::TSeparatorSource source = &SystemDecimalSeparator;
    return source;
}

} // namespace

// One control of the client area, in tab order: a text box is kept in
// `Memo`, a button in `Button` with its click handler.
struct TForm1::TControlRow {
    const char* Name;
    std::string_view Caption; // a button's caption, a text box's one line
    int Left;
    int Top;
    int Width;
    int Height;
    TMemo* TForm1::*Memo;
    QPushButton* TForm1::*Button;
    void (TForm1::*Click)();
};

std::span<const TForm1::TControlRow> TForm1::ControlTable() {
    static constexpr std::array<TControlRow, 5> kControls{{
        {"Memo1", "Memo1", 56, 88, 433, 57, &TForm1::Memo1, nullptr, nullptr},
        {"Button1", "contact base de donnée", 200, 8, 137, 33, nullptr, &TForm1::Button1, &TForm1::Button1Click},
        {"Button2", "visualisation données pour la prévision", 160, 48, 225, 33, nullptr, &TForm1::Button2,
         &TForm1::Button2Click},
        {"Button3", "Prévision du jour", 56, 161, 433, 25, nullptr, &TForm1::Button3, &TForm1::Button3Click},
        {"Memo2", "Memo2", 56, 192, 433, 97, &TForm1::Memo2, nullptr, nullptr},
    }};
    return kControls;
}

TForm1::TSeparatorSource TForm1::SetDecimalSeparatorSource(TSeparatorSource source) {
    const TSeparatorSource previous = SeparatorSource();
    SeparatorSource() = source ? source : &SystemDecimalSeparator;
    return previous;
}

TForm1::TForm1(QWidget* parent) : QMainWindow(parent), DecimalSeparator(SeparatorSource()()) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(FromUtf8("Prévisions météorologiques automatiques"));

    // "MS Sans Serif" at 11 pixels where it exists, the system's sans-serif
    // elsewhere; every control and the menu bar inherit it.
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    font.setStyleHint(QFont::SansSerif);
    setFont(font);
    // The application's font too, before any control is made: a text box lays
    // out its first line in the application's font while it is being built,
    // before it takes the window's. With one font for both, Qt looks the
    // family up and loads it once, at one size, instead of loading the
    // system's font as well; the menus that drop down match the bar.
    QApplication::setFont(font);

    ClientArea = new TClientArea(this);
    ClientArea->setObjectName(QStringLiteral("ClientArea"));
    setCentralWidget(ClientArea);
    BuildControls();
    BuildMenus();

    // The client area, below the menu bar, is 528 x 317; only that size is
    // chosen, the system places the window.
    resize(TClientArea::kWidth, TClientArea::kHeight + MainMenu1->heightForWidth(TClientArea::kWidth));
}

TForm1::~TForm1() = default;

void TForm1::BuildControls() {
    QWidget* previous = nullptr;
    for (const TControlRow& row : ControlTable()) {
        QWidget* control = nullptr;
        if (row.Memo) {
            auto* memo = new TMemo(ClientArea);
            memo->setPlainText(FromUtf8(row.Caption));
            this->*row.Memo = memo;
            control = memo;
        } else {
            auto* button = new QPushButton(FromUtf8(row.Caption), ClientArea);
            // Enter in a text box is a line break, never a press of a button.
            button->setAutoDefault(false);
            button->setDefault(false);
            connect(button, &QPushButton::clicked, this, [this, click = row.Click] { Handle(click); });
            this->*row.Button = button;
            control = button;
        }
        control->setObjectName(QLatin1String(row.Name));
        control->setGeometry(row.Left, row.Top, row.Width, row.Height);
        if (previous)
            setTabOrder(previous, control);
        previous = control;
    }
    Memo1->setFocus();
}

void TForm1::BuildMenus() {
    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    // The menu bar belongs to the window, wherever the desktop would move it.
    MainMenu1->setNativeMenuBar(false);

    QString takenTitles;
    for (const TMenuRow& menuRow : kMenus) {
        QMenu* menu = MainMenu1->addMenu(WithAccessKey(menuRow.Caption, takenTitles));
        menu->setObjectName(QLatin1String(menuRow.Name));
        QString taken;
        for (const TMenuItemRow& item : menuRow.Items) {
            QAction* action = menu->addAction(WithAccessKey(item.Caption, taken));
            action->setObjectName(QLatin1String(item.Name));
            connect(action, &QAction::triggered, this,
                    [this, &item] { RunGuarded(this, [&] { MenuItemClick(item.Member, item.Value); }); });
        }
    }
    setMenuBar(MainMenu1);
}

void TForm1::Handle(void (TForm1::*handler)()) {
    RunGuarded(this, [this, handler] { (this->*handler)(); });
}

void TForm1::MenuItemClick(std::int32_t TProgramState::*member, std::int32_t value) {
    State.*member = value;
}

void TForm1::Button1Click() {
    LoadMonthFile(State);
}

void TForm1::Button2Click() {
    const TRecordLines lines = FormatNextRecord(State, DecimalSeparator);
    if (lines.Record)
        Memo1->Lines.Add(*lines.Record);
    Memo1->Lines.Add(lines.Choices);
}

void TForm1::Button3Click() {
    // Each forecast starts on an empty layer: the chart shows the month just
    // forecast, never squares left from an earlier one.
    ClientArea->ClearChart();
    {
        TLayerCanvas canvas(*ClientArea);
        DrawTemperatureChart(State, canvas);
    }
    Memo2->Lines.Clear();
    if (!Random)
        Random.emplace();
    const TForecastReport report = RunForecast(State, *Random, DecimalSeparator);
    for (const std::string& line : report.Lines)
        Memo2->Lines.Add(line);
}

void TForm1::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LocaleChange)
        RunGuarded(this, [this] { DecimalSeparator = SeparatorSource()(); });
    QMainWindow::changeEvent(event);
}
