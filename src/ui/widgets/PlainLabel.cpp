#include "ui/widgets/PlainLabel.h"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QStyleOption>
#include <QTextOption>

namespace {

// The narrowest a long label gets, some words a line; and the width whose
// lines its smallest height is counted at, what it has in a window 800
// pixels wide: counted at its narrowest, a few long labels would ask the
// window for more height than a small screen has.
constexpr int kNarrowest = 240;
constexpr int kCountedWidth = 760;

} // namespace

QSize TPlainLabel::NaturalSize() const {
    if (!HasNatural || PreparedText != text() || PreparedFont != font()) {
        Prepare(-1);
        Natural = Size;
        HasNatural = true;
    }
    return Natural;
}

QSize TPlainLabel::sizeHint() const {
    if (text().isEmpty())
        return QLabel::sizeHint();
    return NaturalSize();
}

QSize TPlainLabel::minimumSizeHint() const {
    if (text().isEmpty())
        return QLabel::minimumSizeHint();
    const QSize natural = NaturalSize();
    return {std::min(natural.width(), kNarrowest), heightForWidth(std::min(natural.width(), kCountedWidth))};
}

int TPlainLabel::heightForWidth(int width) const {
    if (text().isEmpty())
        return QLabel::heightForWidth(width);
    if (width >= NaturalSize().width())
        return NaturalSize().height();
    Prepare(width);
    return Size.height();
}

void TPlainLabel::paintEvent(QPaintEvent*) {
    if (text().isEmpty())
        return;
    const QRect box = contentsRect();
    Prepare(box.width() >= NaturalSize().width() ? -1 : box.width());
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    painter.setPen(option.palette.color(foregroundRole()));
    Layout.draw(&painter, QPointF(box.left(), box.top() + (box.height() - Height) / 2));
}

void TPlainLabel::Prepare(int width) const {
    if (Prepared && PreparedText == text() && PreparedFont == font() && PreparedWidth == width)
        return;
    // Its text shaped once: another width only breaks its lines anew.
    if (!Prepared || PreparedText != text() || PreparedFont != font()) {
        HasNatural = false;
        PreparedText = text();
        PreparedFont = font();
        QString lines = PreparedText;
        lines.replace(QChar('\n'), QChar::LineSeparator);
        Layout.setText(lines);
        Layout.setFont(PreparedFont);
        QTextOption textOption;
        textOption.setTextDirection(Qt::LeftToRight);
        textOption.setWrapMode(QTextOption::WordWrap);
        Layout.setTextOption(textOption);
        Layout.setCacheEnabled(true);
    }
    PreparedWidth = width;
    Prepared = true;
    Layout.clearLayout();
    const qreal leading = fontMetrics().leading();
    qreal height = -leading;
    qreal widest = 0;
    Layout.beginLayout();
    for (QTextLine line = Layout.createLine(); line.isValid(); line = Layout.createLine()) {
        line.setLineWidth(width < 0 ? 0x01000000 : width);
        height = std::ceil(height + leading);
        line.setPosition(QPointF(0, height));
        height += line.height();
        widest = std::max(widest, line.naturalTextWidth());
    }
    Layout.endLayout();
    Height = std::max<qreal>(height, 0);
    // The size a QLabel gives itself: what QFontMetrics::boundingRect
    // gives the text centred in a box 2000 pixels high.
    Size = QRectF(0, (2000 - Height) / 2, widest, Height).toAlignedRect().size();
}
