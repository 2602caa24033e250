#pragma once

#include <QFont>
#include <QLabel>
#include <QSize>
#include <QString>
#include <QTextLayout>

// A label of plain text on one line or more, never wrapped nor framed, laid
// out once for each text it is given: a QLabel lays its text out three times
// for its size, then again at every paint. It is drawn where QLabel has
// QPainter::drawText draw it, left-aligned and centred in the label's
// height, lines on whole pixels, so that it looks the same to the pixel. A
// screen reader reads its text, as a QLabel's.
class TPlainLabel final : public QLabel {
public:
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void Prepare() const;

    mutable bool Prepared = false;
    mutable QString PreparedText;
    mutable QFont PreparedFont;
    mutable QTextLayout Layout;
    mutable qreal Height = 0;
    mutable QSize Size;
};
