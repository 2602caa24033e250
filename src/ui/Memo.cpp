#include "ui/Memo.h"

#include <QChar>
#include <QString>
#include <QTextDocument>

#include "qt/QtText.h"

namespace {

// The characters on which a text box starts a new line when text is appended
// (a paragraph, or a line inside one), each with the visible mark shown in its
// place. A month file's code may hold a CR byte; shown as it is, it would split
// a record's line in two.
struct TLineBreakMark {
    char16_t Breaking;
    char16_t Mark;
};
constexpr TLineBreakMark kLineBreakMarks[] = {
    {u'\n', u'\u240A'},     // LF: ␊
    {u'\r', u'\u240D'},     // CR: ␍
    {u'\u2028', u'\u2424'}, // line separator: ␤
    {u'\u2029', u'\u2424'}, // paragraph separator: ␤
    {u'\uFDD0', u'\u2424'}, // Qt's mark of a frame's start: ␤
    {u'\uFDD1', u'\u2424'}, // Qt's mark of a frame's end: ␤
};

} // namespace

QString MarkLineBreaks(const QString& text) {
    QString line = text;
    for (const TLineBreakMark& mark : kLineBreakMarks)
        line.replace(QChar(mark.Breaking), QChar(mark.Mark));
    return line;
}

void TMemoLines::Add(std::string_view text) {
    // A new paragraph after the last one; into an empty box, the first line.
    Edit.appendPlainText(MarkLineBreaks(FromUtf8(text)));
}

void TMemoLines::Clear() {
    Edit.clear();
}

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent) {
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setTabChangesFocus(true);
    // A narrow margin, as in a plain system text box: the report's six lines,
    // the last one wrapped, fit the 97 pixels of Memo2.
    document()->setDocumentMargin(1);
}
