#pragma once

#include <QFont>
#include <QLabel>
#include <QSize>
#include <QString>
#include <QTextLayout>

// A label of plain text on one line or more, never framed, laid out once
// for each text and width it is given: a QLabel lays its text out three
// times for its size, then again at every paint. Where it has the width of
// its longest line, it is drawn where QLabel has QPainter::drawText draw it,
// left-aligned and centred in the label's height, lines on whole pixels, so
// that it looks the same to the pixel; narrower, its lines wrap at their
// words, so that a long text never widens the window. A screen reader reads
// its text, as a QLabel's.
class TPlainLabel final : public QLabel {
public:
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return !text().isEmpty(); }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    // Lays the text out for `width` pixels (none: on its own lines, unwrapped).
    void Prepare(int width) const;
    // The natural size, each line whole.
    QSize NaturalSize() const;

    mutable bool Prepared = false;
    mutable QString PreparedText;
    mutable QFont PreparedFont;
    mutable int PreparedWidth = -1; // what Layout was laid out for; -1: unwrapped
    mutable QTextLayout Layout;
    mutable qreal Height = 0;
    mutable QSize Size;    // of Layout as laid out
    mutable QSize Natural; // unwrapped, for PreparedText and PreparedFont
    mutable bool HasNatural = false;
};
