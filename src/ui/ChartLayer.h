#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include "view/TemperatureChart.h"

// The window's client area: the controls sit on it, and under them it shows
// the chart layer, an image that keeps the last chart whatever the system
// repaints, covers or minimises. The layer is made at the first chart and
// emptied at every new one, so it always shows the month just forecast.
class TClientArea final : public QWidget {
public:
    static constexpr int kWidth = 528;
    static constexpr int kHeight = 317;

    explicit TClientArea(QWidget* parent);

    QSize sizeHint() const override { return {kWidth, kHeight}; }

    // Empties the chart layer, making it first if there is none yet.
    void ClearChart();
    bool HasChartLayer() const { return !Layer.isNull(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    friend class TLayerCanvas;

    // The layer's size in client-area pixels.
    QSize LayerSize() const { return Layer.deviceIndependentSize().toSize(); }
    // The layer size that holds all of `rect` the window could ever show
    // (it never grows beyond the screens), or an empty size when none of it can.
    QSize LayerSizeFor(const QRect& rect) const;
    // Makes the layer at least `size`, keeping what is drawn on it.
    void GrowLayer(QSize size);
    QImage MakeLayer(QSize size) const;

    QImage Layer;
};

// The chart's drawing surface: paints on the client area's chart layer, in
// client-area pixels, and has the area repainted when the chart is done.
// Text is always the window's text colour on its background, whatever brush
// the previous chart left behind.
class TLayerCanvas final : public TCanvas {
public:
    explicit TLayerCanvas(TClientArea& area);
    ~TLayerCanvas() override;
    TLayerCanvas(const TLayerCanvas&) = delete;
    TLayerCanvas& operator=(const TLayerCanvas&) = delete;

    void SetPenColour(TRgb colour) override;
    void SetBrushColour(TRgb colour) override;
    void Rectangle(int x1, int y1, int x2, int y2) override;
    void TextOut(int x, int y, std::string_view text) override;

private:
    // False when nothing of `rect` can ever be seen; otherwise the painter is
    // ready on a layer that holds all of it that can be.
    bool Prepare(const QRect& rect);

    TClientArea& Area;
    QPainter Painter;
    QColor Pen{Qt::black};
    QColor Brush{Qt::white};
    QColor TextColour;
    QColor Background;
};
