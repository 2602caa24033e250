#include "forecast/RandomSource.h"
#include <stdexcept>

// Placeholder until the real implementation lands.
void TClockRandomSource::Reseed() {
    throw std::logic_error("not implemented");
}
double TClockRandomSource::NextUniform() {
    throw std::logic_error("not implemented");
}
void TSeededRandomSource::Reseed() {
    throw std::logic_error("not implemented");
}
double TSeededRandomSource::NextUniform() {
    throw std::logic_error("not implemented");
}
