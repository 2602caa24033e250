#pragma once

#include <cstddef>
#include <initializer_list>
#include <stdexcept>
#include <utility>
#include <vector>

#include "forecast/RandomSource.h"

// A random source that hands out a fixed list of values, in order, across
// reseeds, and counts what it was asked for. Running out of values throws, so
// a draw that would loop for ever fails the test instead of hanging it.
class TScriptedRandomSource final : public TRandomSource {
public:
    TScriptedRandomSource() = default;
    explicit TScriptedRandomSource(std::vector<double> values) : Values(std::move(values)) {}
    TScriptedRandomSource(std::initializer_list<double> values) : Values(values) {}

    void Reseed() override { ++ReseedCount; }
    double NextUniform() override {
        if (Next == Values.size())
            throw std::logic_error("scripted random source ran out of values");
        if (ReseedCount == 0)
            ++DrawsBeforeReseed;
        return Values[Next++];
    }

    bool Exhausted() const { return Next == Values.size(); }
    std::size_t DrawCount() const { return Next; }

    int ReseedCount = 0;
    int DrawsBeforeReseed = 0;

private:
    std::vector<double> Values;
    std::size_t Next = 0;
};
