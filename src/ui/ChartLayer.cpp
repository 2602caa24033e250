#include "ui/ChartLayer.h"

#include <algorithm>
#include <cstdint>

#include <QPaintEvent>
#include <QScreen>
#include <QString>

#include "qt/QtText.h"

namespace {

QColor ToQColor(TRgb colour) {
    return {colour.Red, colour.Green, colour.Blue};
}

} // namespace

TClientArea::TClientArea(QWidget* parent) : QWidget(parent) {
    // The window's background is the system's button face.
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
}

QImage TClientArea::MakeLayer(QSize size) const {
    // As many pixels as the screen has, so that text stays sharp on a
    // high-density screen; the chart still draws in client-area pixels.
    const qreal ratio = devicePixelRatioF();
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    return image;
}

void TClientArea::ClearChart() {
    // Never smaller than the client area, so that enlarging the window later
    // shows all of the chart that was drawn.
    const QSize current = Layer.isNull() ? QSize(0, 0) : LayerSize();
    const QSize wanted = current.expandedTo(size()).expandedTo(sizeHint());
    if (wanted != current)
        Layer = MakeLayer(wanted);
    else
        Layer.fill(Qt::transparent);
    update();
}

QSize TClientArea::LayerSizeFor(const QRect& rect) const {
    const QScreen* where = screen();
    const QSize limit = (where ? where->virtualSize() : QSize(0, 0)).expandedTo(size()).expandedTo(sizeHint());
    if (rect.right() < 0 || rect.bottom() < 0 || rect.left() >= limit.width() || rect.top() >= limit.height())
        return {};
    return QSize(std::min(rect.right() + 1, limit.width()), std::min(rect.bottom() + 1, limit.height()));
}

void TClientArea::GrowLayer(QSize size) {
    const QSize current = LayerSize();
    if (current.expandedTo(size) == current)
        return;
    QImage larger = MakeLayer(current.expandedTo(size));
    QPainter copy(&larger);
    copy.drawImage(QPoint(0, 0), Layer);
    copy.end();
    Layer = std::move(larger);
}

void TClientArea::paintEvent(QPaintEvent* event) {
    if (Layer.isNull())
        return;
    QPainter painter(this);
    painter.setClipRegion(event->region());
    painter.drawImage(QPoint(0, 0), Layer);
}

TLayerCanvas::TLayerCanvas(TClientArea& area)
    : Area(area), TextColour(area.palette().color(QPalette::WindowText)),
      Background(area.palette().color(area.backgroundRole())) {
    if (Area.Layer.isNull())
        Area.ClearChart();
    Painter.begin(&Area.Layer);
    Painter.setFont(Area.font());
}

TLayerCanvas::~TLayerCanvas() {
    Painter.end();
    Area.update();
}

void TLayerCanvas::SetPenColour(TRgb colour) {
    Pen = ToQColor(colour);
}

void TLayerCanvas::SetBrushColour(TRgb colour) {
    Brush = ToQColor(colour);
}

bool TLayerCanvas::Prepare(const QRect& rect) {
    const QSize needed = Area.LayerSizeFor(rect);
    if (needed.isEmpty())
        return false;
    const QSize current = Area.LayerSize();
    if (current.expandedTo(needed) != current) {
        // Only absurd temperatures reach beyond the layer; the painter has to
        // let go of the old image while it is replaced.
        Painter.end();
        Area.GrowLayer(needed);
        Painter.begin(&Area.Layer);
        Painter.setFont(Area.font());
    }
    return true;
}

void TLayerCanvas::Rectangle(int x1, int y1, int x2, int y2) {
    if (x2 <= x1 || y2 <= y1)
        return;
    // The far edges are excluded: a square from (502, 300) to (507, 305) is
    // 5 pixels each way. Filling, rather than stroking, hits exactly those pixels.
    const QRect outline(QPoint(x1, y1), QPoint(x2 - 1, y2 - 1));
    if (!Prepare(outline))
        return;
    Painter.fillRect(outline, Pen);
    if (outline.width() > 2 && outline.height() > 2)
        Painter.fillRect(outline.adjusted(1, 1, -1, -1), Brush);
}

void TLayerCanvas::TextOut(int x, int y, std::string_view text) {
    const QString line = FromUtf8(text);
    const QFontMetrics metrics = Painter.fontMetrics();
    // The opaque band behind the text, one line high, as wide as the text.
    const QRect band(x, y, metrics.horizontalAdvance(line), metrics.height());
    if (!Prepare(band))
        return;
    Painter.fillRect(band, Background);
    Painter.setPen(TextColour);
    Painter.drawText(QPoint(x, y + metrics.ascent()), line);
}
