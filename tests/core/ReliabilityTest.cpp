/*
 * Checks how forecasts binned by probability become a reliability table and a three-part Brier
 * decomposition. The tests fill the sums directly, indexed by variable, code and bin, and compare
 * the results with values worked out by hand.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "bilan/Verification.h"

namespace {

// A bin includes its lower edge, so 0.1 belongs to bin 1; 1.0 would open an eleventh bin and joins
// bin 9 instead.
TEST(ReliabilityTest, BinsAreTenthsWithOneClosedAtTheTop) {
    EXPECT_EQ(ReliabilityBin(0.0), 0u);
    EXPECT_EQ(ReliabilityBin(0.099), 0u);
    EXPECT_EQ(ReliabilityBin(0.1), 1u);
    EXPECT_EQ(ReliabilityBin(0.95), 9u);
    EXPECT_EQ(ReliabilityBin(1.0), 9u);
}

TEST(ReliabilityTest, ATableWorkedByHand) {
    // Twenty rain forecasts: five of 0.2 (one rained), five of 0.25 (two
    // rained), ten of 0.8 (seven rained).
    TReliabilitySums sums{};
    const auto add = [&](double probability, int count, int rained) {
        // Bins hold totals, not means: 0.2 and 0.25 share bin 2, whose probability sum 1 + 1.25 =
        // 2.25 over 10 forecasts gives the mean 0.225.
        TReliabilityBin& bin = sums[3][1][ReliabilityBin(probability)];
        bin.Count += count;
        bin.Probability += probability * count;
        bin.Observed += rained;
    };
    add(0.2, 5, 1);
    add(0.25, 5, 2);
    add(0.8, 10, 7);

    const auto table = ReliabilityTable(sums, 3);
    EXPECT_DOUBLE_EQ(table[2].Count, 10.0);
    EXPECT_DOUBLE_EQ(table[2].MeanProbability, 0.225);
    EXPECT_DOUBLE_EQ(table[2].ObservedFrequency, 0.3);
    EXPECT_DOUBLE_EQ(table[8].Count, 10.0);
    EXPECT_DOUBLE_EQ(table[8].MeanProbability, 0.8);
    EXPECT_DOUBLE_EQ(table[8].ObservedFrequency, 0.7);
    EXPECT_DOUBLE_EQ(table[0].Count, 0.0);
    // An empty bin has no mean; NaN equals nothing, itself included, hence isnan rather than an
    // equality check.
    EXPECT_TRUE(std::isnan(table[0].MeanProbability));

    // Observed frequency 1/2. Reliability: (10 (0.225 - 0.3)^2 + 10 (0.8 -
    // 0.7)^2) / 20; resolution: 10 (0.3 - 0.5)^2 + 10 (0.7 - 0.5)^2) / 20.
    const TBrierDecomposition decomposition = DecomposeBrier(sums, 3);
    EXPECT_DOUBLE_EQ(decomposition.Reliability, 0.0078125);
    EXPECT_DOUBLE_EQ(decomposition.Resolution, 0.04);
    EXPECT_DOUBLE_EQ(decomposition.Uncertainty, 0.25);
}

TEST(ReliabilityTest, ACodesDecompositionSumsItsCategories) {
    // Four sky forecasts, always 1/2 for codes 1 and 2; code 1 seen three
    // times, code 2 once. Each code is its own event; the table pools them.
    TReliabilitySums sums{};
    for (const std::size_t code : {1u, 2u}) {
        TReliabilityBin& bin = sums[CodeIndex(TVariable::Sky)][code][5];
        bin.Count = 4.0;
        bin.Probability = 2.0;
        bin.Observed = code == 1 ? 3.0 : 1.0;
    }
    const TBrierDecomposition decomposition = DecomposeBrier(sums, CodeIndex(TVariable::Sky));
    // Code 1 gives (0.5 - 0.75)^2 and code 2 (0.5 - 0.25)^2, both 0.0625. Each code fills a single
    // bin, whose frequency is the code's overall frequency, so the resolution is 0.
    EXPECT_DOUBLE_EQ(decomposition.Reliability, 2 * 0.0625);
    EXPECT_DOUBLE_EQ(decomposition.Resolution, 0.0);
    EXPECT_DOUBLE_EQ(decomposition.Uncertainty, 2 * 0.1875);
    const auto table = ReliabilityTable(sums, CodeIndex(TVariable::Sky));
    EXPECT_DOUBLE_EQ(table[5].Count, 8.0);
    EXPECT_DOUBLE_EQ(table[5].MeanProbability, 0.5);
    EXPECT_DOUBLE_EQ(table[5].ObservedFrequency, 0.5);
}

} // namespace
