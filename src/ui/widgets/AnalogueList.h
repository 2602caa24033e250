#pragma once

#include <cstddef>
#include <vector>

#include <QStaticText>
#include <QStringList>
#include <QWidget>

// The five evenings nearest to the one forecast from, each with what
// followed it, in the lines previsions-cli prevision writes (its accessible
// description holds them too). Painted from texts laid out once, since a
// table's cells are laid out again at every paint.
class TAnalogueList final : public QWidget {
public:
    TAnalogueList();
    void SetLines(const QStringList& lines);
    QSize sizeHint() const override;
    // Every line whole: in its scroll area, a short window scrolls them.
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int Line() const { return fontMetrics().height() + 2; }

    std::vector<QStaticText> Lines;
    int Widest = 0;
};
