#include "forecast/RunForecast.h"
#include <stdexcept>

// Placeholder until the real implementation lands.
TForecastReport RunForecast(TProgramState&, TRandomSource&, std::string_view) {
    throw std::logic_error("not implemented");
}
