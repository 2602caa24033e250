/*
 * Paints a score table into one image: skill bars with their legend on the left, the direction
 * table on the right and, when a method has reliability rows, a band of plots below that makes the
 * image taller. DrawBilanImage splits the methods into references and scored ones, then settles
 * the range of values before drawing, since axis, bars and whiskers share one mapping from value
 * to pixel. The places of headings, bars, table and plot points are noted in a TBilanImageLayout,
 * copied to the caller at the end if asked for. The painter's font and pen carry over from one
 * step to the next, so their order matters.
 */
#include "qt/BilanImage.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include "data/FormatReal.h"
#include "qt/QtText.h"

namespace {

// Pixels of the image: the panel covers x from 80 to 600 and y from 70 to 460, with the axis
// numbers in the margin to its left. The table's eight cells of 34 take 272 pixels a side from x =
// 690.
constexpr QRect kBarPanel(80, 70, 520, 390);
constexpr int kGridLeft = 690;
constexpr int kGridTop = 100;
constexpr int kCell = 34;

const QColor kPersistenceColour(214, 96, 77);
const QColor kClimatologyColour(67, 147, 195);
const QColor kOtherColour(120, 120, 120);

// Goes by MethodNames, not by MethodLabels, so the wording shown can change without changing a
// colour.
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
    // Tried from fine to coarse until the range holds at most ten steps: a range of 1.6 passes
    // over 0.05 (32 steps) and 0.1 (16) and takes 0.2 (8). The bars' range is at most 3.3 with its
    // margins, for which 0.5 is chosen.
    for (const double step : {0.05, 0.1, 0.2, 0.25, 0.5, 1.0})
        if (range / step <= 10.0)
            return step;
    return 2.0;
}

// The lighter the shade, the later the method: the program's bars are the
// reference's own colour, the analogues' a lighter one with its edge.
QColor MethodShade(const QColor& colour, std::size_t methodIndex) {
    // The index is the place among the scored methods, not in the score table. QColor::lighter
    // takes a percentage: 145 for the second method, 190 for the third.
    return methodIndex == 0 ? colour : colour.lighter(100 + 45 * static_cast<int>(methodIndex));
}

// The band of the reliability diagrams begins below the longest legend of
// the bars (four methods).
constexpr int kReliabilityTop = kBilanImageHeight + 44;

// The methods whose probabilities have a reliability table, in their order.
std::vector<std::size_t> StatingMethods(const TScoreTable& scores) {
    // The rain row of the first bin stands for the whole table: a method without it gets no plot,
    // even if it has rows for other variables.
    std::vector<std::size_t> methods;
    for (std::size_t method = 0; method < scores.MethodNames.size(); ++method)
        if (scores.Find(0, TVariable::Rain, method, "reliability_01_count"))
            methods.push_back(method);
    return methods;
}

// Chosen by a method's place among those drawn; the index is clamped where it is used, so a fifth
// method would share the last colour.
const std::array<QColor, 4> kMethodColours{QColor(27, 120, 55), QColor(118, 42, 131), QColor(230, 97, 1),
                                           QColor(64, 64, 64)};

// Draws four square plots side by side, one for each variable with a line for each method, then
// one legend for all. It paints below kBilanImageHeight, so the image must have been made with the
// extra band.
void DrawReliability(QPainter& painter, const TScoreTable& scores, const std::vector<std::size_t>& methods,
                     std::string_view separator, TBilanImageLayout& drawn) {
    // The font found on entry is put back after the title, as the axis numbers and the legend are
    // written in it.
    const QFont font = painter.font();
    QFont title = font;
    title.setPixelSize(15);
    title.setBold(true);
    painter.setFont(title);
    painter.drawText(QRect(10, kReliabilityTop, 900, 24), Qt::AlignLeft | Qt::AlignVCenter,
                     FromUtf8("Fiabilité des probabilités : fréquence observée selon la probabilité prévue"));
    painter.setFont(font);
    constexpr int kSide = 190;
    constexpr int kTop = kReliabilityTop + 56;
    const std::array<TVariable, 4> variables{TVariable::Rain, TVariable::Direction, TVariable::Sky, TVariable::Speed};
    for (std::size_t index = 0; index < variables.size(); ++index) {
        const TVariable variable = variables[index];
        TBilanImageLayout::TReliabilityPlot plot;
        plot.Variable = variable;
        // The squares start at x = 70, 310, 550 and 790; the 50 pixels between two of them hold
        // the frequency numbers of the one on the right.
        plot.Rect = QRect(70 + static_cast<int>(index) * 240, kTop, kSide, kSide);
        const QRect& rect = plot.Rect;
        // Maps probability and frequency, both from 0 to 1, to pixels, with y turned over because
        // it grows downwards: (0.5, 1.0) gives left + 95 and bottom - 190.
        const auto point = [&](double probability, double frequency) {
            return QPoint(rect.left() + static_cast<int>(std::lround(probability * kSide)),
                          rect.bottom() - static_cast<int>(std::lround(frequency * kSide)));
        };
        painter.setPen(QColor(225, 225, 225));
        for (int mark = 1; mark < 5; ++mark) {
            painter.drawLine(point(mark / 5.0, 0.0), point(mark / 5.0, 1.0));
            painter.drawLine(point(0.0, mark / 5.0), point(1.0, mark / 5.0));
        }
        painter.setPen(QPen(QColor(150, 150, 150), 1, Qt::DashLine));
        painter.drawLine(point(0.0, 0.0), point(1.0, 1.0));
        painter.setPen(Qt::black);
        painter.drawRect(rect);
        painter.drawText(
            QRect(rect.left(), rect.top() - 22, kSide, 18), Qt::AlignCenter,
            FromUtf8(std::string(VariableInfo(variable).AxisLabel) + (variable == TVariable::Rain ? " ≥ 1 mm" : "")));
        for (const double mark : {0.0, 0.5, 1.0}) {
            painter.drawText(QRect(point(mark, 0.0).x() - 20, rect.bottom() + 4, 40, 16), Qt::AlignCenter,
                             FromUtf8(FormatFixed(mark, 1, separator)));
            painter.drawText(QRect(rect.left() - 36, point(0.0, mark).y() - 8, 32, 16),
                             Qt::AlignRight | Qt::AlignVCenter, FromUtf8(FormatFixed(mark, 1, separator)));
        }
        for (std::size_t m = 0; m < methods.size(); ++m) {
            std::vector<QPoint> points;
            for (int bin = 1; bin <= static_cast<int>(kReliabilityBins); ++bin) {
                // Bins count from 1 and are written with two digits, as in
                // "reliability_03_probability".
                const std::string prefix = std::string("reliability_") + (bin < 10 ? "0" : "") + std::to_string(bin);
                // A bin lacking either value gives no point, and the line then joins its
                // neighbours across the gap.
                const TScoreRow* probability = scores.Find(0, variable, methods[m], prefix + "_probability");
                const TScoreRow* frequency = scores.Find(0, variable, methods[m], prefix + "_frequency");
                if (probability && frequency && probability->Value && frequency->Value)
                    points.push_back(point(*probability->Value, *frequency->Value));
            }
            const QColor colour = kMethodColours[std::min(m, kMethodColours.size() - 1)];
            painter.setPen(QPen(colour, 2));
            for (std::size_t i = 1; i < points.size(); ++i)
                painter.drawLine(points[i - 1], points[i]);
            painter.setBrush(colour);
            for (const QPoint& at : points)
                painter.drawEllipse(at, 3, 3);
            // Left set, the brush would fill the next plot's frame and hide the grid already drawn
            // in it.
            painter.setBrush(Qt::NoBrush);
            // Added even when it is empty, so that Points[m] belongs to methods[m] in each plot.
            plot.Points.push_back(std::move(points));
        }
        drawn.ReliabilityPlots.push_back(std::move(plot));
    }
    int legendX = 70;
    const int legendY = kTop + kSide + 28;
    for (std::size_t m = 0; m < methods.size(); ++m) {
        painter.fillRect(QRect(legendX, legendY, 14, 14), kMethodColours[std::min(m, kMethodColours.size() - 1)]);
        painter.setPen(Qt::black);
        painter.drawText(QRect(legendX + 20, legendY - 2, 200, 18), Qt::AlignLeft | Qt::AlignVCenter,
                         FromUtf8(scores.MethodLabels[methods[m]]));
        legendX += 200;
    }
    painter.drawText(QRect(legendX, legendY - 2, 300, 18), Qt::AlignLeft | Qt::AlignVCenter,
                     FromUtf8("sur la diagonale : des probabilités fidèles"));
}

// The width the texts left of the direction table have, up to its headings.
constexpr int kHeadingLeft = 10;
// 690 - 40 - 20 = 630 pixels: the texts run from x = 10 to 640, ten short of the 650 where the
// table's headings begin.
constexpr int kHeadingWidth = kGridLeft - 40 - 2 * kHeadingLeft;

// Draws `text` on one line in `box`, cut with "…" where it is longer than
// the box, and notes where it went.
void DrawHeading(QPainter& painter, const QRect& box, const QString& text, TBilanImageLayout& drawn) {
    // Measures with the painter's current font, so the caller must set that font first. What is
    // noted is the rectangle of the text as cut, not the box.
    const QFontMetrics metrics = painter.fontMetrics();
    const QString shown = metrics.elidedText(text, Qt::ElideRight, box.width());
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, shown);
    drawn.Headings.push_back(metrics.boundingRect(box, Qt::AlignLeft | Qt::AlignVCenter, shown));
}

// The caption under the title, where it always stood when it fits on one
// line; a longer one is wrapped at its words onto a second, tighter pair
// of lines above the bars' axis, and cut with "…" past that.
void DrawCaption(QPainter& painter, const QString& caption, TBilanImageLayout& drawn) {
    const QFontMetrics metrics = painter.fontMetrics();
    if (metrics.horizontalAdvance(caption) <= kHeadingWidth) {
        DrawHeading(painter, QRect(kHeadingLeft, 34, kHeadingWidth, 20), caption, drawn);
        return;
    }
    QString first;
    QString rest;
    for (const QString& word : caption.split(' ')) {
        const QString tried = first.isEmpty() ? word : first + ' ' + word;
        // Once one word has gone to the second line all later ones follow it, even a short one
        // that would still fit, so the order is kept. The first word is taken whatever its width;
        // DrawHeading cuts it if need be.
        if (rest.isEmpty() && (first.isEmpty() || metrics.horizontalAdvance(tried) <= kHeadingWidth))
            first = tried;
        else
            rest += (rest.isEmpty() ? "" : " ") + word;
    }
    // Two lines of 16 pixels, from y = 30 and 46, end at 62, above the panel's top at 70.
    DrawHeading(painter, QRect(kHeadingLeft, 30, kHeadingWidth, 16), first, drawn);
    if (!rest.isEmpty())
        DrawHeading(painter, QRect(kHeadingLeft, 46, kHeadingWidth, 16), rest, drawn);
}

} // namespace

QImage DrawBilanImage(const TScoreTable& scores, std::string_view caption, std::string_view separator,
                      TBilanImageLayout* layout) {
    TBilanImageLayout drawn;
    // Needed before the image is made, since its height depends on whether there is a plot to
    // draw.
    const std::vector<std::size_t> stating = StatingMethods(scores);
    QImage image(kBilanImageWidth, kBilanImageHeight + (stating.empty() ? 0 : kBilanReliabilityHeight),
                 QImage::Format_RGB32);
    // A new QImage holds undefined pixels, so the background comes before everything else.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    QFont font("DejaVu Sans");
    font.setPixelSize(12);
    painter.setFont(font);

    // Both lists hold indexes into the score table, in its order; the first scored method is the
    // one whose direction table is shown.
    std::vector<std::size_t> methods;
    std::vector<std::size_t> references;
    for (std::size_t index = 0; index < scores.MethodIsReference.size(); ++index)
        (scores.MethodIsReference[index] ? references : methods).push_back(index);
    // Without a scored method this is one past the last name and must not index MethodNames: the
    // title reads it only when there is exactly one method, and the direction table is looked up
    // behind a bound check.
    const std::size_t method = methods.empty() ? scores.MethodNames.size() : methods.front();

    QFont title = font;
    title.setPixelSize(15);
    title.setBold(true);
    painter.setFont(title);
    // One method is named, two are joined as "des méthodes A et B", and more share a general
    // wording. With none the subject stays empty.
    std::string subject;
    if (methods.size() == 1 && scores.MethodNames[method] == "method")
        subject = "de la méthode du programme";
    else if (methods.size() == 1)
        subject = "de la méthode « " + scores.MethodLabels[method] + " »";
    else if (methods.size() > 2)
        subject = "de chaque méthode"; // the legend names them
    else
        for (std::size_t index = 0; index < methods.size(); ++index)
            subject += (index == 0                    ? "des méthodes "
                        : index + 1 == methods.size() ? " et "
                                                      : ", ") +
                       scores.MethodLabels[methods[index]];
    DrawHeading(painter, QRect(kHeadingLeft, 8, kHeadingWidth, 24),
                FromUtf8("Habileté " + subject + " (intervalles à 95 %)"), drawn);
    // From x = 650 to ten pixels before the right edge: 650 + (width - 690 + 30) = width - 10.
    DrawHeading(painter, QRect(kGridLeft - 40, 8, kBilanImageWidth - kGridLeft + 30, 24),
                FromUtf8("Direction : prévue × observée"), drawn);
    painter.setFont(font);
    DrawCaption(painter, FromUtf8(std::string(caption)), drawn);
    if (methods.size() > 1)
        DrawHeading(painter, QRect(kGridLeft - 40, 34, kBilanImageWidth - kGridLeft + 30, 20),
                    FromUtf8("par la méthode du programme"), drawn);
    drawn.BarPanel = kBarPanel;

    // The range of the bars: zero, every defined skill and interval end,
    // never below -2 (a worse skill is drawn to the edge).
    double low = 0.0;
    // With both ends starting at zero, the zero line lies within the range even when all skills
    // have the same sign.
    double high = 0.0;
    // Rows are found by the reference's name, as in "skill_persistence"; the result is null when
    // the table has no such row, and callers test for that.
    const auto skillRow = [&](TVariable variable, std::size_t skilled, std::size_t reference) {
        return scores.Find(0, variable, skilled, "skill_" + scores.MethodNames[reference]);
    };
    for (const TVariable variable : kVariables)
        for (const std::size_t skilled : methods)
            for (const std::size_t reference : references)
                if (const TScoreRow* row = skillRow(variable, skilled, reference))
                    for (const auto& value : {row->Value, row->Low, row->High})
                        if (value) {
                            low = std::min(low, *value);
                            high = std::max(high, *value);
                        }
    low = std::max(low, -2.0);
    high = std::min(high, 1.0);
    // Without any skill both ends are 0 and yOf would divide by zero. The range then becomes -0.1
    // to 0.1, and -0.11 to 0.11 with the margin.
    if (high - low < 0.2) {
        low = std::min(low, -0.1);
        high = std::max(high, 0.1);
    }
    // Computed before either end moves, so that both are pushed out by the same amount.
    const double margin = (high - low) * 0.05;
    low -= margin;
    high += margin;
    // Holds low and high by reference, so they must have their final values before the first call.
    // For a range of -0.11 to 0.11, zero falls at 70 + 195 = 265; values outside the range land on
    // the panel's edge.
    const auto yOf = [&](double value) {
        const double clamped = std::clamp(value, low, high);
        return kBarPanel.top() + static_cast<int>(std::lround((high - clamped) / (high - low) * kBarPanel.height()));
    };
    drawn.ZeroY = yOf(0.0);

    // Marks of the axis, and their faint lines.
    const double step = AxisStep(high - low);
    painter.setPen(QColor(225, 225, 225));
    // Starts at the first multiple of the step inside the range: for low = -0.11 and a step of
    // 0.05, ceil(-2.2) is -2 and the first mark is -0.1.
    for (double mark = std::ceil(low / step) * step; mark <= high; mark += step) {
        const int y = yOf(mark);
        painter.setPen(QColor(225, 225, 225));
        painter.drawLine(kBarPanel.left(), y, kBarPanel.right(), y);
        painter.setPen(Qt::black);
        // Repeated addition can leave a tiny remainder where the mark should be zero, which might
        // print as "-0.00"; a mark within half a step of zero is written as zero.
        painter.drawText(QRect(kBarPanel.left() - 70, y - 8, 62, 16), Qt::AlignRight | Qt::AlignVCenter,
                         FromUtf8(FormatFixed(std::abs(mark) < step / 2 ? 0.0 : mark, 2, separator)));
    }

    // Two bars a variable stand wide apart; more (the archive's methods
    // beside the program) closer together, as narrow as they must be to
    // stay within their variable.
    const int groupWidth = kBarPanel.width() / static_cast<int>(kVariables.size());
    const int barCount = static_cast<int>(methods.size() * references.size());
    const int gap = barCount <= 2 ? 8 : barCount <= 4 ? 4 : 2;
    // The width left after an 8 pixel margin and the gaps, shared among the bars: a group of 104
    // pixels with four bars gives (104 - 8 - 12) / 4 = 21, held to 18. The divisor is at least 1
    // for a table without methods or references.
    const int barWidth = std::clamp((groupWidth - 8 - std::max(0, barCount - 1) * gap) / std::max(barCount, 1), 6,
                                    barCount <= 2 ? 30 : 18);
    for (std::size_t index = 0; index < kVariables.size(); ++index) {
        const TVariable variable = kVariables[index];
        const int groupLeft = kBarPanel.left() + static_cast<int>(index) * groupWidth;
        const int barsWidth = barCount * barWidth + std::max(0, barCount - 1) * gap;
        int x = groupLeft + (groupWidth - barsWidth) / 2;
        for (std::size_t methodIndex = 0; methodIndex < methods.size(); ++methodIndex)
            for (const std::size_t reference : references) {
                TBilanBar bar;
                bar.Variable = variable;
                bar.Method = methods[methodIndex];
                bar.Reference = reference;
                const TScoreRow* row = skillRow(variable, bar.Method, reference);
                const QColor colour = ReferenceColour(scores, reference);
                if (row && row->Value) {
                    bar.Value = *row->Value;
                    // The bar runs between zero and its value whatever the sign: for -0.3 the top
                    // is the zero line and the bottom the value.
                    const int top = yOf(std::max(bar.Value, 0.0));
                    const int bottom = yOf(std::min(bar.Value, 0.0));
                    // A value too near zero to fill one pixel leaves Rect unset, yet its interval
                    // is still drawn and the bar still noted.
                    if (bottom > top) {
                        bar.Rect = QRect(x, top, barWidth, bottom - top);
                        painter.fillRect(bar.Rect, MethodShade(colour, methodIndex));
                        if (methodIndex > 0) {
                            painter.setPen(colour);
                            // drawRect with a thin pen reaches one pixel past the rectangle's
                            // width and height; the -1s keep the edge on the filled area.
                            painter.drawRect(bar.Rect.adjusted(0, 0, -1, -1));
                        }
                    }
                    if (row->Low && row->High) {
                        const int centre = x + barWidth / 2;
                        const int whisker = barWidth / 5;
                        // The high end has the smaller y. An end beyond the range, such as a Low
                        // of -3, is clamped by yOf and its whisker stops at the panel's edge.
                        const int y1 = yOf(*row->High);
                        const int y2 = yOf(*row->Low);
                        painter.setPen(QPen(Qt::black, 1));
                        painter.drawLine(centre, y1, centre, y2);
                        painter.drawLine(centre - whisker, y1, centre + whisker, y1);
                        painter.drawLine(centre - whisker, y2, centre + whisker, y2);
                    }
                } else {
                    painter.setPen(Qt::black);
                    painter.drawText(QRect(x - 6, drawn.ZeroY - 18, barWidth + 12, 16), Qt::AlignCenter, "n.d.");
                }
                // Noted even for a missing skill, so each variable has one bar for each pair of
                // method and reference, in drawing order.
                drawn.Bars.push_back(bar);
                x += barWidth + gap;
            }
        painter.setPen(Qt::black);
        painter.drawText(QRect(groupLeft, kBarPanel.bottom() + 6, groupWidth, 18), Qt::AlignCenter,
                         FromUtf8(VariableInfo(variable).AxisLabel));
    }
    // Drawn after the bars, which would otherwise cover the zero line and the axis.
    painter.setPen(QPen(Qt::black, 1));
    painter.drawLine(kBarPanel.left(), drawn.ZeroY, kBarPanel.right(), drawn.ZeroY);
    painter.drawLine(kBarPanel.left(), kBarPanel.top(), kBarPanel.left(), kBarPanel.bottom());

    // The legend, under the variables: a line for each method.
    int legendY = kBarPanel.bottom() + 36;
    // Takes its colours from the same functions and the same method index as the bars, so a swatch
    // matches its bar. References are 240 pixels apart, methods 20.
    for (std::size_t methodIndex = 0; methodIndex < methods.size(); ++methodIndex) {
        int legendX = kBarPanel.left();
        for (const std::size_t reference : references) {
            const QColor colour = ReferenceColour(scores, reference);
            const QRect swatch(legendX, legendY, 14, 14);
            painter.fillRect(swatch, MethodShade(colour, methodIndex));
            if (methodIndex > 0) {
                painter.setPen(colour);
                painter.drawRect(swatch.adjusted(0, 0, -1, -1));
            }
            painter.setPen(Qt::black);
            const std::string who = methods.size() > 1 ? scores.MethodLabels[methods[methodIndex]] + " " : "";
            const QString text = FromUtf8(who + "contre la " + scores.MethodLabels[reference]);
            painter.drawText(QRect(legendX + 20, legendY - 2, 220, 18), Qt::AlignLeft | Qt::AlignVCenter, text);
            legendX += 240;
        }
        legendY += 20;
    }
    painter.drawText(QRect(kBarPanel.left(), legendY + 4, kBarPanel.width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
                     FromUtf8("Au-dessus de zéro : mieux que la référence ; en dessous : moins bien."));

    // The direction's table: rows are the forecast codes, columns the observed.
    drawn.DirectionGrid = QRect(kGridLeft, kGridTop, 8 * kCell, 8 * kCell);
    double largest = 0.0;
    const TDirectionTable* table = method < scores.DirectionTables.size() ? &scores.DirectionTables[method] : nullptr;
    // The table is one flat array, row after row of kMaxCategories: forecast 2 and observed 3 lie
    // at 2 * kMaxCategories + 3. Codes are used as indexes unshifted. A missing table counts as
    // zeros.
    const auto count = [&](int forecast, int observed) {
        return table
                   ? (*table)[static_cast<std::size_t>(forecast) * kMaxCategories + static_cast<std::size_t>(observed)]
                   : 0.0;
    };
    // Only the codes drawn set the scale, so the fullest cell shown gets the darkest shade.
    for (int forecast = 1; forecast <= 8; ++forecast)
        for (int observed = 1; observed <= 8; ++observed)
            largest = std::max(largest, count(forecast, observed));
    QFont small = font;
    small.setPixelSize(10);
    for (int forecast = 1; forecast <= 8; ++forecast) {
        for (int observed = 1; observed <= 8; ++observed) {
            const QRect cell(kGridLeft + (observed - 1) * kCell, kGridTop + (forecast - 1) * kCell, kCell, kCell);
            const double value = count(forecast, observed);
            // Stays 0 for a table of zeros, which leaves every cell white. A cell at half the
            // largest count gets the colour (132, 152, 181).
            const double share = largest > 0.0 ? value / largest : 0.0;
            const auto shade = [&](int from, int to) {
                return static_cast<int>(std::lround(from + (to - from) * share));
            };
            painter.fillRect(cell, QColor(shade(255, 8), shade(255, 48), shade(255, 107)));
            painter.setPen(QColor(200, 200, 200));
            painter.drawRect(cell.adjusted(0, 0, -1, -1));
            painter.setFont(small);
            // Black digits would be hard to read on the darker half of the scale.
            painter.setPen(share > 0.5 ? Qt::white : Qt::black);
            painter.drawText(cell, Qt::AlignCenter, QString::number(static_cast<long long>(std::lround(value))));
            painter.setFont(font);
        }
        painter.setPen(Qt::black);
        painter.drawText(QRect(kGridLeft - 34, kGridTop + (forecast - 1) * kCell, 30, kCell),
                         Qt::AlignRight | Qt::AlignVCenter, kCompass[static_cast<std::size_t>(forecast - 1)]);
        // The loop's row number serves here as a column number: the table is square and has the
        // same eight names along both sides.
        painter.drawText(QRect(kGridLeft + (forecast - 1) * kCell, kGridTop - 20, kCell, 18), Qt::AlignCenter,
                         kCompass[static_cast<std::size_t>(forecast - 1)]);
    }
    painter.drawText(QRect(kGridLeft, kGridTop + 8 * kCell + 6, 8 * kCell, 18), Qt::AlignCenter,
                     FromUtf8("observée →"));
    // The origin moves to the left of the table's middle and is then turned, so a box centred on
    // it reads upwards. Without the restore, the reliability plots would be drawn turned as well.
    painter.save();
    painter.translate(kGridLeft - 44, kGridTop + 4 * kCell);
    painter.rotate(-90);
    painter.drawText(QRect(-80, -16, 160, 16), Qt::AlignCenter, FromUtf8("prévue →"));
    painter.restore();
    if (!stating.empty())
        DrawReliability(painter, scores, stating, separator, drawn);
    // Painting ends before the image is returned, so no active painter still holds it.
    painter.end();

    if (layout)
        *layout = drawn;
    return image;
}
