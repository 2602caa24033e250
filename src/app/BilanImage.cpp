/*
 * Paints one picture in two halves from a score table: bars of skill with their intervals on the
 * left, an eight by eight grid of counts on the right. DrawBilanImage first picks the method and
 * its references, then scans the skills to fix a vertical range, and only then draws the bars,
 * because the lambda that turns a value into a pixel row relies on that finished range. Positions
 * computed on the way are gathered in a layout record, copied to the caller at the end if one was
 * asked for.
 */
#include "app/BilanImage.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <QColor>
#include <QFont>
#include <QPainter>

#include "data/FormatReal.h"
#include "qt/QtText.h"

namespace {

constexpr QRect kBarPanel(80, 70, 520, 390);
// Eight cells of 34 pixels make a 272-pixel square, from x 690 to 961 and y 100 to 371: inside the
// 1000 by 560 image and clear of the bar panel, which ends at x 599.
constexpr int kGridLeft = 690;
constexpr int kGridTop = 100;
constexpr int kCell = 34;

const QColor kPersistenceColour(214, 96, 77);
const QColor kClimatologyColour(67, 147, 195);
const QColor kOtherColour(120, 120, 120);

// Goes by the method's name; any name but these two gets the grey. Bars and legend both ask here,
// which keeps their colours matched.
QColor ReferenceColour(const TScoreTable& scores, std::size_t reference) {
    if (scores.MethodNames[reference] == "persistence")
        return kPersistenceColour;
    if (scores.MethodNames[reference] == "climatology")
        return kClimatologyColour;
    return kOtherColour;
}

// Short compass names of the codes 1..8.
constexpr std::array<const char*, 8> kCompass{"SO", "O", "NO", "N", "NE", "E", "SE", "S"};

// A step of the axis that gives four to ten marks over the range.
double AxisStep(double range) {
    // The steps must stay in rising order, since the first that fits wins: a range of 1.1 gives
    // 22, then 11, then 5.5 intervals, so 0.2 is taken. The widest range the caller can pass is
    // 3.3, which stops at 0.5.
    for (const double step : {0.05, 0.1, 0.2, 0.25, 0.5, 1.0})
        if (range / step <= 10.0)
            return step;
    return 2.0;
}

} // namespace

QImage DrawBilanImage(const TScoreTable& scores, std::string_view separator, TBilanImageLayout* layout) {
    TBilanImageLayout drawn;
    QImage image(kBilanImageWidth, kBilanImageHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    QFont font("DejaVu Sans");
    font.setPixelSize(12);
    painter.setFont(font);

    // Takes the first method that is not a reference. If there is none, the index ends equal to
    // the size, and later uses test for that before they read a name or a table.
    std::size_t method = 0;
    while (method < scores.MethodIsReference.size() && scores.MethodIsReference[method])
        ++method;
    std::vector<std::size_t> references;
    for (std::size_t reference = 0; reference < scores.MethodIsReference.size(); ++reference)
        if (scores.MethodIsReference[reference])
            references.push_back(reference);

    QFont title = font;
    title.setPixelSize(15);
    title.setBold(true);
    painter.setFont(title);
    const std::string subject = method < scores.MethodNames.size() && scores.MethodNames[method] != "method"
                                    ? "de la méthode « " + scores.MethodLabels[method] + " »"
                                    : std::string("de la méthode du programme");
    painter.drawText(QRect(10, 8, 640, 24), Qt::AlignLeft | Qt::AlignVCenter,
                     FromUtf8("Habileté " + subject + " (intervalles à 95 %)"));
    painter.drawText(QRect(kGridLeft - 40, 8, 320, 24), Qt::AlignLeft | Qt::AlignVCenter,
                     FromUtf8("Direction : prévue × observée"));
    painter.setFont(font);

    // The range of the bars: zero, every defined skill and interval end,
    // never below -2 (a worse skill is drawn to the edge).
    double low = 0.0;
    double high = 0.0;
    // The score's name is built from the reference's, for instance "skill_persistence". The result
    // may be null, so both users test it before reading the row.
    const auto skillRow = [&](TVariable variable, std::size_t reference) {
        return method < scores.MethodNames.size()
                   ? scores.Find(0, variable, method, "skill_" + scores.MethodNames[reference])
                   : nullptr;
    };
    for (const TVariable variable : kVariables)
        for (const std::size_t reference : references)
            if (const TScoreRow* row = skillRow(variable, reference))
                for (const auto& value : {row->Value, row->Low, row->High})
                    if (value) {
                        low = std::min(low, *value);
                        high = std::max(high, *value);
                    }
    low = std::max(low, -2.0);
    high = std::min(high, 1.0);
    // With no defined skill both ends are still 0 and yOf would divide by zero; this opens the
    // range to -0.1..0.1. A narrow range such as 0 to 0.15 becomes -0.1 to 0.15.
    if (high - low < 0.2) {
        low = std::min(low, -0.1);
        high = std::max(high, 0.1);
    }
    const double margin = (high - low) * 0.05;
    low -= margin;
    high += margin;
    // Rows grow downwards, so high maps to the panel's top. With skills from 0 to 0.5 the margins
    // give -0.025..0.525: zero falls on row 442 and 0.5 on row 88. Clamping keeps out-of-range
    // values on the panel's edge.
    const auto yOf = [&](double value) {
        const double clamped = std::clamp(value, low, high);
        return kBarPanel.top() + static_cast<int>(std::lround((high - clamped) / (high - low) * kBarPanel.height()));
    };
    drawn.ZeroY = yOf(0.0);

    // Marks of the axis, and their faint lines.
    const double step = AxisStep(high - low);
    painter.setPen(QColor(225, 225, 225));
    // Starts at the first multiple of the step inside the range: for -0.11 and a step of 0.05,
    // ceil(-2.2) is -2, so the first mark is -0.10.
    for (double mark = std::ceil(low / step) * step; mark <= high; mark += step) {
        const int y = yOf(mark);
        painter.setPen(QColor(225, 225, 225));
        painter.drawLine(kBarPanel.left(), y, kBarPanel.right(), y);
        painter.setPen(Qt::black);
        // Repeated addition can leave a tiny remainder where zero is meant, and ceil can give
        // -0.0; anything nearer to zero than half a step is therefore printed as plain zero.
        painter.drawText(QRect(kBarPanel.left() - 70, y - 8, 62, 16), Qt::AlignRight | Qt::AlignVCenter,
                         FromUtf8(FormatFixed(std::abs(mark) < step / 2 ? 0.0 : mark, 2, separator)));
    }

    const int groupWidth = kBarPanel.width() / static_cast<int>(kVariables.size());
    const int barWidth = 30;
    const int gap = 8;
    for (std::size_t index = 0; index < kVariables.size(); ++index) {
        const TVariable variable = kVariables[index];
        const int groupLeft = kBarPanel.left() + static_cast<int>(index) * groupWidth;
        const int barsWidth =
            static_cast<int>(references.size()) * barWidth + std::max(0, static_cast<int>(references.size()) - 1) * gap;
        // Centres the group of bars in its share of the panel. Two references take 2 * 30 + 8 = 68
        // pixels; with none, the max above keeps the gap from going negative.
        int x = groupLeft + (groupWidth - barsWidth) / 2;
        for (const std::size_t reference : references) {
            TBilanBar bar;
            bar.Variable = variable;
            bar.Reference = reference;
            const TScoreRow* row = skillRow(variable, reference);
            const QColor colour = ReferenceColour(scores, reference);
            if (row && row->Value) {
                bar.Value = *row->Value;
                // One end of the bar is always the zero row: a positive skill rises from it, a
                // negative one hangs below. A skill too small to reach another pixel row gives
                // equal ends and leaves the rectangle empty.
                const int top = yOf(std::max(bar.Value, 0.0));
                const int bottom = yOf(std::min(bar.Value, 0.0));
                if (bottom > top) {
                    bar.Rect = QRect(x, top, barWidth, bottom - top);
                    painter.fillRect(bar.Rect, colour);
                }
                // The interval is drawn only when both ends are defined. It comes after the fill
                // so that the bar does not cover it.
                if (row->Low && row->High) {
                    const int centre = x + barWidth / 2;
                    const int y1 = yOf(*row->High);
                    const int y2 = yOf(*row->Low);
                    painter.setPen(QPen(Qt::black, 1));
                    painter.drawLine(centre, y1, centre, y2);
                    painter.drawLine(centre - 6, y1, centre + 6, y1);
                    painter.drawLine(centre - 6, y2, centre + 6, y2);
                }
            } else {
                painter.setPen(Qt::black);
                painter.drawText(QRect(x - 6, drawn.ZeroY - 18, barWidth + 12, 16), Qt::AlignCenter, "n.d.");
            }
            // Undefined skills are recorded too, with value 0 and an empty rectangle, so the list
            // runs variable by variable with one entry for each reference.
            drawn.Bars.push_back(bar);
            x += barWidth + gap;
        }
        painter.setPen(Qt::black);
        painter.drawText(QRect(groupLeft, kBarPanel.bottom() + 6, groupWidth, 18), Qt::AlignCenter,
                         FromUtf8(VariableInfo(variable).AxisLabel));
    }
    // The axes come after the bars, otherwise the fills of negative bars would hide part of the
    // zero line.
    painter.setPen(QPen(Qt::black, 1));
    painter.drawLine(kBarPanel.left(), drawn.ZeroY, kBarPanel.right(), drawn.ZeroY);
    painter.drawLine(kBarPanel.left(), kBarPanel.top(), kBarPanel.left(), kBarPanel.bottom());

    // The legend, under the variables.
    int legendX = kBarPanel.left();
    const int legendY = kBarPanel.bottom() + 36;
    for (const std::size_t reference : references) {
        painter.fillRect(QRect(legendX, legendY, 14, 14), ReferenceColour(scores, reference));
        painter.setPen(Qt::black);
        const QString text = FromUtf8("contre la " + scores.MethodLabels[reference]);
        painter.drawText(QRect(legendX + 20, legendY - 2, 220, 18), Qt::AlignLeft | Qt::AlignVCenter, text);
        legendX += 240;
    }
    painter.drawText(QRect(kBarPanel.left(), legendY + 24, kBarPanel.width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
                     FromUtf8("Au-dessus de zéro : mieux que la référence ; en dessous : moins bien."));

    // The direction's table: rows are the forecast codes, columns the observed.
    drawn.DirectionGrid = QRect(kGridLeft, kGridTop, 8 * kCell, 8 * kCell);
    double largest = 0.0;
    const TDirectionTable* table = method < scores.DirectionTables.size() ? &scores.DirectionTables[method] : nullptr;
    // The codes index the flat table directly, without subtracting 1: forecast 2 and observed 3
    // read entry 2 * kMaxCategories + 3. Without a table the counts are 0 and the grid is still
    // drawn.
    const auto count = [&](int forecast, int observed) {
        return table
                   ? (*table)[static_cast<std::size_t>(forecast) * kMaxCategories + static_cast<std::size_t>(observed)]
                   : 0.0;
    };
    // The largest count must be known before the first cell is painted, since each shade is
    // relative to it.
    for (int forecast = 1; forecast <= 8; ++forecast)
        for (int observed = 1; observed <= 8; ++observed)
            largest = std::max(largest, count(forecast, observed));
    QFont small = font;
    small.setPixelSize(10);
    for (int forecast = 1; forecast <= 8; ++forecast) {
        for (int observed = 1; observed <= 8; ++observed) {
            const QRect cell(kGridLeft + (observed - 1) * kCell, kGridTop + (forecast - 1) * kCell, kCell, kCell);
            const double value = count(forecast, observed);
            // An empty table would divide 0 by 0 here; a share of 0 leaves its cells white.
            const double share = largest > 0.0 ? value / largest : 0.0;
            // Mixes one colour channel between white and dark blue. At a share of 0.5 red is 255 -
            // 247 * 0.5 = 131.5, rounded to 132. Above that share the number is written in white
            // to stay readable.
            const auto shade = [&](int from, int to) {
                return static_cast<int>(std::lround(from + (to - from) * share));
            };
            painter.fillRect(cell, QColor(shade(255, 8), shade(255, 48), shade(255, 107)));
            painter.setPen(QColor(200, 200, 200));
            // A one-pixel outline extends one pixel past the rectangle's width and height, so it
            // is shrunk to stay within its own cell.
            painter.drawRect(cell.adjusted(0, 0, -1, -1));
            painter.setFont(small);
            painter.setPen(share > 0.5 ? Qt::white : Qt::black);
            painter.drawText(cell, Qt::AlignCenter, QString::number(static_cast<long long>(std::lround(value))));
            painter.setFont(font);
        }
        painter.setPen(Qt::black);
        painter.drawText(QRect(kGridLeft - 34, kGridTop + (forecast - 1) * kCell, 30, kCell),
                         Qt::AlignRight | Qt::AlignVCenter, kCompass[static_cast<std::size_t>(forecast - 1)]);
        painter.drawText(QRect(kGridLeft + (forecast - 1) * kCell, kGridTop - 20, kCell, 18), Qt::AlignCenter,
                         kCompass[static_cast<std::size_t>(forecast - 1)]);
    }
    painter.drawText(QRect(kGridLeft, kGridTop + 8 * kCell + 6, 8 * kCell, 18), Qt::AlignCenter,
                     FromUtf8("observée →"));
    // The turned label needs its own coordinates, and restore() undoes the move and rotation
    // together. The text ends up between x 630 and 646, left of the row names that begin at 656.
    painter.save();
    painter.translate(kGridLeft - 44, kGridTop + 4 * kCell);
    painter.rotate(-90);
    painter.drawText(QRect(-80, -16, 160, 16), Qt::AlignCenter, FromUtf8("prévue →"));
    painter.restore();
    // Painting must be finished before the image is handed over.
    painter.end();

    if (layout)
        *layout = drawn;
    return image;
}
