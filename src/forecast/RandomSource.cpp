#include "forecast/RandomSource.h"

#include <chrono>

namespace {

// The top 53 bits of a 64-bit draw, scaled by 2^-53: every double
// k * 2^-53 for k in 0 .. 2^53 - 1 is equally likely, and 1.0 itself can
// never come out (std::generate_canonical can round up to it).
double UniformFromBits(std::uint64_t bits) {
    return static_cast<double>(bits >> 11) * 0x1p-53;
}

} // namespace

void TClockRandomSource::Reseed() {
    const auto ticks = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    Engine.seed(static_cast<std::uint64_t>(ticks));
}

double TClockRandomSource::NextUniform() {
    return UniformFromBits(Engine());
}

void TSeededRandomSource::Reseed() {
    Engine.seed(Seed);
}

double TSeededRandomSource::NextUniform() {
    return UniformFromBits(Engine());
}
