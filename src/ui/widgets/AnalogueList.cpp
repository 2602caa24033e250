/*
 * Shapes each line of text once when the lines are set, then paints from those stored texts, one
 * per row from the top. The widest line and the number of lines also give the smallest size.
 */
#include "ui/widgets/AnalogueList.h"

#include <algorithm>

#include <QPainter>

TAnalogueList::TAnalogueList() {
    setObjectName("Analogues");
    setAccessibleName("Les cinq soirs les plus proches et leur lendemain");
}

void TAnalogueList::SetLines(const QStringList& lines) {
    Lines.clear();
    Widest = 0;
    // Each line shaped once, for its width and its paint.
    for (const QString& line : lines) {
        QStaticText text(line);
        text.setTextFormat(Qt::PlainText);
        text.prepare(QTransform(), font());
        // What QFontMetrics::horizontalAdvance gives, without shaping it again.
        Widest = std::max(Widest, qRound(text.size().width()));
        Lines.push_back(text);
    }
    setAccessibleDescription(lines.join("\n"));
    setToolTip(accessibleDescription());
    // The smallest size follows the lines just stored, so the layout must ask for it again; a
    // repaint alone would keep the old one.
    updateGeometry();
    update();
}

QSize TAnalogueList::sizeHint() const {
    // Room for ten lines at least, so five lines or none ask for the same height.
    return {600, Line() * static_cast<int>(std::max<std::size_t>(Lines.size(), 10))};
}

QSize TAnalogueList::minimumSizeHint() const {
    // Matches the painting's offsets: 4 pixels on the left and as many on the right, 2 above and 2
    // below.
    return {Widest + 8, Line() * static_cast<int>(Lines.size()) + 4};
}

void TAnalogueList::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    for (std::size_t i = 0; i < Lines.size(); ++i)
        painter.drawStaticText(QPointF(4, static_cast<double>(i) * Line() + 2), Lines[i]);
}
