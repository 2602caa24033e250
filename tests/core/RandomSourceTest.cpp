/*
 * Checks two random sources through their shared base class, one seeded with a number and one that
 * reads the clock. Each test calls Reseed before drawing, then looks either at how the values
 * spread or at whether a second Reseed repeats the sequence.
 */
#include <algorithm>
#include <array>
#include <cstdint>

#include <gtest/gtest.h>

#include "forecast/RandomSource.h"

namespace {

// Takes the next N values in order and advances the source, so a second call continues the
// sequence unless Reseed comes between.
template <std::size_t N> std::array<double, N> Draws(TRandomSource& random) {
    std::array<double, N> values{};
    for (auto& value : values)
        value = random.NextUniform();
    return values;
}

TEST(RandomSourceTest, ValuesLieInTheHalfOpenUnitInterval) {
    TClockRandomSource clock;
    TSeededRandomSource seeded(7);
    TRandomSource* sources[] = {&clock, &seeded};
    for (TRandomSource* random : sources) {
        random->Reseed();
        double low = 1.0;
        double high = 0.0;
        double sum = 0.0;
        constexpr int kDraws = 100000;
        for (int i = 0; i < kDraws; ++i) {
            const double u = random->NextUniform();
            ASSERT_GE(u, 0.0);
            ASSERT_LT(u, 1.0);
            low = std::min(low, u);
            high = std::max(high, u);
            sum += u;
        }
        // Spread over the whole interval, not stuck in a corner of it.
        EXPECT_LT(low, 0.001);
        EXPECT_GT(high, 0.999);
        // For uniform draws the mean of 100000 has a standard deviation near 0.0009 (0.289 /
        // sqrt(100000)), so 0.01 leaves chance about eleven deviations of room.
        EXPECT_NEAR(sum / kDraws, 0.5, 0.01);
    }
}

TEST(RandomSourceTest, SeededSourceRestartsAtEveryReseed) {
    TSeededRandomSource random(42);
    random.Reseed();
    const auto first = Draws<8>(random);
    random.Reseed();
    EXPECT_EQ(Draws<8>(random), first);

    TSeededRandomSource other(43);
    other.Reseed();
    EXPECT_NE(Draws<8>(other), first);
}

TEST(RandomSourceTest, ClockSourceStartsAFreshSequenceAtEveryReseed) {
    // Two reseeds read the clock at different moments; a source that ignored
    // the clock would repeat itself.
    TClockRandomSource random;
    random.Reseed();
    const auto first = Draws<4>(random);
    random.Reseed();
    EXPECT_NE(Draws<4>(random), first);
}

} // namespace
