/*
 * Checks that InstallQtFrenchTexts makes Qt's own texts French while the window's captions and
 * size stay as they were, and that a folder without the translation leaves Qt in English with no
 * message. Context menus of the text boxes serve as the sample of Qt's texts. The tests install
 * the translation before they build the window they examine, and keep the returned translator in a
 * local until that window is gone.
 */
#include <memory>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>

#include "UiTestSupport.h"
#include "app/SystemLocale.h"
#include "ui/QtTranslations.h"
#include "ui/functionsfinal.h"

namespace {

// The items of a text box's standard context menu, without their access-key
// marks and shortcuts: "&Copier\tCtrl+C" is "Copier".
QStringList ContextMenuItems(QPlainTextEdit* edit) {
    // createStandardContextMenu() hands the menu over to its caller, so it is owned here and
    // deleted on return. The menu is built anew at each call, in the language in force at that
    // moment.
    const std::unique_ptr<QMenu> menu(edit->createStandardContextMenu());
    QStringList items;
    for (const QAction* action : menu->actions())
        if (!action->isSeparator())
            items.append(action->text().section(QLatin1Char('\t'), 0, 0).remove(QLatin1Char('&')));
    return items;
}

// Every text of the window that the program itself sets.
// Shows the window and waits until it is on the screen.
bool Shown(TForm1& form) {
    form.show();
    return QTest::qWaitForWindowExposed(&form);
}

// Each text except the title is prefixed with its object name, so a failed comparison shows which
// control differs.
QStringList WindowTexts(const TForm1& form) {
    QStringList texts{form.windowTitle()};
    for (const QAction* action : form.findChildren<QAction*>())
        texts.append(action->objectName() + QLatin1Char('=') + action->text());
    for (const QPushButton* button : form.findChildren<QPushButton*>())
        texts.append(button->objectName() + QLatin1Char('=') + button->text());
    for (const QPlainTextEdit* edit : form.findChildren<QPlainTextEdit*>())
        texts.append(edit->objectName() + QLatin1Char('=') + edit->toPlainText());
    return texts;
}

// The order is that of the menu, and the comparison depends on it.
const QStringList kFrenchItems{QStringLiteral("Annuler"),
                               QString::fromUtf8("Rétablir"),
                               QStringLiteral("Couper"),
                               QStringLiteral("Copier"),
                               QStringLiteral("Coller"),
                               QStringLiteral("Supprimer"),
                               QString::fromUtf8("Tout sélectionner")};
const QStringList kEnglishItems{QStringLiteral("Undo"),      QStringLiteral("Redo"),  QStringLiteral("Cut"),
                                QStringLiteral("Copy"),      QStringLiteral("Paste"), QStringLiteral("Delete"),
                                QStringLiteral("Select All")};

// A Qt message handler is a plain function and cannot capture anything, so the list it fills has
// to be reachable without an object. Being static, it outlives a test and must be cleared before
// use.
QStringList& SaidMessages() {
    static QStringList messages;
    return messages;
}

// Keeps the text and prints nothing while it is installed.
void RecordMessage(QtMsgType, const QMessageLogContext&, const QString& message) {
    SaidMessages().append(message);
}

} // namespace

// Unlike the folder, the window is not made in init, because the translation has to be installed,
// or left out, before the window is built.
class QtFrenchTextsTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void bothTextBoxesHaveAFrenchContextMenu();
    void theWindowsOwnTextsStayAsTheyAre();
    void withoutTheFileTheWindowStartsInEnglishSilently();

private:
    std::unique_ptr<TMonthFolder> Folder;
};

void QtFrenchTextsTest::init() {
    Folder = std::make_unique<TMonthFolder>();
}

void QtFrenchTextsTest::cleanup() {
    Folder.reset();
    QVERIFY2(TModalWatchdog::Instance().AllExpectedSeen(), "an expected modal box never came");
}

void QtFrenchTextsTest::bothTextBoxesHaveAFrenchContextMenu() {
    const auto translator = InstallQtFrenchTexts();
    // A null result means that no translation was found. The file depends on the machine's
    // installation, so the test is skipped and not failed.
    if (!translator)
        QSKIP("qtbase_fr.qm is not in Qt's translations folder (package qt6-translations-l10n)");
    TForm1 form(&SystemDecimalSeparator);
    QVERIFY(Shown(form));
    for (const char* name : {"Memo1", "Memo2"}) {
        auto* memo = form.findChild<QPlainTextEdit*>(QLatin1String(name));
        QVERIFY(memo);
        QCOMPARE(ContextMenuItems(memo), kFrenchItems);
    }
}

void QtFrenchTextsTest::theWindowsOwnTextsStayAsTheyAre() {
    QStringList english;
    QRect englishGeometry;
    {
        TForm1 form(&SystemDecimalSeparator);
        QVERIFY(Shown(form));
        // Taken inside the inner block, so the English window is destroyed before the translation
        // is installed and cannot be affected by it.
        english = WindowTexts(form);
        englishGeometry = form.geometry();
    }
    const auto translator = InstallQtFrenchTexts();
    if (!translator)
        QSKIP("qtbase_fr.qm is not in Qt's translations folder (package qt6-translations-l10n)");
    TForm1 form(&SystemDecimalSeparator);
    QVERIFY(Shown(form));
    QCOMPARE(WindowTexts(form), english);
    // Sizes alone are compared, since the position of a new window on the screen may differ.
    QCOMPARE(form.geometry().size(), englishGeometry.size());
}

void QtFrenchTextsTest::withoutTheFileTheWindowStartsInEnglishSilently() {
    // An empty folder holds no translation: nothing is installed, and nothing
    // is said.
    const QTemporaryDir empty;
    QVERIFY(empty.isValid());
    SaidMessages().clear();
    // The recorder is in place for this single call, so messages from building or showing the
    // window do not count. The previous handler is put back before the first check, because a
    // failing check would leave the function and keep the recorder installed.
    const QtMessageHandler previous = qInstallMessageHandler(RecordMessage);
    const auto translator = InstallQtFrenchTexts(empty.path());
    qInstallMessageHandler(previous);
    QVERIFY(!translator);
    QCOMPARE(SaidMessages(), QStringList());
    TForm1 form(&SystemDecimalSeparator);
    QVERIFY(Shown(form));
    // English is what Qt shows when no translator is installed, so those of the earlier tests have
    // to be gone by now; they ended with their local variables.
    QCOMPARE(ContextMenuItems(form.findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))), kEnglishItems);
}

// Qt's texts are French whatever the user's locale: this program runs in an
// English one.
PREVISIONS_QT_TEST_MAIN(QtFrenchTextsTest, {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("LC_ALL", "en_US.UTF-8");
    qputenv("LANGUAGE", "en");
})
#include "QtFrenchTextsTest.moc"
