#include "ui/TemperatureChart.h"
#include <stdexcept>

// Placeholder until the real implementation lands.
void DrawTemperatureChart(const TProgramState&, TCanvas&) {
    throw std::logic_error("not implemented");
}
