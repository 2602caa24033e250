/*
 * Draws eight sectors around the widget's centre over four grey circles, with a letter or two for
 * each direction outside them. Setting the probabilities stores them, rewrites the description and
 * tooltip, and asks for a repaint, which computes all the geometry again from the widget's current
 * size. Codes 1 to 8 index the array directly; its element 0 is neither drawn nor described.
 */
#include "ui/widgets/CompassRose.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <QPainter>
#include <QPainterPath>
#include <QStringList>

#include "data/CodeTables.h"
#include "forecast/AnalogueText.h"
#include "qt/QtText.h"

TCompassRose::TCompassRose() {
    setObjectName("RoseDesVents");
    setAccessibleName("Rose des vents de la direction prévue");
    setMinimumSize(180, 180);
}

void TCompassRose::SetProbabilities(const std::array<double, 9>& probabilities) {
    Probabilities = probabilities;
    QStringList parts;
    for (std::int32_t code = 1; code <= 8; ++code)
        parts << FromUtf8(ReportText<TWindDirection>(code)) + " " + FromUtf8(Percent(probabilities[code]));
    setAccessibleDescription(parts.join(", "));
    setToolTip(accessibleDescription());
    update();
}

void TCompassRose::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(width() / 2.0, height() / 2.0);
    const double radius = std::min(width(), height()) / 2.0 - 16.0;
    painter.setPen(QColor(190, 190, 190));
    for (double share : {0.25, 0.5, 0.75, 1.0})
        painter.drawEllipse(centre, radius * share, radius * share);
    // Lengths are relative to the largest probability, whose sector reaches the outer circle: with
    // 0.4 the largest, 0.1 gets a quarter of the radius. When all are zero the lengths stay 0 and
    // nothing is divided by zero.
    double largest = 0.0;
    for (std::int32_t code = 1; code <= 8; ++code)
        largest = std::max(largest, Probabilities[static_cast<std::size_t>(code)]);
    for (std::int32_t code = 1; code <= 8; ++code) {
        // Code 4 is north; the codes go clockwise from south-west.
        const double angle = (code - 4) * 45.0;
        const double length = largest > 0 ? radius * Probabilities[static_cast<std::size_t>(code)] / largest : 0;
        QPainterPath sector;
        sector.moveTo(centre);
        // Qt counts arc angles counter-clockwise from the east, hence 90 minus the compass angle.
        // Each sector spans 20 degrees either side of its direction, leaving 5 between neighbours:
        // code 6, at 90, runs from -20 to 20, due east.
        sector.arcTo(QRectF(centre.x() - length, centre.y() - length, 2 * length, 2 * length), 90.0 - angle - 20.0,
                     40.0);
        sector.closeSubpath();
        painter.fillPath(sector, QColor(40, 110, 190));
        // Here y grows downwards, so the angle keeps its clockwise sense and only turns back by
        // 90: code 4 gives -90, straight above the centre.
        const double rad = (angle - 90.0) * M_PI / 180.0;
        const QPointF at(centre.x() + (radius + 9) * std::cos(rad), centre.y() + (radius + 9) * std::sin(rad));
        static const char* kLetters[9] = {"", "SO", "O", "NO", "N", "NE", "E", "SE", "S"};
        painter.setPen(Qt::black);
        painter.drawText(QRectF(at.x() - 12, at.y() - 8, 24, 16), Qt::AlignCenter, kLetters[code]);
    }
}
