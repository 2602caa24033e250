// The bilan of the real Lelystad months of 2025, where the shared data are
// present: every month counts, and every score of every row is a finite
// number or honestly empty.

#include <cmath>
#include <filesystem>

#include <gtest/gtest.h>

#include "bilan/Verification.h"
#include "data/MonthArchive.h"

namespace {

const std::filesystem::path kLelystad = std::filesystem::path(PREVISIONS_SHARED_DATA) / "knmi-lelystad-2025";

TEST(BilanSamplesTest, TheRealMonthsGiveFiniteScoresInEveryRow) {
    if (!HoldsMonthFiles(kLelystad))
        GTEST_SKIP() << "no real month files in " << kLelystad.string();
    const TMonthArchive archive = LoadMonthArchive({kLelystad});
    EXPECT_TRUE(archive.Failures.empty());
    ASSERT_EQ(archive.Months.size(), 12u);

    std::vector<TVerificationMonth> months;
    std::int64_t expected = 0;
    for (std::size_t i = 0; i < archive.Months.size(); ++i) {
        const TArchiveMonth& month = archive.Months[i];
        months.push_back({&month.Table, month.RecordCount, month.Month, archive.YearOf(month).Year, i});
        expected += month.RecordCount - 1;
    }
    const TScoreTable scores = Verify(months, StandardMethods(), {1, true});
    EXPECT_TRUE(scores.LeftOut.empty());
    ASSERT_EQ(scores.Groups.size(), 13u);
    EXPECT_EQ(scores.Groups[0].Forecasts, expected);
    for (const TScoreGroup& group : scores.Groups)
        EXPECT_GT(group.Forecasts, 0) << "month " << group.Month;

    for (const TScoreRow& row : scores.Rows) {
        SCOPED_TRACE(std::to_string(row.Month) + " " + std::string(VariableName(row.Variable)) + " " +
                     scores.MethodNames[row.Method] + " " + row.Score);
        // Over the whole year every score is defined; a single month may
        // leave a Heidke or a skill empty (a reference never wrong).
        if (row.Month == 0) {
            ASSERT_TRUE(row.Value.has_value());
        }
        if (row.Value) {
            EXPECT_TRUE(std::isfinite(*row.Value));
        }
        if (row.Low) {
            ASSERT_TRUE(row.High.has_value());
            EXPECT_TRUE(std::isfinite(*row.Low));
            EXPECT_TRUE(std::isfinite(*row.High));
            EXPECT_LE(*row.Low, *row.High);
        }
        if (row.Month == 0 && row.Score != "n") {
            EXPECT_TRUE(row.Low.has_value());
        }
    }
}

} // namespace
