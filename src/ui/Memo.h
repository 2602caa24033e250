#pragma once

#include <string_view>

#include <QPlainTextEdit>

// The lines of a text box, as the handlers use them: a line appended at the
// end, or all of them cleared.
class TMemoLines {
public:
    explicit TMemoLines(QPlainTextEdit& edit) : Edit(edit) {}

    // Appends one line of UTF-8 text after the last one.
    void Add(std::string_view text);
    void Clear();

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
