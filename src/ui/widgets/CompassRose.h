#pragma once

#include <array>

#include <QWidget>

// The eight directions' probabilities as a rose: one sector per direction,
// as long as its probability, north up. Painted into the widget each time;
// the figures themselves are in its accessible description and beside it.
class TCompassRose final : public QWidget {
public:
    TCompassRose();
    void SetProbabilities(const std::array<double, 9>& probabilities);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::array<double, 9> Probabilities{};
};
