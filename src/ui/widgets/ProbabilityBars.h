#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <QFont>
#include <QStaticText>
#include <QStringList>
#include <QWidget>

// The probability of every value of one variable, one bar a value with its
// name and its percent, painted by hand: a style's progress bars cost more
// to paint than the rest of the panel. The figures are in the accessible
// description too, for a screen reader.
class TProbabilityBars final : public QWidget {
public:
    TProbabilityBars(const QString& objectName, const QString& variable, QStringList names);
    // Lays the names out once for the widget's font: they never change, and
    // the layout and each paint then only read them. The forecast's own, in
    // bold, is laid out when first painted.
    void PrepareNames() const;
    // The probabilities by code (slot 0 unused), `best` the forecast's.
    template <std::size_t N> void SetProbabilities(const std::array<double, N>& probabilities, std::int32_t best) {
        SetShares(std::vector<double>(probabilities.begin() + 1, probabilities.end()), best);
    }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void SetShares(std::vector<double> shares, std::int32_t best);
    int Line() const { return fontMetrics().height() + 8; }
    int NameWidth() const {
        PrepareNames();
        return PreparedWidth;
    }

    QStringList Names;
    mutable std::vector<QStaticText> NameTexts; // in the regular weight
    mutable std::vector<QStaticText> BoldTexts; // in bold, those painted so far (the others empty)
    mutable int PreparedWidth = 0;
    mutable QFont PreparedFont;
    QStringList Percents;
    std::vector<double> Shares;
    std::int32_t Best = 0;
};
