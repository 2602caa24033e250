#include "ui/widgets/PlainLabel.h"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QStyleOption>
#include <QTextOption>

QSize TPlainLabel::sizeHint() const {
    if (text().isEmpty())
        return QLabel::sizeHint();
    Prepare();
    return Size;
}

QSize TPlainLabel::minimumSizeHint() const {
    return text().isEmpty() ? QLabel::minimumSizeHint() : sizeHint();
}

void TPlainLabel::paintEvent(QPaintEvent*) {
    if (text().isEmpty())
        return;
    Prepare();
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    painter.setPen(option.palette.color(foregroundRole()));
    const QRect box = contentsRect();
    Layout.draw(&painter, QPointF(box.left(), box.top() + (box.height() - Height) / 2));
}

void TPlainLabel::Prepare() const {
    if (Prepared && PreparedText == text() && PreparedFont == font())
        return;
    PreparedText = text();
    PreparedFont = font();
    Prepared = true;
    QString lines = PreparedText;
    lines.replace(QChar('\n'), QChar::LineSeparator);
    Layout.clearLayout();
    Layout.setText(lines);
    Layout.setFont(PreparedFont);
    QTextOption textOption;
    textOption.setTextDirection(Qt::LeftToRight);
    Layout.setTextOption(textOption);
    Layout.setCacheEnabled(true);
    const qreal leading = fontMetrics().leading();
    qreal height = -leading;
    qreal width = 0;
    Layout.beginLayout();
    for (QTextLine line = Layout.createLine(); line.isValid(); line = Layout.createLine()) {
        line.setLineWidth(0x01000000);
        height = std::ceil(height + leading);
        line.setPosition(QPointF(0, height));
        height += line.height();
        width = std::max(width, line.naturalTextWidth());
    }
    Layout.endLayout();
    Height = std::max<qreal>(height, 0);
    // The size a QLabel gives itself: what QFontMetrics::boundingRect
    // gives the text centred in a box 2000 pixels high.
    Size = QRectF(0, (2000 - Height) / 2, width, Height).toAlignedRect().size();
}
