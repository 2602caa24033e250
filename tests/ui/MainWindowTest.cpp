/*
 * Drives a real TForm1 through simulated clicks, key presses and menu choices, then compares the
 * texts it shows and the numbers in its ProgramState with fixed expectations. A fresh month folder
 * and a fresh window surround each test, so no state passes from one to the next. Tests with data
 * write a month file first, then choose the month, load it with Button1, and go on with Button2
 * for one record at a time in Memo1 or Button3 for a forecast in Memo2. An error box blocks the
 * click that raised it, so a recorder or an expectation has to be in place before that click.
 */
#include <memory>
#include <string>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>

#include "UiTestSupport.h"
#include "app/SystemLocale.h"
#include "ui/ErrorGuard.h"
#include "ui/functionsfinal.h"

namespace {

// Two records of March; slot 3 onwards holds none.
constexpr std::string_view kMarch = "1 12 80 5 12.5 18.0 7.5 so fa pn 0.0 2.5\n"
                                    "2 -3 4 5 1.0 20.5 -3.0 nn mo co 0.0 0.0\n";

} // namespace

// QtTest runs the private slots in the order of their declaration. A slot ending in _data fills
// the table for the test of the same name, and init and cleanup then run around every row of it,
// so each row has its own window.
class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void theWindowHasItsCaptionClientAreaAndFont();
    void controlsStandWhereTheTableSays_data();
    void controlsStandWhereTheTableSays();
    void textBoxesAreEditableWithoutScrollBarsAndTabMovesOn();
    void focusStartsInMemo1AndFollowsTheTabOrder();
    void menuItemsStoreTheirNumbers_data();
    void menuItemsStoreTheirNumbers();
    void eachMenuHasDistinctAccessKeys();
    void menuChoicesShowThroughTheRecordViewer();
    void loadingBeforeAMonthIsChosenShowsErrorIo102();
    void aMissingMonthFileShowsItsMessage();
    void theRecordViewerWalksTheLoadedMonth();
    void memo2IsClearedAtEveryForecastWhileMemo1Grows();
    void theWholeReportShowsInMemo2();
    void anAbsurdTemperatureStopsTheForecastBeforeTheReport();
    void theErrorBoxIsModalWithTheErrorIconAndOk();
    void aLocaleChangeIsReadAgain();
    void theApplicationTitleComesFromTheFileName_data();
    void theApplicationTitleComesFromTheFileName();

private:
    // Searches by object name and by type together. A miss ends the whole program through qFatal,
    // which is why callers use the result without a null check.
    template <class T> T* Find(const char* name) const {
        T* child = Form->findChild<T*>(QLatin1String(name));
        if (!child)
            qFatal("no child named %s", name);
        return child;
    }
    QString MemoText(const char* name) const { return Find<QPlainTextEdit>(name)->toPlainText(); }
    // Sends a press and a release to the middle of the button before returning, so a test can read
    // the outcome on its next line.
    void Click(const char* button) const { QTest::mouseClick(Find<QPushButton>(button), Qt::LeftButton); }
    // Fires the action directly, without opening its menu.
    void Choose(const char* item) const { Find<QAction>(item)->trigger(); }

    std::unique_ptr<TMonthFolder> Folder;
    // When set, the separator the window reads in place of the user's.
    std::string SeparatorInstead;
    // The window holds a function that reads SeparatorInstead through this object, so it must not
    // outlive the fixture.
    std::unique_ptr<TForm1> Form;
};

void MainWindowTest::init() {
    // The folder is made before the window and dropped after it, so it exists for the window's
    // whole life.
    Folder = std::make_unique<TMonthFolder>();
    SeparatorInstead.clear();
    // The separator is looked up at each call and not fixed here, so a test can set
    // SeparatorInstead while the window is already open. An empty string means the system's own
    // separator.
    Form = std::make_unique<TForm1>(
        [this] { return SeparatorInstead.empty() ? SystemDecimalSeparator() : SeparatorInstead; });
    Form->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form.get()));
}

void MainWindowTest::cleanup() {
    Form.reset();
    Folder.reset();
    // Checked last, because a failing QVERIFY2 leaves the function at once and would otherwise
    // skip the two resets.
    QVERIFY2(TModalWatchdog::Instance().AllExpectedSeen(), "an expected modal box never came");
}

void MainWindowTest::theWindowHasItsCaptionClientAreaAndFont() {
    QCOMPARE(Form->windowTitle(), QString::fromUtf8("Prévisions météorologiques automatiques"));
    QCOMPARE(Form->objectName(), QStringLiteral("Form1"));
    const QWidget* client = Form->centralWidget();
    // These are the measures of the client area alone; the menu bar's height comes on top of the
    // 317.
    QCOMPARE(client->size(), QSize(528, 317));
    // Below the menu bar, which belongs to the window.
    const QMenuBar* menuBar = Find<QMenuBar>("MainMenu1");
    QCOMPARE(Form->menuBar(), menuBar);
    // A native menu bar would be drawn outside the window, and the two height checks below would
    // lose their meaning.
    QVERIFY(!menuBar->isNativeMenuBar());
    // The bar's height depends on style and font, so it is measured and not written as a number.
    QCOMPARE(client->y(), menuBar->height());
    QCOMPARE(Form->height(), menuBar->height() + 317);
    // Sizeable, with minimise and maximise.
    QVERIFY(Form->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(Form->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    // Equal minimum and maximum sizes would fix the window's size.
    QVERIFY(Form->minimumSize() != Form->maximumSize());
    QCOMPARE(Form->windowState(), Qt::WindowNoState);
    // The button face behind the controls.
    QCOMPARE(client->backgroundRole(), QPalette::Button);
    QVERIFY(client->autoFillBackground());

    for (const char* name : {"Memo1", "Button1", "Button2", "Button3", "Memo2"}) {
        const QFont font = Find<QWidget>(name)->font();
        QCOMPARE(font.family(), QStringLiteral("MS Sans Serif"));
        // pixelSize() gives -1 for a font sized in points, so this also proves that the size was
        // set in pixels.
        QCOMPARE(font.pixelSize(), 11);
        QCOMPARE(font.styleHint(), QFont::SansSerif);
    }
}

// Rectangles are x, y, width and height inside the client area. Button3, for instance, ends at 161
// + 25 = 186, six pixels above Memo2 at 192, and Memo2 ends at 192 + 97 = 289, within the 317 of
// the client area.
void MainWindowTest::controlsStandWhereTheTableSays_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::newRow("Memo1") << "Memo1" << QRect(56, 88, 433, 57) << "Memo1";
    QTest::newRow("Button1") << "Button1" << QRect(200, 8, 137, 33) << QString::fromUtf8("contact base de donnée");
    QTest::newRow("Button2") << "Button2" << QRect(160, 48, 225, 33)
                             << QString::fromUtf8("visualisation données pour la prévision");
    QTest::newRow("Button3") << "Button3" << QRect(56, 161, 433, 25) << QString::fromUtf8("Prévision du jour");
    QTest::newRow("Memo2") << "Memo2" << QRect(56, 192, 433, 97) << "Memo2";
}

void MainWindowTest::controlsStandWhereTheTableSays() {
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QWidget* control = Form->findChild<QWidget*>(name);
    QVERIFY(control);
    // geometry() is relative to the parent, so the rectangles of the table hold good for direct
    // children of the client area alone.
    QCOMPARE(control->parentWidget(), Form->centralWidget());
    QCOMPARE(control->geometry(), geometry);
    // The cast tells the two kinds of control apart: a text box starts out showing its own name, a
    // button shows its caption.
    if (auto* memo = qobject_cast<QPlainTextEdit*>(control)) {
        QCOMPARE(memo->toPlainText(), text);
    } else {
        auto* button = qobject_cast<QPushButton*>(control);
        QVERIFY(button);
        QCOMPARE(button->text(), text);
        // A default or auto-default button could be pressed by the Enter key while the focus is
        // elsewhere or on it; both properties have to be off.
        QVERIFY(!button->isDefault());
        QVERIFY(!button->autoDefault());
    }
}

void MainWindowTest::textBoxesAreEditableWithoutScrollBarsAndTabMovesOn() {
    for (const char* name : {"Memo1", "Memo2"}) {
        QPlainTextEdit* memo = Find<QPlainTextEdit>(name);
        QVERIFY(!memo->isReadOnly());
        QCOMPARE(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        // Without this setting Tab would type a tab character and the focus could not leave the
        // box by that key.
        QVERIFY(memo->tabChangesFocus());
        QCOMPARE(memo->frameShape(), QFrame::StyledPanel);
        QCOMPARE(memo->viewport()->backgroundRole(), QPalette::Base); // the system's window colour
    }
    // Enter is a line break in the text box, never a press of a button.
    QPlainTextEdit* memo2 = Find<QPlainTextEdit>("Memo2");
    // The cursor goes to the end first so that the typed letters follow the initial text: "Memo2",
    // then "ab", a line break and "c".
    memo2->setFocus();
    memo2->moveCursor(QTextCursor::End);
    QTest::keyClicks(memo2, "ab");
    QTest::keyClick(memo2, Qt::Key_Return);
    QTest::keyClicks(memo2, "c");
    QCOMPARE(memo2->toPlainText(), QStringLiteral("Memo2ab\nc"));
    // Button1 sets the cursor to 1 and Button2 moves it on from 0, so a cursor still at 0 shows
    // that Enter pressed neither.
    QCOMPARE(Form->ProgramState().RecordCursor, 0);
}

void MainWindowTest::focusStartsInMemo1AndFollowsTheTabOrder() {
    // QApplication::focusWidget() is null while no window of the program is active, so the test
    // has to wait for activation before it asks.
    Form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form.get()));
    QCOMPARE(QApplication::focusWidget(), Find<QWidget>("Memo1"));
    QStringList visited;
    // Five controls take the focus, so the fifth Tab has to come back to Memo1 and close the
    // circle.
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(visited, QStringList({"Button1", "Button2", "Button3", "Memo2", "Memo1"}));
}

// Numbers start at 1 in every menu, which leaves 0 to mean that nothing has been chosen yet. The
// item's object name serves as the row's tag, so a failure names the item.
void MainWindowTest::menuItemsStoreTheirNumbers_data() {
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("value");
    struct TRow {
        const char* Menu;
        const char* Item;
        const char* Caption;
        int Value;
    };
    const TRow rows[] = {
        {"Etatducielhier1", "Soleilserein1", "Soleil, serein", 1},
        {"Etatducielhier1", "Peunuageux1", "Peu nuageux", 2},
        {"Etatducielhier1", "Nuageuxcouvert1", "Nuageux, couvert", 3},
        {"Etatducielhier1", "Trscouvertorageuxtemptesetc1", "Très couvert, orageux,tempêtes,etc", 4},
        {"Directionduventhier1", "sudouest1", "sud-ouest", 1},
        {"Directionduventhier1", "ouest1", "ouest", 2},
        {"Directionduventhier1", "nordouest1", "nord-ouest", 3},
        {"Directionduventhier1", "nord1", "nord", 4},
        {"Directionduventhier1", "nordest1", "nord-est", 5},
        {"Directionduventhier1", "est1", "est", 6},
        {"Directionduventhier1", "sudest1", "sud-est", 7},
        {"Directionduventhier1", "sud1", "sud", 8},
        {"Vitesseduvent1", "Faible1", "Faible", 1},
        {"Vitesseduvent1", "Moyenne1", "Modéré", 2},
        {"Vitesseduvent1", "Assezforte1", "Assez forte", 3},
        {"Vitesseduvent1", "Trsforteviolente1", "Très forte, violente", 4},
        {"Moisactuel1", "janvier1", "janvier", 1},
        {"Moisactuel1", "fvrier1", "février", 2},
        {"Moisactuel1", "mars1", "mars", 3},
        {"Moisactuel1", "avril1", "avril", 4},
        {"Moisactuel1", "mai1", "mai", 5},
        {"Moisactuel1", "juin1", "juin", 6},
        {"Moisactuel1", "juillet1", "juillet", 7},
        {"Moisactuel1", "aot1", "août", 8},
        {"Moisactuel1", "septembre1", "septembre", 9},
        {"Moisactuel1", "octobre1", "octobre", 10},
        {"Moisactuel1", "novembre1", "novembre", 11},
        {"Moisactuel1", "dcembre1", "décembre", 12},
    };
    for (const TRow& row : rows)
        QTest::newRow(row.Item) << row.Menu << row.Item << QString::fromUtf8(row.Caption) << row.Value;
}

void MainWindowTest::menuItemsStoreTheirNumbers() {
    QFETCH(QString, menu);
    QFETCH(QString, item);
    QFETCH(QString, caption);
    QFETCH(int, value);
    const QMenu* owner = Form->findChild<QMenu*>(menu);
    QVERIFY(owner);
    QAction* action = owner->findChild<QAction*>(item);
    QVERIFY(action);
    QVERIFY(owner->actions().contains(action));
    // The access-key marks are taken out here, since eachMenuHasDistinctAccessKeys checks them by
    // themselves.
    QCOMPARE(QString(action->text()).remove(QLatin1Char('&')), caption);
    QVERIFY(!action->isCheckable());

    // Picks the state field that belongs to the row's menu and reads it anew at each call. The
    // month is what remains after the three other menus.
    const auto stored = [&] {
        const TProgramState& state = Form->ProgramState();
        if (menu == QLatin1String("Etatducielhier1"))
            return state.YesterdaySky;
        if (menu == QLatin1String("Directionduventhier1"))
            return state.YesterdayDirection;
        if (menu == QLatin1String("Vitesseduvent1"))
            return state.YesterdaySpeed;
        return state.CurrentMonth;
    };
    // Another item of the same menu first: only the last choice stays.
    QAction* other =
        owner->actions().constLast() == action ? owner->actions().constFirst() : owner->actions().constLast();
    // The last item is preceded by the first one and any other item by the last: dcembre1 follows
    // janvier1, while mars1 follows dcembre1. The two therefore differ, and the value checked next
    // cannot be left over from the first trigger.
    other->trigger();
    action->trigger();
    QCOMPARE(stored(), value);
    // A second choice of the same item must keep the number and not switch it off.
    action->trigger();
    QCOMPARE(stored(), value);
}

// An access key is the letter after the "&" in a caption. Within one menu two equal keys would
// make the choice by keyboard ambiguous.
void MainWindowTest::eachMenuHasDistinctAccessKeys() {
    const QMenuBar* menuBar = Find<QMenuBar>("MainMenu1");
    QStringList titles;
    for (const QAction* title : menuBar->actions()) {
        titles << title->text();
        QVERIFY(title->menu());
        QStringList captions;
        for (const QAction* action : title->menu()->actions())
            captions << action->text();
        QCOMPARE(captions.size(), title->menu()->objectName() == QLatin1String("Moisactuel1")            ? 12
                                  : title->menu()->objectName() == QLatin1String("Directionduventhier1") ? 8
                                                                                                         : 4);
        captions.prepend(QString()); // the titles are checked below, on their own
        QSet<QChar> keys;
        for (const QString& caption : captions.mid(1)) {
            QCOMPARE(caption.count(QLatin1Char('&')), 1);
            // Keys are compared in lower case because access keys ignore case: "&Nord" and "su&n"
            // would clash.
            const QChar key = caption.at(caption.indexOf(QLatin1Char('&')) + 1).toLower();
            QVERIFY2(key.isLetter(), qPrintable(caption));
            QVERIFY2(!keys.contains(key), qPrintable(caption));
            keys.insert(key);
        }
    }
    QCOMPARE(titles.size(), 4);
    // The titles have a set of their own: a title may share its key with an item inside a menu,
    // but not with another title.
    QSet<QChar> titleKeys;
    for (const QString& title : titles) {
        QCOMPARE(title.count(QLatin1Char('&')), 1);
        const QChar key = title.at(title.indexOf(QLatin1Char('&')) + 1).toLower();
        QVERIFY2(!titleKeys.contains(key), qPrintable(title));
        titleKeys.insert(key);
    }
    QCOMPARE(QString(titles.join(QLatin1Char('|'))).remove(QLatin1Char('&')),
             QStringLiteral("Etat du ciel hier|Direction du vent hier|Vitesse du vent hier|Mois actuel"));
}

// Button2 writes the record under the cursor, then a line of choices as sky;direction;speed, and
// moves the cursor on. At cursor 0 there is no record to write, so the first press gives the
// single line "3;4;1".
void MainWindowTest::menuChoicesShowThroughTheRecordViewer() {
    Choose("Nuageuxcouvert1");
    Choose("nord1");
    Choose("Faible1");
    Click("Button2"); // before any load: the choices alone, sky first
    QCOMPARE(MemoText("Memo1"), QStringLiteral("Memo1\n3;4;1"));
    // This choice is overwritten by the next one in the same menu, so the viewer shows 4 for the
    // sky and not 2. The direction stays at 4 from before.
    Choose("Peunuageux1");
    Choose("Trscouvertorageuxtemptesetc1");
    Choose("Moyenne1");
    Click("Button2");
    // The first press moved the cursor to slot 1, which the second one shows.
    QCOMPARE(MemoText("Memo1"), QStringLiteral("Memo1\n3;4;1\n0:0:0:0:0:0:0:0:0:0:0\n4;4;2"));
    QCOMPARE(MemoText("Memo2"), QStringLiteral("Memo2"));
}

void MainWindowTest::loadingBeforeAMonthIsChosenShowsErrorIo102() {
    TErrorBoxRecorder boxes;
    Click("Button1");
    QCOMPARE(boxes.Shown.size(), 1);
    // The caption has the form that ApplicationTitle gives to a program file called
    // MainWindowTest: first letter a capital, the rest small.
    QCOMPARE(boxes.Shown[0].Caption, QStringLiteral("Mainwindowtest"));
    QCOMPARE(boxes.Shown[0].Text, QStringLiteral("Erreur E/S 102."));
    // The cursor and the day numbers moved; nothing else did.
    const TProgramState& state = Form->ProgramState();
    // The cursor is put at slot 1 although the load failed, which is why the press of Button2
    // further down starts with a record line.
    QCOMPARE(state.RecordCursor, 1);
    // Slots count from 1 up to and including kSlotCount.
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        QCOMPARE(state.MonthTable.Day[slot], slot);
        QCOMPARE(state.MonthTable.SkyCode[slot], 0);
    }
    QCOMPARE(MemoText("Memo1"), QStringLiteral("Memo1"));
    QCOMPARE(MemoText("Memo2"), QStringLiteral("Memo2"));
    // The window goes on.
    Click("Button2");
    // The leading 1 is the day number set by the failed load; the ten other values of the slot are
    // still 0, as are the three choices.
    QCOMPARE(MemoText("Memo1"), QStringLiteral("Memo1\n1:0:0:0:0:0:0:0:0:0:0\n0;0;0"));
}

void MainWindowTest::aMissingMonthFileShowsItsMessage() {
    TErrorBoxRecorder boxes;
    // A month is chosen this time, so the load gets as far as looking for the file of April, which
    // the test has not written.
    Choose("avril1");
    Click("Button1");
    QCOMPARE(boxes.Shown.size(), 1);
    // The message ends in a letter beyond ASCII: the "." is added.
    QCOMPARE(boxes.Shown[0].Text, QString::fromUtf8("Impossible de trouver le fichier spécifié."));
}

void MainWindowTest::theRecordViewerWalksTheLoadedMonth() {
    TErrorBoxRecorder boxes;
    QVERIFY(Folder->Write("mars.dbf", kMarch));
    Choose("mars1");
    // The direction is the one choice made here, so the line after each record reads "0;8;0".
    Choose("sud1");
    Click("Button1");
    QCOMPARE(boxes.Shown.size(), 0);
    // Three presses walk slots 1, 2 and 3, one more than the file has records.
    for (int press = 0; press < 3; ++press)
        Click("Button2");
    // The viewer writes 12.5 as 12,5 and 18.0 as 18, and puts a number before each letter code, as
    // in "4nn". It shows eleven of the twelve values of a file line: the 0.0 before the final 2.5
    // is left out. Slot 3 has its day number and zeros for the rest.
    QCOMPARE(MemoText("Memo1"), QStringLiteral("Memo1\n"
                                               "1:12:80:5:12,5:18:7,5:1so:1fa:2pn:2,5\n"
                                               "0;8;0\n"
                                               "2:-3:4:5:1:20,5:-3:4nn:2mo:3co:0\n"
                                               "0;8;0\n"
                                               "3:0:0:0:0:0:0:0:0:0:0\n"
                                               "0;8;0"));
    // A new load starts the viewer again at slot 1.
    Click("Button1");
    Click("Button2");
    // The text in front stays in Memo1, so the end alone is compared. The first "0;8;0" belongs to
    // slot 3, and slot 1 follows it where slot 4 would have come without the new load.
    QVERIFY(MemoText("Memo1").endsWith(QStringLiteral("\n0;8;0\n1:12:80:5:12,5:18:7,5:1so:1fa:2pn:2,5\n0;8;0")));
}

void MainWindowTest::memo2IsClearedAtEveryForecastWhileMemo1Grows() {
    TErrorBoxRecorder boxes;
    Choose("nord1");
    Click("Button3");
    QCOMPARE(boxes.Shown.size(), 0);
    QStringList lines = MemoText("Memo2").split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 6);
    // Before any load, yesterday's "nord" alone decides.
    QCOMPARE(lines[0], QStringLiteral("direction du vent : nord :=: confiance 0,75"));
    QVERIFY(lines[1].startsWith(QStringLiteral("Vent ")));
    QCOMPARE(lines[2], QStringLiteral("Etat du ciel : peu nuageux :=: confiance 0,85"));
    QCOMPARE(lines[3], QStringLiteral("suivant"));
    QCOMPARE(lines[4], QString::fromUtf8("T° min(c) 0: T° max(c) 0"));
    QCOMPARE(lines[5], QString::fromUtf8("Moyennes mensuelles : t° min(c) 0: t° max(c) 0: pluie(mm hauteur) 0"));

    // A forecast between two presses of Button2 must neither write to Memo1 nor move the cursor.
    // The presses therefore give the choices alone at cursor 0, then slot 1 with its choices.
    Click("Button2");
    Click("Button3");
    Click("Button2");
    QCOMPARE(MemoText("Memo1"), QStringLiteral("Memo1\n0;4;0\n0:0:0:0:0:0:0:0:0:0:0\n0;4;0"));
    lines = MemoText("Memo2").split(QLatin1Char('\n'));
    // Still six lines after the second forecast, where a box that was not cleared would hold more.
    QCOMPARE(lines.size(), 6);
    QCOMPARE(lines[0], QStringLiteral("direction du vent : nord :=: confiance 0,75"));
}

void MainWindowTest::theWholeReportShowsInMemo2() {
    TErrorBoxRecorder boxes;
    // Means of fifteen digits make the last line wrap: seven lines in all.
    std::string month;
    // Fills a line for each of the 31 days. Day 5, for example, becomes "5 0 0 0 0 12.1 5.3 nn fa
    // so 0 1.7", from 5 % 3 = 2, 5 % 7 = 5 and 5 % 4 = 1.
    for (int day = 1; day <= 31; ++day)
        month += std::to_string(day) + " 0 0 0 0 " + std::to_string(10 + day % 3) + ".1 " + std::to_string(day % 7) +
                 ".3 nn fa so 0 " + std::to_string(day % 4) + ".7\n";
    QVERIFY(Folder->Write("mars.dbf", month));
    Choose("mars1");
    Choose("nord1");
    Click("Button1");
    Click("Button3");
    QCOMPARE(boxes.Shown.size(), 0);
    QPlainTextEdit* memo2 = Find<QPlainTextEdit>("Memo2");
    // A block is a paragraph, so a line wrapped over two rows still counts once: six blocks stand
    // for seven rows on the screen.
    QCOMPARE(memo2->blockCount(), 6);
    // Nothing scrolled out of sight: the first line still shows.
    QCOMPARE(memo2->verticalScrollBar()->maximum(), 0);
    // The point is given in the viewport's coordinates, three pixels in from its top left corner,
    // so it hits whatever row is at the top.
    QCOMPARE(memo2->cursorForPosition(QPoint(3, 3)).blockNumber(), 0);
}

void MainWindowTest::anAbsurdTemperatureStopsTheForecastBeforeTheReport() {
    TErrorBoxRecorder boxes;
    // -1E19 fits a double but lies below the smallest 64-bit integer, about -9.22E18.
    QVERIFY(Folder->Write("mars.dbf", "1 0 0 0 0 10 -1E19 nn fa so 0 0\n"));
    Choose("mars1");
    Click("Button1");
    Click("Button3");
    // The count covers both clicks: load and forecast together raise a single box.
    QCOMPARE(boxes.Shown.size(), 1);
    QCOMPARE(boxes.Shown[0].Text, QString::fromUtf8("Opération en virgule flottante incorrecte."));
    QCOMPARE(MemoText("Memo2"), QStringLiteral("Memo2")); // the chart comes first; the report never started
}

void MainWindowTest::theErrorBoxIsModalWithTheErrorIconAndOk() {
    bool seen = false;
    // The expectation has to stand before the click, since the box comes and goes while Click is
    // still running. A failed check inside the callback returns from the callback alone, so seen
    // is set first and tells the test that the box did come.
    TModalWatchdog::Instance().Expect([&seen](QWidget* widget) {
        seen = true;
        auto* box = qobject_cast<QMessageBox*>(widget);
        QVERIFY(box);
        QCOMPARE(box->icon(), QMessageBox::Critical);
        // QCOMPARE needs the same type on both sides, hence the single button wrapped as a set of
        // flags.
        QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(box->windowTitle(), QStringLiteral("Mainwindowtest"));
        QCOMPARE(box->text(), QStringLiteral("Erreur E/S 102."));
        QCOMPARE(box->windowModality(), Qt::ApplicationModal);
    });
    Click("Button1");
    QVERIFY(seen);
    // After the box, the event loop goes on.
    Click("Button2");
    QCOMPARE(MemoText("Memo1"), QStringLiteral("Memo1\n1:0:0:0:0:0:0:0:0:0:0\n0;0;0"));
}

void MainWindowTest::aLocaleChangeIsReadAgain() {
    TErrorBoxRecorder boxes;
    QVERIFY(Folder->Write("mars.dbf", kMarch));
    Choose("mars1");
    Click("Button1");
    Click("Button2"); // read at start-up: the French comma
    // A middle dot, which takes two bytes in UTF-8, so the separator cannot be handled as a single
    // char.
    SeparatorInstead = "\xC2\xB7";
    QEvent change(QEvent::LocaleChange);
    // Changing the string is not enough: the window reads the separator again when the application
    // gets this event. processEvents then delivers whatever was posted as a result.
    QCoreApplication::sendEvent(qApp, &change);
    QCoreApplication::processEvents();
    Click("Button2");
    // Slot 1 was written before the change and keeps its comma in 12,5; slot 2 comes after it and
    // shows 20·5.
    QCOMPARE(MemoText("Memo1"), QString::fromUtf8("Memo1\n"
                                                  "1:12:80:5:12,5:18:7,5:1so:1fa:2pn:2,5\n"
                                                  "0;0;0\n"
                                                  "2:-3:4:5:1:20·5:-3:4nn:2mo:3co:0\n"
                                                  "0;0;0"));
    QCOMPARE(boxes.Shown.size(), 0);
}

void MainWindowTest::theApplicationTitleComesFromTheFileName_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::newRow("the program") << "/usr/local/bin/previsions"
                                 << "Previsions";
    QTest::newRow("capitals") << "C:/Meteo/PREVISIONS.EXE"
                              << "Previsions";
    QTest::newRow("cut at the first dot") << "/opt/previsions.v2.bin"
                                          << "Previsions";
    QTest::newRow("mixed case") << "./mAIN"
                                << "Main";
    QTest::newRow("accents") << QString::fromUtf8("/tmp/étéPrévu") << QString::fromUtf8("Étéprévu");
    QTest::newRow("a dot first") << "/tmp/.hidden"
                                 << "";
}

// The expected title is the file name without its folders, cut at its first dot, with a capital
// first letter and small ones after it. The dot of "./mAIN" belongs to the folder part and cuts
// nothing, while ".hidden" has nothing before its dot and gives an empty title. Accented letters
// change case too.
void MainWindowTest::theApplicationTitleComesFromTheFileName() {
    QFETCH(QString, path);
    QFETCH(QString, title);
    QCOMPARE(ApplicationTitle(path), title);
}

// The class with Q_OBJECT is defined in this .cpp file, so the generated .moc file has to be
// included after it.
PREVISIONS_UI_TEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
