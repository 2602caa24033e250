#pragma once

#include <cstdint>
#include <random>

// Uniform reals in [0, 1) for the wind speed draw. The draw reseeds its
// source before it starts, so the clock source gives each forecast its own
// sequence and a seeded source gives the same sequence every time.
class TRandomSource {
public:
    virtual ~TRandomSource() = default;
    virtual void Reseed() = 0;
    virtual double NextUniform() = 0;
};

// The window's source: a 64-bit Mersenne Twister, reseeded from the
// high-resolution clock at every draw.
class TClockRandomSource final : public TRandomSource {
public:
    void Reseed() override;
    double NextUniform() override;

private:
    std::mt19937_64 Engine;
};

// A source that restarts from the same seed at every draw (previsions-cli --seed).
class TSeededRandomSource final : public TRandomSource {
public:
    explicit TSeededRandomSource(std::uint64_t seed) : Seed(seed), Engine(seed) {}
    void Reseed() override;
    double NextUniform() override;

private:
    std::uint64_t Seed;
    std::mt19937_64 Engine;
};
