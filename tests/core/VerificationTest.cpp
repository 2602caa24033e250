/*
 * Checks the scoring of forecasts: months of records go in, the forecast made on each evening is
 * compared with the next day's record, and scores come out by month group, variable and method.
 * MonthOf wraps a table for Verify, and ValueOf reads one score back. The tests go from a month
 * scored by hand, through the speed distribution and the score formulas on ready-made counts, to
 * resampled intervals, overflow and months loaded from disk.
 */
#include "bilan/Verification.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/MonthArchive.h"
#include "support/MonthFixture.h"
#include "support/TempDir.h"

namespace {

// Positions in the list that StandardMethods() returns. They also index MethodNames and
// DirectionTables, so they must follow that list if its order changes.
constexpr std::size_t kProgram = 0;
constexpr std::size_t kPersistence = 1;
constexpr std::size_t kClimatology = 2;

// The month keeps the address of the table, not a copy, so the table must outlive it and a
// temporary must not be passed. The source is the number by which Verify names a month it leaves
// out.
TVerificationMonth MonthOf(const TMonthTable& table, std::int32_t records, std::int32_t month = 3,
                           std::size_t source = 0) {
    TVerificationMonth verified;
    verified.Table = &table;
    verified.RecordCount = records;
    verified.Month = month;
    verified.Source = source;
    return verified;
}

// Month 0 selects the group of all months together. A missing row and a row without a value are
// reported apart; both return NaN, which no near or equal check accepts. ADD_FAILURE is used
// because the ASSERT macros need a function returning void.
double ValueOf(const TScoreTable& table, TVariable variable, std::size_t method, const std::string& score,
               std::int32_t month = 0) {
    const TScoreRow* row = table.Find(month, variable, method, score);
    if (row == nullptr) {
        ADD_FAILURE() << "no row " << VariableName(variable) << " " << method << " " << score;
        return std::nan("");
    }
    if (!row->Value) {
        ADD_FAILURE() << "no value for " << VariableName(variable) << " " << method << " " << score;
        return std::nan("");
    }
    return *row->Value;
}

// Day 1: north, light, sunny, 2..10; day 2: north-east, moderate, few
// clouds, 4..12; day 3: north, fairly strong, overcast, 6..16.
TMonthTable ThreeDays() {
    TMonthTable table;
    for (std::int32_t slot = 1; slot <= kSlotCount; ++slot)
        table.Day[slot] = slot;
    SetRecord(table, 1, {4, 1, 1, 2.0, 10.0, 0.0});
    SetRecord(table, 2, {5, 2, 2, 4.0, 12.0, 0.0});
    SetRecord(table, 3, {4, 3, 3, 6.0, 16.0, 0.0});
    return table;
}

// Worked by hand. Evening of day 1: every method says north, light, sunny,
// 2..10. Evening of day 2: the program matches day 2 alone (north-east) and
// its sky (few clouds); its speed candidates are days 1 and 2, light or
// moderate, half and half; its temperatures are day 2's. Persistence says
// day 2. Climatology ties to the lowest codes (north, sunny, light) and the
// means 3..11. The observed days 2 and 3 are all missed but climatology's
// north on day 3.
TEST(VerificationTest, AMonthOfThreeRecordsScoredByHand) {
    const TMonthTable table = ThreeDays();
    const TMethodList methods = StandardMethods();
    const TScoreTable scores = Verify({MonthOf(table, 3)}, methods, {});

    // Three records give two forecasts, since day 3 has no next day to be checked against.
    ASSERT_EQ(scores.Groups.size(), 1u);
    EXPECT_EQ(scores.Groups[0].Forecasts, 2);
    EXPECT_TRUE(scores.LeftOut.empty());

    struct TCase {
        TVariable Variable;
        std::size_t Method;
        const char* Score;
        double Expected;
    };
    // The hss is (pc - chance) / (1 - chance), where chance sums forecast share times observed
    // share over the categories. Sky: forecasts 1, 2 and observations 2, 3 meet in category 2
    // alone, so chance is 0.5 * 0.5 = 0.25 and the score -0.25 / 0.75. Speed: one light forecast
    // and one split in half give shares 0.75 and 0.25, so chance is 0.25 * 0.5 = 0.125.
    // Climatology misses the minimum by -2 and -3, hence rmse sqrt(6.5) and mae 2.5; the program's
    // mae of 2 then gives a skill of 1 - 2 / 2.5.
    const TCase cases[] = {
        {TVariable::Direction, kProgram, "n", 2.0},
        {TVariable::Direction, kProgram, "pc", 0.0},
        {TVariable::Direction, kProgram, "hss", -1.0},
        {TVariable::Direction, kProgram, "sector_distance", 1.0},
        {TVariable::Direction, kProgram, "within_one_sector", 1.0},
        {TVariable::Direction, kProgram, "skill_persistence", 0.0},
        {TVariable::Direction, kProgram, "skill_climatology", -1.0},
        {TVariable::Direction, kPersistence, "hss", -1.0},
        {TVariable::Direction, kClimatology, "pc", 0.5},
        {TVariable::Direction, kClimatology, "hss", 0.0},
        {TVariable::Direction, kClimatology, "sector_distance", 0.5},
        {TVariable::Sky, kProgram, "pc", 0.0},
        {TVariable::Sky, kProgram, "hss", -1.0 / 3.0},
        {TVariable::Sky, kClimatology, "hss", 0.0},
        {TVariable::Speed, kProgram, "pc", 0.0},
        {TVariable::Speed, kProgram, "hss", -0.125 / 0.875},
        {TVariable::Speed, kPersistence, "hss", -1.0 / 3.0},
        {TVariable::Speed, kProgram, "skill_climatology", 0.0},
        {TVariable::TempMin, kProgram, "mae", 2.0},
        {TVariable::TempMin, kProgram, "rmse", 2.0},
        {TVariable::TempMin, kProgram, "bias", -2.0},
        {TVariable::TempMin, kClimatology, "rmse", std::sqrt(6.5)},
        {TVariable::TempMin, kProgram, "skill_persistence", 0.0},
        {TVariable::TempMin, kProgram, "skill_climatology", 1.0 - 2.0 / 2.5},
        {TVariable::TempMax, kProgram, "mae", 3.0},
        {TVariable::TempMax, kProgram, "rmse", std::sqrt(10.0)},
        {TVariable::TempMax, kClimatology, "bias", -3.5},
        {TVariable::TempMax, kProgram, "skill_climatology", 1.0 - 3.0 / 3.5},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(VariableName(c.Variable)) + " " + scores.MethodNames[c.Method] + " " + c.Score);
        EXPECT_NEAR(ValueOf(scores, c.Variable, c.Method, c.Score), c.Expected, 1e-12);
    }
    // References get no skill of their own.
    EXPECT_EQ(scores.Find(0, TVariable::Sky, kPersistence, "skill_climatology"), nullptr);
    // Every resample of a single month is that month: the interval is the value.
    const TScoreRow* hss = scores.Find(0, TVariable::Speed, kProgram, "hss");
    // The assertion stops the test before an empty optional or a null row is dereferenced below.
    ASSERT_TRUE(hss && hss->Low && hss->High);
    EXPECT_EQ(*hss->Low, *hss->Value);
    EXPECT_EQ(*hss->High, *hss->Value);
    EXPECT_FALSE(scores.Find(0, TVariable::Speed, kProgram, "n")->Low);
}

TEST(VerificationTest, TheSpeedIsScoredByTheDrawsDistribution) {
    TMonthTable table;
    SetRecord(table, 1, {4, 1, 1});
    SetRecord(table, 31, {5, 2, 1});
    // Directions within one sector count, so direction 4 draws on both day 1 (4) and slot 31 (5).
    // Their weights 1 and 1/2 total 3/2, which gives 2/3 and 1/3.
    const TCodeProbabilities split = SpeedDrawProbabilities(table, 4);
    EXPECT_DOUBLE_EQ(split[1], 2.0 / 3.0); // slot 31 weighs half as much as slot 1
    EXPECT_DOUBLE_EQ(split[2], 1.0 / 3.0);
    EXPECT_EQ(split[0], 0.0);

    // Index 0 carries the chance that no speed can be drawn. Without a candidate day it takes the
    // whole probability, so the entries still sum to 1.
    const TCodeProbabilities none = SpeedDrawProbabilities(table, 8); // no day within one sector of south
    EXPECT_EQ(none[0], 1.0);
    EXPECT_EQ(none[1] + none[2] + none[3] + none[4], 0.0);
}

// Published tables, forecast x observed: Finley's tornado forecasts of 1884
// (HSS 0.355) and a three-category table from Wilks' textbook (HSS 0.805).
TEST(VerificationTest, HeidkeOfPublishedTables) {
    struct TCase {
        const char* Name;
        std::vector<std::vector<std::int32_t>> Counts;
        double Hss;
        double Pc;
    };
    // For the first table the forecast totals are 100 and 2703 and the observed totals 51 and
    // 2752. Chance is (100 * 51 + 2703 * 2752) / (2803 * 2803), about 0.9474, and pc about 0.9661,
    // so the score is 0.0187 / 0.0526, about 0.355.
    const TCase cases[] = {
        {"Finley", {{28, 72}, {23, 2680}}, 0.355, 2708.0 / 2803.0},
        {"Wilks 3x3", {{50, 91, 71}, {47, 2364, 170}, {54, 205, 3288}}, 0.805, 5702.0 / 6340.0},
    };
    // The sums are filled in directly and given to ComputeScores, which tests the formulas without
    // Verify. Layout and keys come from the same method list, so that both speak of the same
    // methods.
    const TMethodList methods = StandardMethods();
    const TSumLayout layout(methods);
    const std::vector<TScoreKey> keys = ScoreKeys(methods);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The persistence's sky counts are whole numbers: categories 1..3.
        std::vector<std::int32_t> integers(layout.IntegerCount(), 0);
        std::vector<double> reals(layout.RealCount(), 0.0);
        for (std::size_t f = 0; f < c.Counts.size(); ++f)
            for (std::size_t o = 0; o < c.Counts.size(); ++o) {
                // A cell goes into the total, its observed and forecast margins and, on the
                // diagonal, the hits: what pc and hss are made of. The codes start at 1 while f
                // and o start at 0, hence the + 1 below.
                const std::int32_t count = c.Counts[f][o];
                const auto forecast = static_cast<std::int32_t>(f + 1);
                const auto observed = static_cast<std::int32_t>(o + 1);
                integers[TSumLayout::Forecasts()] += count;
                integers[layout.Observed(TVariable::Sky, observed)] += count;
                integers[layout.Forecast(TVariable::Sky, kPersistence, forecast).Offset] += count;
                if (f == o)
                    integers[layout.Hits(TVariable::Sky, kPersistence).Offset] += count;
            }
        std::vector<double> values;
        ComputeScores(keys, layout, integers.data(), reals.data(), values);
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (keys[i].Variable != TVariable::Sky || keys[i].Method != kPersistence)
                continue;
            if (keys[i].Name == "hss") {
                // The expected scores have three decimals, so half a unit of the third is allowed.
                EXPECT_NEAR(values[i], c.Hss, 5e-4);
            }
            if (keys[i].Name == "pc") {
                EXPECT_DOUBLE_EQ(values[i], c.Pc);
            }
        }
    }
}

// All forecasts and observations fall into one category, so chance is 1 and the score would be 0 /
// 0. The row still exists, but its value and interval stay empty.
TEST(VerificationTest, HeidkeIsEmptyWhenChanceAloneHitsEverything) {
    TMonthTable table;
    FillRecords(table, 5, {4, 1, 1, 3.0, 9.0, 0.0}); // every day alike
    const TScoreTable scores = Verify({MonthOf(table, 5)}, StandardMethods(), {});
    const TScoreRow* hss = scores.Find(0, TVariable::Direction, kProgram, "hss");
    ASSERT_NE(hss, nullptr);
    EXPECT_FALSE(hss->Value);
    EXPECT_FALSE(hss->Low);
    EXPECT_EQ(ValueOf(scores, TVariable::Direction, kProgram, "pc"), 1.0);
    // A reference that is never wrong leaves no room to measure skill.
    EXPECT_FALSE(scores.Find(0, TVariable::Direction, kProgram, "skill_persistence")->Value);
    EXPECT_FALSE(scores.Find(0, TVariable::TempMin, kProgram, "skill_persistence")->Value);
}

// Months whose days vary, so that resamples differ.
std::vector<TMonthTable> VariedMonths(std::size_t count) {
    std::vector<TMonthTable> months(count);
    // The fixed start makes the months the same on every run. The generator relies on unsigned
    // wraparound, and next takes the high bits because the low ones of such a generator repeat
    // with short periods.
    std::uint32_t state = 12345;
    const auto next = [&](std::uint32_t modulo) {
        state = state * 1103515245u + 12345u;
        return static_cast<std::int32_t>((state >> 16) % modulo);
    };
    for (TMonthTable& table : months)
        for (std::int32_t day = 1; day <= 30; ++day) {
            const double low = next(10);
            // A braced list is evaluated left to right, so the draws come in a fixed order. Adding
            // 0 to 9 to low keeps the maximum at or above the minimum.
            SetRecord(table, day, {1 + next(8), 1 + next(4), 1 + next(4), low, low + next(10), 0.0});
        }
    return months;
}

TEST(VerificationTest, TheBootstrapGivesTheSameIntervalsForTheSameSeed) {
    const std::vector<TMonthTable> tables = VariedMonths(6);
    std::vector<TVerificationMonth> months;
    // The tables alternate between months 1 and 2, three each, which leaves months 3 to 12 without
    // data.
    for (std::size_t i = 0; i < tables.size(); ++i)
        months.push_back(MonthOf(tables[i], 30, static_cast<std::int32_t>(1 + i % 2), i));
    const TMethodList methods = StandardMethods();

    // The options are the seed and whether calendar months get groups of their own. With them
    // there are 13 groups: all months together, then 1 to 12.
    const TScoreTable first = Verify(months, methods, {7, true});
    const TScoreTable again = Verify(months, methods, {7, true});
    const TScoreTable other = Verify(months, methods, {8, true});
    ASSERT_EQ(first.Rows.size(), again.Rows.size());
    ASSERT_EQ(first.Groups.size(), 13u);
    bool anyDiffers = false;
    for (std::size_t i = 0; i < first.Rows.size(); ++i) {
        EXPECT_EQ(first.Rows[i].Value, again.Rows[i].Value);
        EXPECT_EQ(first.Rows[i].Low, again.Rows[i].Low);
        EXPECT_EQ(first.Rows[i].High, again.Rows[i].High);
        EXPECT_EQ(first.Rows[i].Value, other.Rows[i].Value); // the seed moves the intervals only
        anyDiffers = anyDiffers || first.Rows[i].Low != other.Rows[i].Low;
        if (first.Rows[i].Value && first.Rows[i].Low) {
            EXPECT_LE(*first.Rows[i].Low, *first.Rows[i].High);
        }
    }
    EXPECT_TRUE(anyDiffers);

    // The months of all years together come first; a calendar month without
    // a month file has no forecast and no scores.
    EXPECT_EQ(first.Groups[0].Forecasts, 6 * 29);
    EXPECT_EQ(first.Groups[1].Forecasts, 3 * 29);
    EXPECT_EQ(first.Groups[3].Forecasts, 0);
    EXPECT_FALSE(first.Find(3, TVariable::Sky, kProgram, "pc")->Value);

    // The bilan of all months is the same with or without the months' own.
    const TScoreTable alone = Verify(months, methods, {7, false});
    // The rows of alone line up with the first rows of the longer table, because the group of all
    // months comes first there.
    for (std::size_t i = 0; i < alone.Rows.size(); ++i)
        EXPECT_EQ(alone.Rows[i].High, first.Rows[i].High);
}

TEST(VerificationTest, IndexDrawsStayInRangeAndReachEveryIndex) {
    TIndexDraw engine(1);
    std::vector<int> seen(7, 0);
    // Each index is expected about 1000 times in 7000 draws with a standard deviation near 29, so
    // the lower bound of 800 leaves wide room.
    for (int i = 0; i < 7000; ++i) {
        const std::uint32_t index = engine.Next(7);
        // An index of 7 or more would write past the end of seen, so the test has to stop here.
        ASSERT_LT(index, 7u);
        ++seen[index];
    }
    for (const int count : seen)
        EXPECT_GT(count, 800);
    EXPECT_EQ(engine.Next(1), 0u);
}

TEST(VerificationTest, AMonthWhoseSumsOverflowIsLeftOutAndNamed) {
    TMonthTable good = ThreeDays();
    TMonthTable absurd = ThreeDays();
    absurd.TempMax[2] = 1e200; // its square leaves the double range
    // The whole month is dropped, not just the bad day, so the 2 forecasts counted are those of
    // good. Had its partial sums stayed in the totals, an infinity could have reached the scores,
    // which the last loop checks for.
    const TScoreTable scores = Verify({MonthOf(good, 3, 3, 0), MonthOf(absurd, 3, 4, 1)}, StandardMethods(), {});
    ASSERT_EQ(scores.LeftOut.size(), 1u);
    EXPECT_EQ(scores.LeftOut[0].Source, 1u);
    EXPECT_EQ(scores.LeftOut[0].Error, "Débordement de virgule flottante.");
    EXPECT_EQ(scores.Groups[0].Forecasts, 2);
    for (const TScoreRow& row : scores.Rows)
        if (row.Value) {
            EXPECT_TRUE(std::isfinite(*row.Value));
        }
}

// Binary mode keeps the line ends as given. The stream is a temporary, so the file is closed when
// the statement ends and can be loaded at once.
void WriteFile(const std::filesystem::path& file, std::string_view text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// The months point into archive.Months, so the archive must outlive them. Their source is the
// position in that list.
std::vector<TVerificationMonth> ArchiveMonths(const TMonthArchive& archive) {
    std::vector<TVerificationMonth> months;
    for (std::size_t i = 0; i < archive.Months.size(); ++i)
        months.push_back(MonthOf(archive.Months[i].Table, archive.Months[i].RecordCount, archive.Months[i].Month, i));
    return months;
}

TEST(VerificationTest, AFolderOfYearsTotalsItsYears) {
    TTempDir dir;
    WriteFile(dir.Path() / "2023" / "mars.dbf", "1 0 0 0 0 10 2 nn fa so 0 0\n2 0 0 0 0 12 4 ne mo pn 0 0\n"
                                                "3 0 0 0 0 16 6 nn af co 0 0\n4 0 0 0 0 11 3 ee fa so 0 0\n");
    WriteFile(dir.Path() / "2023" / "avril.dbf", "1 0 0 0 0 10 2 so fa so 0 0\n2 0 0 0 0 12 4 oo tf tc 0 0\n");
    WriteFile(dir.Path() / "2024" / "mars.dbf", "1 0 0 0 0 8 1 ss fa co 0 0\n2 0 0 0 0 9 2 ss mo co 0 0\n"
                                                "3 0 0 0 0 7 0 se fa pn 0 0\n");
    const TMethodList methods = StandardMethods();
    const TMonthArchive all = LoadMonthArchive({dir.Path()});
    const TMonthArchive first = LoadMonthArchive({dir.Path() / "2023"});
    const TMonthArchive second = LoadMonthArchive({dir.Path() / "2024"});
    const TScoreTable total = Verify(ArchiveMonths(all), methods, {});
    const TScoreTable a = Verify(ArchiveMonths(first), methods, {});
    const TScoreTable b = Verify(ArchiveMonths(second), methods, {});

    // No forecast runs from one month file into the next, so each file gives one forecast fewer
    // than its records: 4, 2 and 3 records give 3, 1 and 2.
    EXPECT_EQ(total.Groups[0].Forecasts, 3 + 1 + 2);
    EXPECT_EQ(total.Groups[0].Forecasts, a.Groups[0].Forecasts + b.Groups[0].Forecasts);
    for (std::size_t method = 0; method < methods.size(); ++method)
        for (std::size_t cell = 0; cell < total.DirectionTables[method].size(); ++cell)
            EXPECT_EQ(total.DirectionTables[method][cell],
                      a.DirectionTables[method][cell] + b.DirectionTables[method][cell]);
    // Shares of hits add up weighted by the forecasts of each part.
    const double pc = ValueOf(total, TVariable::Sky, kPersistence, "pc");
    // The first folder has 4 forecasts and the second 2. Multiplying each share by its count gives
    // back the hits, and EXPECT_DOUBLE_EQ absorbs the rounding of the divisions.
    EXPECT_DOUBLE_EQ(pc * 6, ValueOf(a, TVariable::Sky, kPersistence, "pc") * 4 +
                                 ValueOf(b, TVariable::Sky, kPersistence, "pc") * 2);
    // The mae adds up in the same way because it is a plain average; an rmse would have to be
    // squared first.
    const double mae = ValueOf(total, TVariable::TempMax, kProgram, "mae");
    EXPECT_DOUBLE_EQ(mae * 6, ValueOf(a, TVariable::TempMax, kProgram, "mae") * 4 +
                                  ValueOf(b, TVariable::TempMax, kProgram, "mae") * 2);
}

} // namespace
