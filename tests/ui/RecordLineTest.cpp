/*
 * Checks that a record whose codes hold a line-breaking character still takes one line in the
 * memo, the character being shown as a visible mark. One test feeds a TMemo directly from a table
 * of characters. The other takes the whole path through the form: a month file on disk, the menu
 * item, the load button, then repeated presses that append to Memo1. Both count paragraphs and
 * laid-out lines, because a line separator adds a line without adding a paragraph.
 */
#include <memory>

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextLayout>

#include "UiTestSupport.h"
#include "app/SystemLocale.h"
#include "ui/Memo.h"
#include "ui/functionsfinal.h"

namespace {

// The lines a text box shows: its paragraphs, and the lines inside them that
// a line separator makes (the box is wide enough that nothing wraps).
int ShownLines(const QPlainTextEdit& edit) {
    int lines = 0;
    // The line count comes from the layout, and a paragraph not yet laid out has none. Both
    // callers therefore show the window and wait for it before they count.
    for (QTextBlock block = edit.document()->begin(); block.isValid(); block = block.next())
        lines += block.layout()->lineCount();
    return lines;
}

} // namespace

class RecordLineTest : public QObject {
    Q_OBJECT

private slots:
    void aBreakingCharacterShowsAsAMark_data();
    void aBreakingCharacterShowsAsAMark();
    void everyPressAddsTwoLinesWhateverTheCodesHold();
};

void RecordLineTest::aBreakingCharacterShowsAsAMark_data() {
    QTest::addColumn<QString>("inside");
    QTest::addColumn<QString>("shown");
    QTest::newRow("cr") << QStringLiteral("\r") << QString::fromUtf8("␍");
    QTest::newRow("lf") << QStringLiteral("\n") << QString::fromUtf8("␊");
    // Each character gets its own mark, so a CR LF pair shows as two marks and is not folded into
    // one line end.
    QTest::newRow("cr_lf") << QStringLiteral("\r\n") << QString::fromUtf8("␍␊");
    QTest::newRow("line_separator") << QString(QChar(0x2028)) << QString::fromUtf8("␤");
    QTest::newRow("paragraph_separator") << QString(QChar(0x2029)) << QString::fromUtf8("␤");
    // Qt's text documents use U+FDD0 and U+FDD1 internally as frame marks and start a new
    // paragraph at them when text is inserted, so they have to be replaced like the ordinary
    // breaks.
    QTest::newRow("frame_start") << QString(QChar(0xFDD0)) << QString::fromUtf8("␤");
    QTest::newRow("frame_end") << QString(QChar(0xFDD1)) << QString::fromUtf8("␤");
    // Characters that do not break a line stay as they are.
    QTest::newRow("tab") << QStringLiteral("\t") << QStringLiteral("\t");
    QTest::newRow("vertical_tab_form_feed") << QStringLiteral("\v\f") << QStringLiteral("\v\f");
    QTest::newRow("next_line") << QString(QChar(0x85)) << QString(QChar(0x85));
}

void RecordLineTest::aBreakingCharacterShowsAsAMark() {
    QFETCH(QString, inside);
    QFETCH(QString, shown);
    QWidget parent;
    parent.resize(1000, 200);
    TMemo memo(&parent);
    memo.setGeometry(0, 0, 1000, 200);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    memo.Lines.Add("first");
    memo.Lines.Add((QStringLiteral("1:so") + inside + QStringLiteral(":2")).toStdString());
    // Two calls to Add give two paragraphs. A break let through as a paragraph would make three
    // here, and one let through as a line separator would pass here but fail the line count below.
    QCOMPARE(memo.document()->blockCount(), 2);
    QCOMPARE(ShownLines(memo), 2);
    QCOMPARE(memo.document()->lastBlock().text(), QStringLiteral("1:so") + shown + QStringLiteral(":2"));
}

void RecordLineTest::everyPressAddsTwoLinesWhateverTheCodesHold() {
    // The recorder and the folder are declared before the form, so they are destroyed after it:
    // while the form lives, errors go to the recorder and the working folder is the temporary one.
    TErrorBoxRecorder boxes;
    const TMonthFolder folder;
    // The first record's sky code is "s" and a CR, the second's direction "n"
    // and a CR: each code is the two characters after one space.
    QVERIFY(folder.Write(QStringLiteral("mars.dbf"), "1 12 80 5 12.5 18.0 7.5 s\r fa pn 0.0 2.5\n"
                                                     "2 -3 4 5 1.0 20.5 -3.0 n\r mo co 0.0 0.0\n"));
    TForm1 form(&SystemDecimalSeparator);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.findChild<QAction*>(QStringLiteral("mars1"))->trigger();
    QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("Button1")), Qt::LeftButton);
    QCOMPARE(boxes.Shown.size(), 0);
    auto* memo1 = form.findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
    // One paragraph stands before the first press, and each press adds a record line and a choices
    // line: 3, 5, then 7. The file has only two records, yet the third press adds two lines as
    // well, since an empty slot is shown too.
    for (int press = 1; press <= 3; ++press) {
        QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("Button2")), Qt::LeftButton);
        QCOMPARE(memo1->document()->blockCount(), 1 + 2 * press);
        QCOMPARE(ShownLines(*memo1), 1 + 2 * press);
    }
    // Index 0 is the paragraph from before the presses, so the record lines are at 1, 3 and 5 and
    // the choices at 2, 4 and 6.
    const QStringList lines = memo1->toPlainText().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 7);
    QVERIFY2(lines[1].contains(QString::fromUtf8("s␍")), qPrintable(lines[1]));
    QVERIFY2(lines[3].contains(QString::fromUtf8("n␍")), qPrintable(lines[3]));
}

PREVISIONS_UI_TEST_MAIN(RecordLineTest)
#include "RecordLineTest.moc"
