#include "forecast/Analogues.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "support/AnalogueSettings.h"
#include "support/MadeUpDays.h"

namespace {

struct TDayRow {
    TCalendarDate Date;
    std::int32_t Dir;
    std::int32_t Speed;
    std::int32_t Sky;
    double TempMin;
    double TempMax;
    double Rain;
};

TArchiveDay Day(const TDayRow& row) {
    TArchiveDay day;
    day.Date = row.Date;
    day.DirCode = row.Dir;
    day.SpeedCode = row.Speed;
    day.SkyCode = row.Sky;
    day.TempMin = row.TempMin;
    day.TempMax = row.TempMax;
    day.Rain = row.Rain;
    return day;
}

TDayArchive Archive(const std::vector<TDayRow>& rows) {
    std::vector<TArchiveDay> days;
    for (const auto& row : rows)
        days.push_back(Day(row));
    return TDayArchive(std::move(days));
}

// Three tiny years around 11 March, the evening being 2022-03-11. Distances
// to it (direction in sectors + speed codes + sky codes, nothing else):
// 2020-03-10 0, 2021-03-10 1, 2022-03-10 1, 2021-03-11 2, 2020-03-11 3.
// 2020-03-12 and 2021-03-12 have no following day, 2022-03-11 is the evening
// itself; 2022-03-12 and 2023-03-10 lie after it: the best matches of all,
// and never to be read.
const std::vector<TDayRow> kThreeYears = {
    {{2020, 3, 10}, 2, 2, 3, 3.0, 8.0, 0.0},   {{2020, 3, 11}, 3, 3, 4, 1.0, 7.0, 2.0},
    {{2020, 3, 12}, 6, 1, 1, 0.0, 6.0, 0.0},   {{2021, 3, 10}, 2, 3, 3, 6.0, 12.0, 0.0},
    {{2021, 3, 11}, 2, 3, 2, 7.0, 14.0, 0.5},  {{2021, 3, 12}, 1, 2, 4, 4.0, 9.0, 5.0},
    {{2022, 3, 10}, 1, 2, 3, 4.0, 9.0, 0.0},   {{2022, 3, 11}, 2, 2, 3, 5.0, 10.0, 0.0},
    {{2022, 3, 12}, 7, 4, 1, 20.0, 30.0, 9.0}, {{2023, 3, 10}, 2, 2, 3, 5.0, 10.0, 0.0},
    {{2023, 3, 11}, 5, 4, 1, 25.0, 35.0, 9.0},
};

// Codes alone, three analogues of equal weight, nothing mixed in.
TAnalogueSettings HandSettings() {
    return CodesOnlySettings(3);
}

std::vector<TCalendarDate> AnalogueDates(const TDayArchive& archive, const TAnalogueForecast& forecast) {
    std::vector<TCalendarDate> dates;
    for (const auto& analogue : forecast.Analogues)
        dates.push_back(archive[analogue.Index].Date);
    return dates;
}

template <std::size_t N> double Sum(const std::array<double, N>& probabilities) {
    double sum = 0.0;
    for (const double p : probabilities)
        sum += p;
    return sum;
}

} // namespace

TEST(AnaloguesTest, SectorDistanceRunsRoundTheCompass) {
    struct TCase {
        std::int32_t A, B, Distance;
    };
    for (const TCase& c : {TCase{8, 1, 1}, TCase{1, 8, 1}, TCase{1, 5, 4}, TCase{2, 7, 3}, TCase{7, 1, 2},
                           TCase{3, 3, 0}, TCase{4, 6, 2}}) {
        SCOPED_TRACE(testing::Message() << c.A << " to " << c.B);
        EXPECT_EQ(SectorDistance(c.A, c.B), c.Distance);
    }
    // In the distance too: south (8) is one sector from south-west (1), as
    // far as west (2) is.
    const TDayArchive archive =
        Archive({{{2020, 1, 1}, 8, 1, 1, 0, 0, 0}, {{2020, 1, 2}, 1, 1, 1, 0, 0, 0}, {{2020, 1, 3}, 2, 1, 1, 0, 0, 0}});
    TAnalogueSettings settings = HandSettings();
    EXPECT_DOUBLE_EQ(EveningDistance(archive, 0, 1, settings), 1.0);
    EXPECT_DOUBLE_EQ(EveningDistance(archive, 2, 1, settings), 1.0);
    // The day before counts with its share when both evenings have one.
    settings.PreviousDayShare = 0.5;
    EXPECT_DOUBLE_EQ(EveningDistance(archive, 2, 1, settings), 1.0 + 0.5 * 1.0);
}

TEST(AnaloguesTest, CalendarDayNumbersFollowEachOther) {
    EXPECT_EQ(DayNumber({1970, 1, 1}), 0);
    EXPECT_EQ(DayNumber({2000, 3, 1}), 11017);
    EXPECT_EQ(DayNumber({2024, 2, 29}) + 1, DayNumber({2024, 3, 1}));
    EXPECT_EQ(DayNumber({2023, 2, 28}) + 1, DayNumber({2023, 3, 1}));
    EXPECT_EQ(DayNumber({2024, 12, 31}) + 1, DayNumber({2025, 1, 1}));
    for (std::int32_t number = DayNumber({1899, 12, 25}); number < DayNumber({2101, 1, 5}); number += 13)
        EXPECT_EQ(DayNumber(DateOfDayNumber(number)), number);
    EXPECT_TRUE(IsValidDate({2024, 2, 29}));
    EXPECT_FALSE(IsValidDate({2025, 2, 29}));
    EXPECT_FALSE(IsValidDate({1900, 2, 29}));
    EXPECT_TRUE(IsValidDate({2000, 2, 29}));
    EXPECT_FALSE(IsValidDate({2025, 13, 1}));
}

TEST(AnaloguesTest, AnArchiveRefusesWhatItCannotDateOrCompare) {
    const TDayRow good{{2020, 1, 1}, 1, 1, 1, 0, 0, 0};
    TDayRow badCode = good;
    badCode.Dir = 9;
    TDayRow notANumber = good;
    notANumber.TempMax = std::numeric_limits<double>::quiet_NaN();
    TDayRow huge = good;
    huge.Rain = 1e7;
    TDayRow badDate = good;
    badDate.Date = {2021, 2, 29};
    for (const auto& rows : {std::vector{badCode}, std::vector{notANumber}, std::vector{huge}, std::vector{badDate},
                             std::vector{good, good}}) // the same date twice
        EXPECT_THROW(Archive(rows), std::invalid_argument);
    EXPECT_THROW(ForecastByAnalogues(Archive({good}), 1), std::out_of_range);
}

TEST(AnaloguesTest, AForecastWorkedByHandOnThreeTinyYears) {
    const TDayArchive archive = Archive(kThreeYears);
    const std::int32_t evening = archive.IndexOf({2022, 3, 11});
    const TAnalogueForecast forecast = ForecastByAnalogues(archive, evening, HandSettings());

    EXPECT_EQ(forecast.Date, (TCalendarDate{2022, 3, 12}));
    EXPECT_EQ(forecast.CandidateCount, 5);
    EXPECT_EQ(AnalogueDates(archive, forecast),
              (std::vector<TCalendarDate>{{2020, 3, 10}, {2021, 3, 10}, {2022, 3, 10}}));
    // Their following days: directions 3, 2, 2; speeds 3, 3, 2; skies 4, 2, 3
    // (a tie, the lowest code wins); rain 2.0, 0.5, 0.0 mm.
    EXPECT_DOUBLE_EQ(forecast.Direction[2], 2.0 / 3.0);
    EXPECT_DOUBLE_EQ(forecast.Direction[3], 1.0 / 3.0);
    EXPECT_EQ(forecast.DirectionCode, 2);
    EXPECT_DOUBLE_EQ(forecast.Speed[3], 2.0 / 3.0);
    EXPECT_EQ(forecast.SpeedCode, 3);
    EXPECT_DOUBLE_EQ(forecast.Sky[2], 1.0 / 3.0);
    EXPECT_DOUBLE_EQ(forecast.Sky[3], 1.0 / 3.0);
    EXPECT_DOUBLE_EQ(forecast.Sky[4], 1.0 / 3.0);
    EXPECT_EQ(forecast.SkyCode, 2);
    EXPECT_DOUBLE_EQ(forecast.RainProbability, 1.0 / 3.0);
    // The evening's 5 and 10 plus the analogues' changes: minimum -2, +1, +1,
    // maximum -1, +2, +1.
    EXPECT_DOUBLE_EQ(forecast.TempMin.Value, 5.0);
    EXPECT_DOUBLE_EQ(forecast.TempMin.Low, 3.0);
    EXPECT_DOUBLE_EQ(forecast.TempMin.High, 6.0);
    EXPECT_DOUBLE_EQ(forecast.TempMax.Value, 10.0 + 2.0 / 3.0);
    EXPECT_DOUBLE_EQ(forecast.TempMax.Low, 9.0);
    EXPECT_DOUBLE_EQ(forecast.TempMax.High, 12.0);

    // A tenth of persistence (the evening's direction 2, speed 2, sky 3)
    // breaks the sky's tie for the evening's own sky.
    TAnalogueSettings mixed = HandSettings();
    mixed.PersistenceShare = 0.1;
    const TAnalogueForecast withPersistence = ForecastByAnalogues(archive, evening, mixed);
    EXPECT_DOUBLE_EQ(withPersistence.Direction[2], 0.9 * (2.0 / 3.0) + 0.1);
    EXPECT_DOUBLE_EQ(withPersistence.Speed[2], 0.9 * (1.0 / 3.0) + 0.1);
    EXPECT_EQ(withPersistence.SpeedCode, 3);
    EXPECT_DOUBLE_EQ(withPersistence.Sky[3], 0.9 * (1.0 / 3.0) + 0.1);
    EXPECT_EQ(withPersistence.SkyCode, 3);

    // Weighed by distance against the first candidate left out (2021-03-11,
    // at 2): 1 for the distance 0, 1 - (1/2)^2 = 0.75 for the two at 1.
    TAnalogueSettings weighed = HandSettings();
    weighed.WeighByDistance = true;
    const TAnalogueForecast byDistance = ForecastByAnalogues(archive, evening, weighed);
    ASSERT_EQ(byDistance.Analogues.size(), 3u);
    EXPECT_DOUBLE_EQ(byDistance.Analogues[0].Weight, 1.0);
    EXPECT_DOUBLE_EQ(byDistance.Analogues[1].Weight, 0.75);
    EXPECT_DOUBLE_EQ(byDistance.Direction[3], 1.0 / 2.5);
    EXPECT_DOUBLE_EQ(byDistance.TempMin.Value, 5.0 + (-2.0 + 0.75 + 0.75) / 2.5);
}

TEST(AnaloguesTest, NothingAfterTheEveningIsEverRead) {
    const TDayArchive archive = Archive(kThreeYears);
    const std::int32_t evening = archive.IndexOf({2022, 3, 11});
    // The days after the evening would be the nearest of all: the evening
    // itself (whose following day is the day forecast) and 2023-03-10.
    TAnalogueSettings settings = HandSettings();
    EXPECT_DOUBLE_EQ(EveningDistance(archive, evening, archive.IndexOf({2023, 3, 10}), settings), 0.0);

    std::vector<TDayRow> past;
    for (const auto& row : kThreeYears)
        if (DayNumber(row.Date) <= DayNumber({2022, 3, 11}))
            past.push_back(row);
    const TDayArchive cut = Archive(past);
    for (const std::int32_t count : {1, 3, 5, 20}) {
        SCOPED_TRACE(testing::Message() << count << " analogues");
        settings.AnalogueCount = count;
        const TAnalogueForecast full = ForecastByAnalogues(archive, evening, settings);
        const TAnalogueForecast upToEvening = ForecastByAnalogues(cut, evening, settings);
        EXPECT_EQ(AnalogueDates(archive, full), AnalogueDates(cut, upToEvening));
        EXPECT_EQ(full.Direction, upToEvening.Direction);
        EXPECT_EQ(full.Speed, upToEvening.Speed);
        EXPECT_EQ(full.Sky, upToEvening.Sky);
        EXPECT_EQ(full.TempMax.Value, upToEvening.TempMax.Value);
        EXPECT_EQ(full.RainProbability, upToEvening.RainProbability);
        for (const auto& analogue : full.Analogues)
            EXPECT_LT(analogue.Index + 1, evening + 1); // c + 1 <= e
    }
    // The very first day has nothing before it: the forecast is its own
    // weather, with certainty.
    const TAnalogueForecast first = ForecastByAnalogues(archive, 0, settings);
    EXPECT_TRUE(first.Analogues.empty());
    EXPECT_EQ(first.DirectionCode, 2);
    EXPECT_DOUBLE_EQ(first.Direction[2], 1.0);
    EXPECT_DOUBLE_EQ(first.TempMax.High, 8.0);
}

TEST(AnaloguesTest, ProbabilitiesSumToOne) {
    // Four years of made-up days, every evening forecast with the tuned
    // settings and with equal weights and no persistence.
    const TDayArchive archive(MadeUpDays({2019, 1, 1}, {2022, 12, 31}, 7));
    TAnalogueSettings plain = DefaultAnalogueSettings();
    plain.WeighByDistance = false;
    plain.PersistenceShare = 0.0;
    for (const auto& settings : {DefaultAnalogueSettings(), plain})
        for (std::int32_t evening = 0; evening < archive.Size(); evening += 37) {
            const TAnalogueForecast forecast = ForecastByAnalogues(archive, evening, settings);
            EXPECT_NEAR(Sum(forecast.Direction), 1.0, 1e-12);
            EXPECT_NEAR(Sum(forecast.Speed), 1.0, 1e-12);
            EXPECT_NEAR(Sum(forecast.Sky), 1.0, 1e-12);
            EXPECT_GE(forecast.RainProbability, 0.0);
            EXPECT_LE(forecast.RainProbability, 1.0);
            EXPECT_LE(forecast.TempMin.Low, forecast.TempMin.High);
            EXPECT_GT(forecast.Direction[static_cast<std::size_t>(forecast.DirectionCode)], 0.0);
            EXPECT_LE(forecast.Analogues.size(), static_cast<std::size_t>(settings.AnalogueCount));
        }
}

TEST(AnaloguesTest, ThePressureAndItsChangeCountWhereBothEveningsHaveThem) {
    // Two evenings alike but for their pressure, each with its day before.
    std::vector<TArchiveDay> days;
    for (const TCalendarDate date : {TCalendarDate{2020, 3, 1}, {2020, 3, 2}, {2021, 3, 1}, {2021, 3, 2}})
        days.push_back(Day({date, 2, 2, 3, 3.0, 8.0, 0.0}));
    const auto distance = [&](double before2020, double evening2020, double before2021, double evening2021) {
        std::vector<TArchiveDay> copy = days;
        copy[0].Pressure = before2020;
        copy[1].Pressure = evening2020;
        copy[2].Pressure = before2021;
        copy[3].Pressure = evening2021;
        TAnalogueSettings settings = DefaultAnalogueSettings();
        settings.UseAuxFields = false;
        return EveningDistance(TDayArchive(std::move(copy)), 1, 3, settings);
    };
    const double none = std::numeric_limits<double>::quiet_NaN();
    EXPECT_DOUBLE_EQ(distance(none, none, none, none), 0.0);
    EXPECT_DOUBLE_EQ(distance(1000.0, 1010.0, none, 1000.0), 0.0 + 10.0 / 5.0);
    // 10 hPa apart on the evenings, 2.5 the day before (a quarter of it),
    // and the changes, +10 and -2.5 hPa, 12.5 apart.
    EXPECT_DOUBLE_EQ(distance(1000.0, 1010.0, 1002.5, 1000.0), 10.0 / 5.0 + 0.25 * 2.5 / 5.0 + 12.5 / 5.0);
}

TEST(AnaloguesTest, AMissingHumidityLeavesItsTermOutOfTheDistanceRescaled) {
    // The evening (50 %) against a day of 70 %, and against a day whose
    // humidity was not measured (-1, as the import writes it), each one
    // sector away: with the humidity, 1 + 20 % / 10 %; without, the one
    // sector times all the weights (2) over those present (1).
    std::vector<TArchiveDay> days;
    for (const std::int32_t day : {1, 2, 3}) {
        TArchiveDay one = Day({{2020, 1, day}, day == 1 ? 1 : 2, 1, 1, 0, 0, 0});
        one.Aux2 = day == 1 ? 50 : day == 2 ? 70 : -1;
        days.push_back(one);
    }
    const TDayArchive archive(std::move(days));
    TAnalogueSettings settings = HandSettings();
    settings.UseAuxFields = true;
    settings.WindWeight = 0.0;
    settings.SkyWeight = 0.0;
    settings.HumidityWeight = 1.0;
    EXPECT_DOUBLE_EQ(EveningDistance(archive, 0, 1, settings), 3.0);
    EXPECT_DOUBLE_EQ(EveningDistance(archive, 0, 2, settings), 2.0);
    EXPECT_DOUBLE_EQ(EveningDistance(archive, 2, 0, settings), 2.0) << "either day lacking it";
    // Without the aux fields the humidity is never read: nothing changes.
    settings.UseAuxFields = false;
    EXPECT_DOUBLE_EQ(EveningDistance(archive, 0, 2, settings), 1.0);
}
