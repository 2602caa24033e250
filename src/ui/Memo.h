#pragma once

#include <string_view>

#include <QPlainTextEdit>
#include <QString>

// The text with every character on which a text box would break the line
// (LF, CR, the Unicode line and paragraph separators, Qt's frame marks)
// replaced by a visible mark (␊, ␍, ␤), so that it shows as one line.
QString MarkLineBreaks(const QString& text);

#include "view/FormActions.h"

// The lines of a text box, as the handlers use them: a line appended at the
// end, or all of them cleared.
class TMemoLines final : public TTextLines {
public:
    explicit TMemoLines(QPlainTextEdit& edit) : Edit(edit) {}

    // Appends one line of UTF-8 text after the last one; a line break inside
    // it shows as a mark (see MarkLineBreaks), so one call adds exactly one line.
    void Add(std::string_view text) override;
    void Clear() override;

private:
    QPlainTextEdit& Edit;
};

// A multi-line text box: editable, one border, no scroll bars, long lines
// wrapped, Enter a line break and Tab a move to the next control.
class TMemo final : public QPlainTextEdit {
public:
    explicit TMemo(QWidget* parent);

    TMemoLines Lines{*this};
};
