#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include <QImage>
#include <QPoint>
#include <QRect>

#include "bilan/Verification.h"

// Where the picture put its bars, for whoever checks it.
struct TBilanBar {
    TVariable Variable = TVariable::Direction;
    std::size_t Method = 0;    // the method whose skill it is
    std::size_t Reference = 0; // the method the skill is measured against
    double Value = 0.0;
    QRect Rect; // empty for a skill that is not defined or is 0
};

struct TBilanImageLayout {
    int ZeroY = 0; // the zero line of the bars
    std::vector<TBilanBar> Bars;
    QRect DirectionGrid; // the eight directions, forecast (rows) x observed (columns)
    // The reliability diagrams, rain then the three codes, when some method
    // states probabilities; each holds its points by method.
    struct TReliabilityPlot {
        TVariable Variable = TVariable::Rain;
        QRect Rect;
        std::vector<std::vector<QPoint>> Points; // by method stating probabilities, one per bin with forecasts
    };
    std::vector<TReliabilityPlot> ReliabilityPlots;
    // Where the texts above the bars and the table went, as drawn: the
    // title, each line of the caption, the table's headings.
    std::vector<QRect> Headings;
    QRect BarPanel; // the bars' panel with its axis
};

inline constexpr int kBilanImageWidth = 1000;
inline constexpr int kBilanImageHeight = 560;
// The band of the reliability diagrams under the rest, when there are some.
inline constexpr int kBilanReliabilityHeight = 360;

// The bilan for people who would rather look than read: under a title and
// the caption (how many forecasts, over which period), for each variable the
// skill of every method that is no reference (the program's, then the
// analogues' when they were scored) against each reference, as bars with
// their 95 % intervals around a zero line; beside them the program's table
// of the direction forecast against observed, shaded by count; under them,
// when methods state probabilities, the reliability diagram of the rain and
// of each code: for each method the observed frequency of each bin of
// probabilities against its mean probability, the diagonal being perfect
// reliability. Needs a QGuiApplication for its text (the offscreen platform
// will do).
QImage DrawBilanImage(const TScoreTable& scores, std::string_view caption, std::string_view decimalSeparator,
                      TBilanImageLayout* layout = nullptr);
