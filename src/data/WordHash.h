#pragma once

#include <cstdint>
#include <cstring>

// A 64-bit hash over whole words, one multiply a value: the same on every
// run and machine of the same byte order, unlike std::hash, and quick
// enough that a forecast read from the cache costs little more than the
// analogues. Two of different seeds make a collision between two states of
// the same archive out of reach; it guards against change, not an attacker
// (what it keys is read back checked).
class TWordHash {
public:
    explicit TWordHash(std::uint64_t seed) : Hash(seed) {}
    void Add(std::uint64_t word) {
        Hash ^= word;
        Hash = ((Hash << 27) | (Hash >> 37)) * 0x9e3779b97f4a7c15ull;
    }
    void Add(std::int32_t value) { Add(static_cast<std::uint64_t>(static_cast<std::uint32_t>(value))); }
    void Add(double value) {
        std::uint64_t word = 0;
        std::memcpy(&word, &value, sizeof word);
        Add(word);
    }
    std::uint64_t Value() const { return Hash ^ (Hash >> 29); }

private:
    std::uint64_t Hash;
};
