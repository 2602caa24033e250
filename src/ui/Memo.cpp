#include "ui/Memo.h"

#include <QString>
#include <QTextDocument>

void TMemoLines::Add(std::string_view text) {
    // A new paragraph after the last one; into an empty box, the first line.
    Edit.appendPlainText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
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
