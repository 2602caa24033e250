#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

// The forecast by analogues: to forecast day t from the evening of day
// e = t - 1, find the days c of the archive, in every year, around the same
// calendar date, that were most like day e (and like the day before it), and
// forecast day t from what followed them. Only days dated up to e are ever
// read: a candidate c needs its following day c + 1 <= e in the archive.

struct TCalendarDate {
    std::int32_t Year = 0;
    std::int32_t Month = 0; // 1..12
    std::int32_t Day = 0;   // 1..31
    friend constexpr bool operator==(const TCalendarDate&, const TCalendarDate&) = default;
};

// A date of the Gregorian calendar from year 1 to 9999 (the month's length
// is DaysInMonth of data/Calendar.h).
bool IsValidDate(const TCalendarDate& date);
// Days since 1970-01-01 in the proleptic Gregorian calendar, so that the
// day after a day is always its number plus one.
std::int32_t DayNumber(const TCalendarDate& date);
TCalendarDate DateOfDayNumber(std::int32_t dayNumber);

// One observed day, with the fields of its month-file record. The aux fields
// are read as the import writes them: Aux1 the mean wind speed in km/h, Aux2
// the mean relative humidity in % (-1: not measured), Aux3 the cloud cover in
// oktas (9: sky invisible, -1: not measured), Aux4 the mean temperature in
// degrees C.
// A value may be missing: a direction of 0 (a calm evening, told by the
// user), a negative Aux1, Aux2 or Aux3, a NaN Aux4 or Pressure. The
// analogues leave a missing term out of their distance, the learned method
// reads it as missing; the codes of speed and sky, the temperatures and the
// rain are always there.
struct TArchiveDay {
    TCalendarDate Date;
    std::int32_t DirCode = 0;   // 1..8, clockwise from south-west; 0: none (calm)
    std::int32_t SpeedCode = 0; // 1..4
    std::int32_t SkyCode = 0;   // 1..4
    double TempMin = 0.0;
    double TempMax = 0.0;
    double Rain = 0.0;
    std::int32_t Aux1 = 0;
    std::int32_t Aux2 = 0;
    std::int32_t Aux3 = 0;
    double Aux4 = 0.0;
    // The daily mean sea-level pressure in hPa, from complements.csv; NaN
    // when the archive does not have it for the day.
    double Pressure = std::numeric_limits<double>::quiet_NaN();
};

// Whether the day's humidity was measured: the import writes -1, which no
// measurement gives, where it was not.
inline bool HasHumidity(const TArchiveDay& day) {
    return day.Aux2 >= 0;
}
inline bool HasDirection(const TArchiveDay& day) {
    return day.DirCode != 0;
}
inline bool HasMeanWind(const TArchiveDay& day) {
    return day.Aux1 >= 0;
}
inline bool HasCloudCover(const TArchiveDay& day) {
    return day.Aux3 >= 0;
}
inline bool HasMeanTemperature(const TArchiveDay& day) {
    return !std::isnan(day.Aux4);
}

// Whether an archive takes the day's values: every one finite and at most
// 1e6 in magnitude (the mean temperature and the pressure may be NaN, not
// measured), so that every sum of differences stays finite.
bool IsPlausibleDay(const TArchiveDay& day);

// The days of an archive in increasing date order, each date at most once,
// with gaps allowed (a month not written, a year missing). Finding a day by
// its date is one subtraction.
class TDayArchive {
public:
    TDayArchive() = default;
    // Raises std::invalid_argument for an impossible date, a code outside its
    // table (a direction may be 0, none), a value that is not finite or beyond 1e6 in magnitude, or dates
    // not strictly increasing.
    explicit TDayArchive(std::vector<TArchiveDay> days);

    const std::vector<TArchiveDay>& Days() const { return Days_; }
    std::int32_t Size() const { return static_cast<std::int32_t>(Days_.size()); }
    const TArchiveDay& operator[](std::int32_t index) const { return Days_[static_cast<std::size_t>(index)]; }
    // The index of the day with this date or day number, -1 when it is absent.
    std::int32_t IndexOf(std::int32_t dayNumber) const;
    std::int32_t IndexOf(const TCalendarDate& date) const;
    std::int32_t DayNumberAt(std::int32_t index) const { return DayNumbers_[static_cast<std::size_t>(index)]; }

private:
    std::vector<TArchiveDay> Days_;
    std::vector<std::int32_t> DayNumbers_;
    std::vector<std::int32_t> IndexByDayNumber_; // from the first day's number on
    std::int32_t FirstDayNumber_ = 0;
};

// How analogues are found and weighed. The distance between two evenings is
// a weighted sum of absolute differences, each measured in a unit of its own,
// fixed so that a reading means the same at every station: the wind
// direction in sectors on the circle (8 and 1 are neighbours), the wind
// speed in 5 km/h, the cloud cover in 2 oktas, each of the three
// temperatures in 3 degrees C, the humidity in 10 %, the rain in 5 mm, the
// air pressure in 5 hPa. A term of which either day lacks the value (see
// TArchiveDay) is left out: the humidity or the direction, the sum then
// times the weights of all the terms over those present; the mean
// temperature, the two others then counting for the three; the mean wind or
// the cloud cover, the codes of speed or sky, always there, then compared in
// their place, as without the aux fields.
// The defaults are the settings the method was tuned with.
struct TAnalogueSettings {
    // Candidates lie within this many days (0..182) of the evening's
    // calendar date, in every year of the archive up to the evening.
    std::int32_t WindowDays = 45;
    // How many of the nearest candidates make the forecast.
    std::int32_t AnalogueCount = 100;
    // The day before the evening counts with this share of the evening's
    // own weight in the distance; 0 leaves it out.
    double PreviousDayShare = 0.25;
    // The weights of the distance's terms.
    double DirectionWeight = 2.0;
    double WindWeight = 2.0;
    double SkyWeight = 1.0;
    double TemperatureWeight = 1.0;
    double HumidityWeight = 0.5;
    double RainWeight = 0.5;
    // The air pressure in 5 hPa, and its change since the day before, where
    // the days compared have it (complements.csv); without it the distance
    // is the one above.
    double PressureWeight = 1.0;
    // Whether the distance reads the aux fields (wind speed, humidity, cloud
    // cover, mean temperature). Without them the wind and the sky are
    // compared by their codes, and the humidity is left out.
    bool UseAuxFields = true;
    // Whether nearer analogues weigh more: 1 - (d / d0)^2, with d0 the
    // distance of the nearest candidate left out (of the farthest analogue
    // when none is left out), and never below 0.001 so that every analogue
    // counts. Otherwise every analogue weighs 1.
    bool WeighByDistance = true;
    // The share of day e's own codes (persistence) in the codes'
    // probabilities: p = (1 - share) * analogues' share + share * [code of e].
    // It keeps a thin majority of analogues from overturning a steady
    // weather.
    double PersistenceShare = 0.1;
};

// The settings the method was tuned with.
TAnalogueSettings DefaultAnalogueSettings();

// The circular distance between two direction codes 1..8: min(|a - b|,
// 8 - |a - b|), 0 to 4.
std::int32_t SectorDistance(std::int32_t a, std::int32_t b);

// The distance between the evenings at two archive indexes (each with its
// day before when the share is not 0).
double EveningDistance(const TDayArchive& archive, std::int32_t a, std::int32_t b, const TAnalogueSettings& settings);

// A candidate day c of an evening: its index in the archive, c + 1 being
// there too, and its distance to the evening.
struct TCandidate {
    double Distance = 0.0;
    std::int32_t Index = 0;
};

// Every candidate of the evening at `evening` with its distance, in date
// order, into `candidates` (emptied first): the days within the window of
// the evening's calendar date in every year up to it, whose following day is
// in the archive and not after the evening, and who have a day before when
// the evening's day before counts. What the forecast selects its analogues
// from, and the floor that benchmarks hold it against.
void ScanCandidates(const TDayArchive& archive, std::int32_t evening, const TAnalogueSettings& settings,
                    std::vector<TCandidate>& candidates);

struct TAnalogue {
    std::int32_t Index = 0; // the candidate day c in the archive; c + 1 followed it
    double Distance = 0.0;
    double Weight = 0.0;
};

// A value with the interval between the 10th and the 90th percentile of the
// analogues' values, by nearest rank and unweighted: of n values in
// increasing order, the ceil(n / 10)-th and the ceil(9n / 10)-th.
struct TValueInterval {
    double Value = 0.0;
    double Low = 0.0;
    double High = 0.0;
};

struct TAnalogueForecast {
    std::int32_t Evening = 0; // the index of day e
    TCalendarDate Date;       // day t = e + 1
    // The probability of each code (index 0 unused; 1..8 for the direction,
    // 1..4 for the speed and the sky): the weighted share of the analogues
    // whose following day had it. Each set sums to 1.
    std::array<double, 9> Direction{};
    std::array<double, 5> Speed{};
    std::array<double, 5> Sky{};
    // The most probable code, the lowest on a tie.
    std::int32_t DirectionCode = 0;
    std::int32_t SpeedCode = 0;
    std::int32_t SkyCode = 0;
    TValueInterval TempMin;
    TValueInterval TempMax;
    double RainProbability = 0.0; // of 1 mm or more
    // Nearest first; empty when no candidate was found, and then the forecast
    // is day e's own weather (persistence) with probability 1.
    std::vector<TAnalogue> Analogues;
    std::int32_t CandidateCount = 0;
};

// The forecast of the day after the evening at `evening`, from the days of
// the archive up to it. Raises std::out_of_range for an index outside the
// archive.
TAnalogueForecast ForecastByAnalogues(const TDayArchive& archive, std::int32_t evening,
                                      const TAnalogueSettings& settings = DefaultAnalogueSettings());

// The forecast of the day after the evening from the evening alone
// (persistence): every probability on its codes, its temperatures, rain
// certain when it rained 1 mm or more.
TAnalogueForecast PersistenceForecast(const TDayArchive& archive, std::int32_t evening);
