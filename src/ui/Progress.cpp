#include "ui/Progress.h"

#include <algorithm>
#include <atomic>
#include <memory>

#include <QFontMetrics>
#include <QStyle>
#include <QStyleOptionProgressBar>

namespace {

// The bar's text as it shows it, for its tooltip and a screen reader.
void SayProgress(QProgressBar* bar) {
    const QString text = bar->text();
    bar->setToolTip(text);
    bar->setAccessibleDescription(text);
}

} // namespace

std::function<void(std::size_t, std::size_t)> TProgressSpan::For(const TTaskControl& control) const {
    auto shown = std::make_shared<std::atomic<int>>(-1);
    return [span = *this, control, shown](std::size_t done, std::size_t total) {
        const std::size_t share =
            total == 0 ? 0 : std::min(done, total) * static_cast<std::size_t>(span.To - span.From) / total;
        const int permille = span.From + static_cast<int>(share);
        if (shown->exchange(permille) == permille)
            return;
        control.Post([bar = span.Bar, format = span.Format, permille] {
            if (!bar)
                return;
            // A step's last word may come after the next step's first.
            if (bar->maximum() == 1000 && permille < bar->value())
                return;
            bar->setFormat(format);
            bar->setRange(0, 1000);
            bar->setValue(permille);
            SayProgress(bar);
        });
    };
}

void StartProgress(QProgressBar* bar, const QString& format) {
    bar->setRange(0, 0);
    bar->reset();
    bar->setFormat(format);
    SayProgress(bar);
}

void FitProgressText(QProgressBar* bar, const QStringList& formats) {
    int widest = 0;
    for (QString format : formats)
        widest = std::max(widest, bar->fontMetrics().horizontalAdvance(format.replace("%p", "100")));
    // The bar's chunk and frame around the text, as the style draws them.
    QStyleOptionProgressBar option;
    option.initFrom(bar);
    const int frame = bar->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, bar);
    bar->setMinimumWidth(widest + 2 * frame + 4 * bar->fontMetrics().averageCharWidth());
}
