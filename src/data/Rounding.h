#pragma once

#include <cstdint>

// A real rounded to the nearest integer, halves to even (6.5 gives 6, 7.5
// gives 8, -0.5 gives 0). A value outside the 64-bit range, or not a number,
// raises the invalid-operation TFloatError.
std::int64_t RoundHalfEven(double value);
