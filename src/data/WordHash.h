#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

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

// Two hashes of the same text, of different seeds.
class TTextHash {
public:
    void Add(std::string_view text) {
        // The length first, so that two texts never run into one another.
        for (TWordHash* hash : {&First, &Second})
            hash->Add(static_cast<std::uint64_t>(text.size()));
        while (!text.empty()) {
            std::uint64_t word = 0;
            const std::size_t count = std::min<std::size_t>(8, text.size());
            for (std::size_t i = 0; i < count; ++i)
                word |= static_cast<std::uint64_t>(static_cast<unsigned char>(text[i])) << (8 * i);
            First.Add(word);
            Second.Add(word);
            text.remove_prefix(count);
        }
    }
    // A number as it is (an identity, a size, a time).
    void AddWord(std::uint64_t word) {
        First.Add(word);
        Second.Add(word);
    }
    std::string Hex() const {
        char text[40];
        std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(First.Value()),
                      static_cast<unsigned long long>(Second.Value()));
        return text;
    }

private:
    TWordHash First{0x6a09e667f3bcc908ull};
    TWordHash Second{0xbb67ae8584caa73bull};
};
