/*
 * Computes a combo box's size from a fixed count of characters, the icon and the font, never from
 * the entries, so filling the list leaves its size alone.
 */
#include "ui/widgets/CodeChoice.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QStyle>
#include <QStyleOptionComboBox>

TCodeChoice::TCodeChoice(int characters) : Characters(characters) {
    setMinimumContentsLength(characters);
}

QSize TCodeChoice::sizeHint() const {
    const QFontMetrics metrics = fontMetrics();
    const QSize icon = iconSize();
    // The contents alone, before the style adds its frame and arrow: 10 characters of 8 pixels
    // with a 16-pixel icon give 80 + 16 + 4 = 100.
    QSize size(
        Characters * metrics.horizontalAdvance(QLatin1Char('X')) + icon.width() + 4,
        std::max(std::max(static_cast<int>(std::ceil(QFontMetricsF(metrics).height())), 14) + 2, icon.height() + 2));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    return style()->sizeFromContents(QStyle::CT_ComboBox, &option, size, this);
}

QSize TCodeChoice::minimumSizeHint() const {
    return sizeHint();
}
