/*
 * Paints one row per name: the name, a bar as long as its share, and its percentage, with the
 * forecast one in bold. The names are fixed at construction and shaped once per font; setting the
 * shares only replaces the figures and their texts, then asks for a repaint.
 */
#include "ui/widgets/ProbabilityBars.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QPainter>

#include "forecast/AnalogueText.h"
#include "qt/QtText.h"

TProbabilityBars::TProbabilityBars(const QString& objectName, const QString& variable, QStringList names)
    : Names(std::move(names)), Percents(Names.size()), Shares(static_cast<std::size_t>(Names.size())) {
    setObjectName(objectName);
    setAccessibleName(variable);
    // Extra width goes to the bars, while the height stays that of one line per name.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TProbabilityBars::PrepareNames() const {
    if (!NameTexts.empty() && PreparedFont == font())
        return;
    NameTexts.clear();
    // Emptied along with the plain names, so that a bold name shaped in the old font is not
    // painted after a font change.
    BoldTexts.assign(static_cast<std::size_t>(Names.size()), QStaticText());
    int widest = 0;
    for (const QString& name : Names) {
        QStaticText text(name);
        text.setTextFormat(Qt::PlainText);
        text.prepare(QTransform(), font());
        // What QFontMetrics::horizontalAdvance gives, without shaping the
        // name again.
        widest = std::max(widest, qRound(text.size().width()));
        NameTexts.push_back(text);
    }
    // A name of 150 pixels gives a column of 160; one of 300 is held to 230 and cut when painted.
    PreparedWidth = std::min(widest, 220) + 10;
    PreparedFont = font();
}

// `shares` must hold a value for every name, in the same order. `best` counts from 1, so 2 marks
// the second name and 0 marks none.
void TProbabilityBars::SetShares(std::vector<double> shares, std::int32_t best) {
    QStringList parts;
    for (qsizetype i = 0; i < Names.size(); ++i) {
        const double p = shares[static_cast<std::size_t>(i)];
        Shares[static_cast<std::size_t>(i)] = p;
        Percents[i] = FromUtf8(Percent(p));
        parts << Names[i] + " : " + Percents[i] + (i + 1 == best ? " (la prévision)" : "");
    }
    Best = best;
    setAccessibleDescription(parts.join(" ; "));
    setToolTip(parts.join("\n"));
    update();
}

QSize TProbabilityBars::sizeHint() const {
    return {NameWidth() + 160, Line() * static_cast<int>(Names.size())};
}

void TProbabilityBars::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int nameWidth = NameWidth();
    const int percentWidth = fontMetrics().horizontalAdvance("100 %") + 8;
    // At 400 pixels wide, with 100 for the names and 40 for the percentages, the bars get 260 and
    // a share of 0.25 fills 65 of them. In a very narrow widget they keep 10 pixels.
    const int barWidth = std::max(10, width() - nameWidth - percentWidth);
    QFont bold = font();
    bold.setBold(true);
    for (qsizetype i = 0; i < Names.size(); ++i) {
        const int top = static_cast<int>(i) * Line();
        const bool best = i + 1 == Best;
        painter.setFont(best ? bold : font());
        painter.setPen(palette().color(QPalette::WindowText));
        // Where drawText would put the name, centred in its line.
        const auto index = static_cast<std::size_t>(i);
        // A bold name is shaped the first time it is painted as the best, then kept for later
        // paints.
        if (best && BoldTexts[index].text().isEmpty()) {
            BoldTexts[index] = QStaticText(Names[i]);
            BoldTexts[index].setTextFormat(Qt::PlainText);
            BoldTexts[index].prepare(QTransform(), bold);
        }
        const QStaticText& name = best ? BoldTexts[index] : NameTexts[index];
        // The column was measured in the plain font, so a bold name can overrun it even when the
        // plain one fits.
        const QRect nameBox(0, top, nameWidth - 6, Line());
        // Cut at the bars, as drawText cuts a text longer than its box.
        const bool cut = name.size().width() > nameBox.width();
        if (cut) {
            // The clip must end with the name, or it would hide this row's bar and percentage too.
            painter.save();
            painter.setClipRect(nameBox);
        }
        painter.drawStaticText(QPointF(0, top + (Line() - name.size().height()) / 2), name);
        if (cut)
            painter.restore();
        const QRect bar(nameWidth, top + 3, barWidth, Line() - 6);
        painter.fillRect(bar, QColor(235, 235, 235));
        painter.fillRect(QRect(bar.left(), bar.top(),
                               static_cast<int>(std::lround(barWidth * Shares[static_cast<std::size_t>(i)])),
                               bar.height()),
                         QColor(40, 110, 190));
        painter.drawText(QRect(nameWidth + barWidth + 4, top, percentWidth, Line()), Qt::AlignVCenter | Qt::AlignLeft,
                         Percents[i]);
    }
}
