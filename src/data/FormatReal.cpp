#include "data/FormatReal.h"
#include <stdexcept>

// Placeholder until the real implementation lands.
std::string FormatReal(double, std::string_view) {
    throw std::logic_error("FormatReal: not implemented");
}
