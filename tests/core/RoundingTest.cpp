/*
 * Checks rounding to a 64-bit integer: ties go to the even neighbour, and a value with no 64-bit
 * result raises TFloatError with a French message.
 */
#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "data/Errors.h"
#include "data/Rounding.h"

namespace {

TEST(RoundingTest, RoundsHalvesToEven) {
    struct TCase {
        double Value;
        std::int64_t Expected;
    };
    // 4503599627370497 is 2^52 + 1, where doubles lie 1 apart: adding 0.5 and truncating would
    // give 2^52 + 2.
    const TCase cases[] = {
        {7.5, 8},
        {6.5, 6},
        {-0.5, 0},
        {0.5, 0},
        {1.5, 2},
        {-1.5, -2},
        {-2.5, -2},
        {2.4999999, 2},
        {2.5000001, 3},
        {-7.2, -7},
        {0.0, 0},
        {-0.0, 0},
        {4503599627370497.0, 4503599627370497},
        // The ends of the 64-bit range.
        {-9223372036854775808.0, std::numeric_limits<std::int64_t>::min()},
        {9223372036854774784.0, 9223372036854774784},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Value);
        EXPECT_EQ(RoundHalfEven(c.Value), c.Expected);
    }
}

TEST(RoundingTest, BeyondTheSixtyFourBitRangeIsAnInvalidOperation) {
    // The first value, 2^63, is one past the largest result; the second is the next double below
    // -2^63, which itself still fits. Infinity and NaN take the same error.
    const double cases[] = {
        9223372036854775808.0, -9223372036854777856.0, 1E19, -1E308, std::numeric_limits<double>::infinity(),
        std::nan("")};
    for (const double value : cases) {
        SCOPED_TRACE(value);
        try {
            RoundHalfEven(value);
            ADD_FAILURE() << "no error";
        } catch (const TFloatError& error) {
            EXPECT_EQ(error.Kind(), TFloatError::TKind::InvalidOperation);
            EXPECT_STREQ(error.what(), "Opération en virgule flottante incorrecte");
        }
    }
}

} // namespace
