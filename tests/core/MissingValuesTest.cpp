#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "forecast/AnalogueArchive.h"
#include "forecast/Analogues.h"
#include "forecast/Statistical.h"
#include "support/TempDir.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A day with every value given.
TArchiveDay Full(const TCalendarDate& date, std::int32_t direction, double tempMin) {
    TArchiveDay day;
    day.Date = date;
    day.DirCode = direction;
    day.SpeedCode = 2;
    day.SkyCode = 3;
    day.TempMin = tempMin;
    day.TempMax = tempMin + 6.0;
    day.Rain = 1.0;
    day.Aux1 = 15;
    day.Aux2 = 80;
    day.Aux3 = 6;
    day.Aux4 = tempMin + 3.0;
    day.Pressure = 1010.0;
    return day;
}

double Distance(const TArchiveDay& a, const TArchiveDay& b, const TAnalogueSettings& settings) {
    TArchiveDay later = b;
    later.Date = {a.Date.Year + 1, a.Date.Month, a.Date.Day};
    const TDayArchive archive({a, later});
    return EveningDistance(archive, 0, 1, settings);
}

} // namespace

TEST(MissingValuesTest, AnArchiveTakesADayWhoseOptionalValuesAreMissing) {
    TArchiveDay calm = Full({2024, 3, 1}, 0, 4.0);
    calm.Aux1 = -1;
    calm.Aux2 = -1;
    calm.Aux3 = -1;
    calm.Aux4 = kNaN;
    calm.Pressure = kNaN;
    EXPECT_NO_THROW(TDayArchive({calm}));
    TArchiveDay wrong = calm;
    wrong.DirCode = 9;
    EXPECT_THROW(TDayArchive({wrong}), std::invalid_argument);
    wrong = calm;
    wrong.Aux4 = std::numeric_limits<double>::infinity();
    EXPECT_THROW(TDayArchive({wrong}), std::invalid_argument);
    wrong = calm;
    wrong.SkyCode = 0;
    EXPECT_THROW(TDayArchive({wrong}), std::invalid_argument);
}

TEST(MissingValuesTest, AMonthFileWithAWindOrCloudCoverOfMinusOneGivesADayWithoutIt) {
    TTempDir folder;
    std::filesystem::create_directories(folder.Path() / "2024");
    std::ofstream(folder.Path() / "2024" / "mars.dbf", std::ios::binary)
        << "1 -1 80 -1 5.0 8.0 2.0 so fa pn 0.0 0.0\n2 12 -1 4 5.5 9.0 2.5 oo mo co 0.0 1.0\n";
    const TAnalogueArchive archive = AnalogueArchiveOf(LoadMonthArchive({folder.Path()}));
    EXPECT_TRUE(archive.Skipped.empty());
    ASSERT_EQ(archive.Days.Size(), 2);
    EXPECT_FALSE(HasCloudCover(archive.Days[0]));
    EXPECT_FALSE(HasMeanWind(archive.Days[0]));
    EXPECT_TRUE(HasCloudCover(archive.Days[1]));
    EXPECT_FALSE(HasHumidity(archive.Days[1]));
}

// Each missing value against the same pair with the value given alike on
// both days, so that its own term is 0 there.
TEST(MissingValuesTest, TheAnaloguesLeaveAMissingTermOutAndScaleTheRest) {
    const TAnalogueSettings settings = [] {
        TAnalogueSettings s;
        s.PreviousDayShare = 0.0;
        return s;
    }();
    const TArchiveDay a = Full({2020, 3, 1}, 3, 4.0);
    TArchiveDay b = Full({2020, 3, 1}, 3, 6.5);
    b.SpeedCode = 4;
    b.SkyCode = 1;
    b.Rain = 3.0;
    const double alike = Distance(a, b, settings);
    // The weights of every term, the pressure's among them (both days have it).
    const double all = settings.DirectionWeight + settings.WindWeight + settings.SkyWeight +
                       settings.TemperatureWeight + settings.RainWeight + settings.PressureWeight;

    TArchiveDay calm = a;
    calm.DirCode = 0;
    // The direction's term was 0: the sum is scaled, not lessened.
    EXPECT_DOUBLE_EQ(Distance(calm, b, settings), alike * all / (all - settings.DirectionWeight));
    TArchiveDay noWind = a;
    noWind.Aux1 = -1;
    EXPECT_DOUBLE_EQ(Distance(noWind, b, settings), alike + settings.WindWeight * 2.0);
    TArchiveDay noCloud = b;
    noCloud.Aux3 = -1;
    EXPECT_DOUBLE_EQ(Distance(a, noCloud, settings), alike + settings.SkyWeight * 2.0);
    TArchiveDay noMean = b;
    noMean.Aux4 = kNaN;
    // The minimum and the maximum, 2.5 degrees apart each, count for the
    // three temperatures; the mean was 2.5 apart too.
    EXPECT_DOUBLE_EQ(Distance(a, noMean, settings), alike);
    noMean.Aux4 = a.Aux4;
    EXPECT_DOUBLE_EQ(Distance(a, noMean, settings), alike - settings.TemperatureWeight * 2.5 / 3.0);
    TArchiveDay nothing = calm;
    nothing.Aux2 = -1;
    EXPECT_DOUBLE_EQ(Distance(nothing, b, settings),
                     alike * (all + settings.HumidityWeight) / (all - settings.DirectionWeight));
}

TEST(MissingValuesTest, ACalmEveningHasNoDirectionOfItsOwnInTheForecast) {
    // Five years of 1 and 2 March, each first followed by west (2); the
    // evening calm, on the record's last day.
    std::vector<TArchiveDay> days;
    for (std::int32_t year = 2019; year <= 2023; ++year) {
        days.push_back(Full({year, 3, 1}, 1, 4.0));
        days.push_back(Full({year, 3, 2}, 2, 5.0));
    }
    TArchiveDay evening = Full({2024, 3, 1}, 0, 4.0);
    days.push_back(evening);
    const TDayArchive archive(days);
    const TAnalogueForecast forecast = ForecastByAnalogues(archive, archive.Size() - 1);
    ASSERT_FALSE(forecast.Analogues.empty());
    EXPECT_DOUBLE_EQ(std::accumulate(forecast.Direction.begin(), forecast.Direction.end(), 0.0), 1.0);
    EXPECT_GT(forecast.Direction[2], 0.5);
    EXPECT_EQ(forecast.Direction[0], 0.0);

    // Without analogues every direction is as likely; nor does a calm day
    // that follows a candidate count for any direction.
    const TAnalogueForecast alone = PersistenceForecast(TDayArchive({evening}), 0);
    for (std::size_t code = 1; code <= 8; ++code)
        EXPECT_DOUBLE_EQ(alone.Direction[code], 0.125);
    EXPECT_EQ(alone.DirectionCode, 1);
    std::vector<TArchiveDay> calmAfter(days.begin(), days.end() - 1);
    calmAfter.push_back(Full({2024, 2, 28}, 4, 3.0));
    calmAfter.push_back(Full({2024, 2, 29}, 5, 3.0));
    calmAfter.push_back(evening);
    calmAfter.push_back(Full({2024, 3, 2}, 1, 6.0));
    const TDayArchive later(calmAfter);
    const TAnalogueForecast next = ForecastByAnalogues(later, later.Size() - 1);
    ASSERT_TRUE(std::any_of(next.Analogues.begin(), next.Analogues.end(),
                            [&](const TAnalogue& analogue) { return !HasDirection(later[analogue.Index + 1]); }));
    EXPECT_DOUBLE_EQ(std::accumulate(next.Direction.begin(), next.Direction.end(), 0.0), 1.0);
    EXPECT_EQ(next.Direction[0], 0.0);
}

TEST(MissingValuesTest, TheLearnedMethodReadsEveryMissingValueAsMissing) {
    TArchiveDay day = Full({2024, 3, 1}, 0, 4.0);
    day.Aux1 = -1;
    day.Aux2 = -1;
    day.Aux3 = -1;
    day.Aux4 = kNaN;
    day.Pressure = kNaN;
    const std::vector<float> features = EveningFeatures(TDayArchive({day}), 0);
    ASSERT_EQ(features.size(), kStatisticalFeatures);
    std::vector<std::size_t> missing;
    for (std::size_t f = 0; f < features.size(); ++f)
        if (std::isnan(features[f]))
            missing.push_back(f);
    // The direction's eight indicators and its angle, the mean temperature,
    // the wind, the humidity, the cloud cover; the day before's (the evening
    // itself here) angle, wind and cloud cover; the mean temperature's
    // change; the pressure and its changes.
    const std::vector<std::size_t> expected{4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 18,
                                            20, 21, 22, 23, 24, 25, 26, 30, 33, 34, 35};
    EXPECT_EQ(missing, expected);
    // Given, they are numbers again.
    const std::vector<float> full = EveningFeatures(TDayArchive({Full({2024, 3, 1}, 3, 4.0)}), 0);
    EXPECT_TRUE(std::none_of(full.begin(), full.end(), [](float value) { return std::isnan(value); }));
}
