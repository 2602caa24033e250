#include "ui/functionsfinal.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QString>

#include "qt/QtText.h"
#include "ui/ChartLayer.h"
#include "ui/ErrorGuard.h"
#include "ui/Memo.h"
#include "view/FormActions.h"

namespace {

// The object names of one menu and of its items, in the order of the
// items' numbers; the captions and the member each item stores its number
// in come from the menu's choice. The item names are the captions without
// accents, blanks or punctuation, with "1" appended; "Modéré" alone is
// named Moyenne1.
struct TMenuNames {
    const char* Name;
    std::span<const char* const> Items;
};

constexpr std::array<const char*, 4> kSkyItems{"Soleilserein1", "Peunuageux1", "Nuageuxcouvert1",
                                               "Trscouvertorageuxtemptesetc1"};
constexpr std::array<const char*, 8> kDirectionItems{"sudouest1", "ouest1", "nordouest1", "nord1",
                                                     "nordest1",  "est1",   "sudest1",    "sud1"};
constexpr std::array<const char*, 4> kSpeedItems{"Faible1", "Moyenne1", "Assezforte1", "Trsforteviolente1"};
constexpr std::array<const char*, 12> kMonthItems{"janvier1",   "fvrier1",  "mars1",     "avril1",
                                                  "mai1",       "juin1",    "juillet1",  "aot1",
                                                  "septembre1", "octobre1", "novembre1", "dcembre1"};

// In the order of the menu choices: sky, direction, speed, month. The menu
// titles only open their menus.
constexpr std::array<TMenuNames, 4> kMenuNames{{
    {"Etatducielhier1", kSkyItems},
    {"Directionduventhier1", kDirectionItems},
    {"Vitesseduvent1", kSpeedItems},
    {"Moisactuel1", kMonthItems},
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

TForm1::TForm1(TSeparatorSource separatorSource, QWidget* parent)
    : QMainWindow(parent), SeparatorSource(std::move(separatorSource)), DecimalSeparator(SeparatorSource()) {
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
    const auto choices = MenuChoices();
    for (std::size_t m = 0; m < choices.size(); ++m) {
        const TMenuChoice& choice = choices[m];
        const TMenuNames& names = kMenuNames[m];
        QMenu* menu = MainMenu1->addMenu(WithAccessKey(choice.MenuTitle, takenTitles));
        menu->setObjectName(QLatin1String(names.Name));
        QString taken;
        for (std::int32_t number = 1; number <= choice.Count; ++number) {
            QAction* action = menu->addAction(WithAccessKey(choice.Caption(number), taken));
            action->setObjectName(QLatin1String(names.Items[static_cast<std::size_t>(number - 1)]));
            connect(action, &QAction::triggered, this,
                    [this, &choice, number] { RunGuarded(this, [&] { ChooseMenuItem(State, choice, number); }); });
        }
    }
    setMenuBar(MainMenu1);
}

void TForm1::Handle(void (TForm1::*handler)()) {
    RunGuarded(this, [this, handler] { (this->*handler)(); });
}

void TForm1::Button1Click() {
    PressLoad(State);
}

void TForm1::Button2Click() {
    PressNext(State, DecimalSeparator, Memo1->Lines);
}

void TForm1::Button3Click() {
    // Each forecast starts on an empty layer: the chart shows the month just
    // forecast, never squares left from an earlier one.
    ClientArea->ClearChart();
    if (!Random)
        Random.emplace();
    TLayerCanvas canvas(*ClientArea);
    PressForecast(State, canvas, *Random, DecimalSeparator, Memo2->Lines);
}

void TForm1::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LocaleChange)
        RunGuarded(this, [this] { DecimalSeparator = SeparatorSource(); });
    QMainWindow::changeEvent(event);
}
