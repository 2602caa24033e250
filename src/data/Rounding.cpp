#include "data/Rounding.h"

#include <cmath>

#include "data/Errors.h"

std::int64_t RoundHalfEven(double value) {
    // -2^63 is the lowest 64-bit value; every double below 2^63 rounds to at
    // most 2^63 - 1024, so the half-open range is exact. NaN fails both tests.
    constexpr double kLimit = 9223372036854775808.0; // 2^63
    if (!(value >= -kLimit && value < kLimit))
        throw TFloatError(TFloatError::TKind::InvalidOperation);
    double whole = std::floor(value);
    const double fraction = value - whole; // exact for every double
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0.0))
        whole += 1.0;
    return static_cast<std::int64_t>(whole);
}
