// make-samples: writes the twelve sample month files (janvier.dbf ...
// decembre.dbf) of one synthetic year into the folder given as argument.
//
// The weather is drawn by a small generator calibrated on the figures of a
// real year at a lowland station of north-western Europe: Markov chains for
// the wind direction and the sky, the speed class given the direction, the
// sky given the direction, monthly temperatures with their means, spreads
// and day-to-day persistence, rain by sky state. The seed is fixed and every
// step uses only the generator below and the basic floating-point operations
// (no std:: distributions, no libm function whose last bit could change
// between library versions), so that a second run rewrites the same bytes.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>

#include "data/CodeTables.h"

namespace {

// The seed of the shipped files: of the seeds 1 to 300, the one whose year
// came closest to the figures below (direction, speed and sky counts over the
// year, persistence of the minimum month by month) while keeping each
// month's mix of skies near the generator's average for that month.
constexpr std::uint64_t kSeed = 199;

// ---------------------------------------------------------------------------
// Random numbers: xoshiro256**, seeded through splitmix64.

// ln x for x > 0 from its binary exponent and a series in (m - 1) / (m + 1),
// with a fixed number of terms, so that it gives the same bits everywhere.
double NaturalLog(double x) {
    int exponent = 0;
    double mantissa = std::frexp(x, &exponent); // exact, mantissa in [0.5, 1)
    if (mantissa < 0.70710678118654752) {
        mantissa *= 2.0;
        exponent -= 1;
    }
    const double s = (mantissa - 1.0) / (mantissa + 1.0);
    const double s2 = s * s;
    double term = s;
    double sum = 0.0;
    for (int k = 0; k < 24; ++k) {
        sum += term / static_cast<double>(2 * k + 1);
        term *= s2;
    }
    return 2.0 * sum + static_cast<double>(exponent) * 0.69314718055994531;
}

class TSampleRandom {
public:
    explicit TSampleRandom(std::uint64_t seed) {
        for (auto& word : State) {
            seed += 0x9E3779B97F4A7C15ULL;
            std::uint64_t z = seed;
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
            word = z ^ (z >> 31);
        }
    }

    std::uint64_t Next() {
        const std::uint64_t result = Rotate(State[1] * 5, 7) * 9;
        const std::uint64_t shifted = State[1] << 17;
        State[2] ^= State[0];
        State[3] ^= State[1];
        State[1] ^= State[2];
        State[0] ^= State[3];
        State[2] ^= shifted;
        State[3] = Rotate(State[3], 45);
        return result;
    }

    // Uniform in [0, 1), from the top 53 bits.
    double Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }

    // Close enough to a standard normal for weather (sum of twelve uniforms).
    double Normal() {
        double sum = 0.0;
        for (int i = 0; i < 12; ++i)
            sum += Uniform();
        return sum - 6.0;
    }

    // Exponential of mean 1.
    double Exponential() { return -NaturalLog(1.0 - Uniform()); }

    // An index drawn with the given (not necessarily normalised) weights.
    template <std::size_t N> std::size_t Pick(const std::array<double, N>& weights) {
        double total = 0.0;
        for (double w : weights)
            total += w;
        double u = Uniform() * total;
        for (std::size_t i = 0; i + 1 < N; ++i) {
            if (u < weights[i])
                return i;
            u -= weights[i];
        }
        return N - 1;
    }

private:
    static std::uint64_t Rotate(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

    std::array<std::uint64_t, 4> State{};
};

// ---------------------------------------------------------------------------
// The climate: counts and means measured on one real year. Indices follow the
// program's code tables: directions so oo no nn ne ee se ss, speeds fa mo af
// tf, skies so pn co tc.

constexpr std::size_t kDirections = 8;
constexpr std::size_t kSpeeds = 4;
constexpr std::size_t kSkies = 4;
constexpr std::size_t kMonths = 12;

struct TMonthClimate {
    int Days;
    double MeanMax;
    double SdMax;
    double MeanMin;
    double SdMin;
    double MinPersistence; // day-to-day correlation of the minimum
    int RainDays;
    double MeanRain;     // mm a day over the whole month
    double DayLength;    // hours from sunrise to sunset in mid-month, 52.5 N
    double HumidityBias; // % added to the sky's mean humidity: damp winters, drier springs
};

constexpr std::array<TMonthClimate, kMonths> kMonthClimate{{
    {31, 5.9, 3.3, 0.5, 2.9, 0.43, 21, 2.12, 8.0, 5.0},
    {28, 7.0, 4.1, 0.0, 4.1, 0.68, 9, 0.75, 9.8, 3.0},
    {31, 13.2, 4.2, 0.5, 3.8, 0.72, 5, 0.11, 11.8, -3.0},
    {30, 16.2, 3.7, 4.6, 3.0, 0.65, 7, 1.13, 13.9, -6.0},
    {31, 19.0, 3.7, 7.2, 2.4, 0.54, 8, 0.84, 15.6, -6.0},
    {30, 23.1, 4.1, 11.8, 2.4, 0.57, 12, 1.13, 16.6, -5.0},
    {31, 23.9, 3.5, 14.3, 1.8, 0.16, 20, 4.26, 16.2, -3.0},
    {31, 23.5, 3.4, 12.7, 2.4, 0.46, 11, 1.67, 14.6, -2.0},
    {30, 19.8, 3.1, 10.4, 3.4, 0.48, 17, 3.09, 12.6, 1.0},
    {31, 14.9, 1.9, 8.6, 2.4, 0.54, 22, 4.16, 10.5, 4.0},
    {30, 10.4, 3.9, 4.3, 4.2, 0.69, 20, 1.83, 8.6, 6.0},
    {31, 8.4, 3.5, 2.6, 4.5, 0.84, 8, 0.75, 7.6, 7.0},
}};

// Row = today, column = tomorrow.
constexpr std::array<std::array<double, kDirections>, kDirections> kDirectionTransitions{{
    {26, 20, 4, 1, 2, 1, 1, 20},
    {12, 16, 9, 7, 2, 1, 1, 3},
    {2, 9, 9, 5, 5, 2, 2, 2},
    {3, 2, 8, 11, 8, 1, 1, 0},
    {0, 0, 4, 9, 23, 12, 1, 0},
    {1, 0, 1, 0, 9, 14, 6, 3},
    {6, 2, 1, 0, 0, 1, 1, 7},
    {24, 3, 0, 1, 0, 2, 5, 32},
}};

constexpr std::array<std::array<double, kSkies>, kSkies> kSkyTransitions{{
    {19, 13, 8, 1},
    {14, 31, 28, 14},
    {6, 33, 39, 37},
    {2, 11, 40, 68},
}};

constexpr std::array<std::array<double, kSpeeds>, kDirections> kSpeedByDirection{{
    {16, 30, 23, 6},
    {22, 22, 7, 1},
    {22, 14, 0, 0},
    {22, 12, 0, 0},
    {28, 16, 5, 0},
    {14, 16, 4, 0},
    {12, 6, 0, 0},
    {22, 31, 14, 0},
}};

// Row = sky, column = direction.
constexpr std::array<std::array<double, kDirections>, kSkies> kDirectionBySky{{
    {2, 2, 2, 4, 15, 10, 3, 3},
    {9, 17, 14, 12, 19, 4, 3, 10},
    {35, 14, 13, 14, 8, 7, 6, 18},
    {29, 19, 7, 4, 7, 13, 6, 36},
}};

struct TSkyClimate {
    double RainChance;
    double MeanRainWhenWet; // mm
    double TempRange;       // mean maximum minus mean minimum, degrees
    double SunshineShare;   // share of the day length, so that the year's means come out as measured
    double Humidity;        // %
};

constexpr std::array<TSkyClimate, kSkies> kSkyClimate{{
    {0.00, 0.0, 13.5, 0.88, 69},
    {0.27, 2.4, 11.3, 0.72, 76},
    {0.49, 2.3, 9.0, 0.44, 80},
    {0.66, 6.0, 5.8, 0.15, 86},
}};

// The daily mean wind of each speed class, km/h: its usual value, spread and
// the bounds of the class (fa below 12.2 km/h, mo to 19.4, af to 28.4).
struct TSpeedClimate {
    double Mean;
    double Spread;
    int Lowest;
    int Highest;
};

constexpr std::array<TSpeedClimate, kSpeeds> kSpeedClimate{{
    {9, 2.0, 3, 12},
    {16, 1.8, 13, 19},
    {24, 2.2, 20, 28},
    {35, 4.0, 29, 60},
}};

// ---------------------------------------------------------------------------
// The year.

struct TDay {
    std::size_t Direction = 0; // 0-based indices into the tables above
    std::size_t Speed = 0;
    std::size_t Sky = 0;
    int WindKmh = 0;
    int Humidity = 0;
    int Cloud = 0;
    double TempMean = 0.0;
    double TempMax = 0.0;
    double TempMin = 0.0;
    double Sunshine = 0.0;
    double Rain = 0.0;
};

constexpr int kMaxDays = 31;

// Even the greyest day warms a little between night and afternoon.
constexpr double kLeastRange = 0.8;

// The weather carried from one day to the next, across month ends.
struct TCarry {
    std::size_t Direction = 0; // sud-ouest, the commonest wind
    std::size_t Sky = 2;       // nuageux, couvert
    double Anomaly = 0.0;      // of the minimum temperature, in spreads
};

template <std::size_t N> double RowTotal(const std::array<double, N>& row) {
    double total = 0.0;
    for (double w : row)
        total += w;
    return total;
}

// The weights of tomorrow's sky, given today's sky and tomorrow's direction:
// the sky chain times how likely that direction is under each sky, with the
// month's tilt towards wetter skies (tilt > 1) or drier ones (tilt < 1).
std::array<double, kSkies> SkyWeights(std::size_t previousSky, std::size_t direction, double tilt) {
    std::array<double, kSkies> weights{};
    double tiltPower = 1.0;
    for (std::size_t s = 0; s < kSkies; ++s) {
        weights[s] =
            kSkyTransitions[previousSky][s] * tiltPower * kDirectionBySky[s][direction] / RowTotal(kDirectionBySky[s]);
        tiltPower *= tilt;
    }
    return weights;
}

// The long-run share of rainy days under a given tilt, from the stationary
// distribution of the joint (direction, sky) chain.
double RainShare(double tilt) {
    constexpr std::size_t kStates = kDirections * kSkies;
    // The chain's step from state (d, s) to (d2, s2), built once for this tilt.
    std::array<std::array<double, kStates>, kStates> step{};
    for (std::size_t d = 0; d < kDirections; ++d) {
        const double directionTotal = RowTotal(kDirectionTransitions[d]);
        for (std::size_t s = 0; s < kSkies; ++s) {
            for (std::size_t d2 = 0; d2 < kDirections; ++d2) {
                const auto weights = SkyWeights(s, d2, tilt);
                const double skyTotal = RowTotal(weights);
                for (std::size_t s2 = 0; s2 < kSkies; ++s2)
                    step[d * kSkies + s][d2 * kSkies + s2] =
                        kDirectionTransitions[d][d2] / directionTotal * weights[s2] / skyTotal;
            }
        }
    }
    std::array<double, kStates> p{};
    p.fill(1.0 / static_cast<double>(kStates));
    for (int iteration = 0; iteration < 200; ++iteration) {
        std::array<double, kStates> next{};
        for (std::size_t from = 0; from < kStates; ++from)
            for (std::size_t to = 0; to < kStates; ++to)
                next[to] += p[from] * step[from][to];
        p = next;
    }
    double share = 0.0;
    for (std::size_t d = 0; d < kDirections; ++d)
        for (std::size_t s = 0; s < kSkies; ++s)
            share += p[d * kSkies + s] * kSkyClimate[s].RainChance;
    return share;
}

// The month's tilt of the sky chain. Tilted all the way to the month's share
// of rainy days, a dry December would turn into a sunny one, which it is not:
// dry months are mostly grey too. So the tilt goes half way from the year's
// rain chance to the month's, and the choice of the rainy days among the
// month's skies does the rest. The darkest sky rains two days in three, so
// the target stays within what the chain can reach.
double SolveSkyTilt(const TMonthClimate& month) {
    const double monthShare = static_cast<double>(month.RainDays) / month.Days;
    const double target = std::clamp(0.5 * (RainShare(1.0) + monthShare), 0.1, 0.6);
    double low = 0.1;
    double high = 10.0;
    for (int i = 0; i < 40; ++i) {
        const double middle = 0.5 * (low + high);
        if (RainShare(middle) < target)
            low = middle;
        else
            high = middle;
    }
    return 0.5 * (low + high);
}

// Rescales `values` to mean 0 and spread 1.
void Standardise(std::array<double, kMaxDays>& values, int days) {
    double mean = 0.0;
    for (int d = 0; d < days; ++d)
        mean += values[static_cast<std::size_t>(d)];
    mean /= days;
    double variance = 0.0;
    for (int d = 0; d < days; ++d) {
        const double deviation = values[static_cast<std::size_t>(d)] - mean;
        variance += deviation * deviation;
    }
    variance /= days - 1;
    const double spread = variance > 0.0 ? std::sqrt(variance) : 1.0;
    for (int d = 0; d < days; ++d)
        values[static_cast<std::size_t>(d)] = (values[static_cast<std::size_t>(d)] - mean) / spread;
}

// Rounded to tenths, as the files hold them.
long Tenths(double value) {
    return static_cast<long>(std::floor(value * 10.0 + 0.5));
}
double RoundedToTenth(double value) {
    return static_cast<double>(Tenths(value)) / 10.0;
}
int RoundedToInt(double value) {
    return static_cast<int>(std::floor(value + 0.5));
}

std::array<TDay, kMaxDays> MakeMonth(const TMonthClimate& month, TCarry& carry, TSampleRandom& random) {
    std::array<TDay, kMaxDays> days{};
    const int count = month.Days;
    const auto dayAt = [&](int d) -> TDay& { return days[static_cast<std::size_t>(d)]; };

    // Codes: direction from yesterday's direction; sky from yesterday's sky
    // and today's direction; speed class from the direction.
    const double tilt = SolveSkyTilt(month);
    for (int d = 0; d < count; ++d) {
        TDay& day = dayAt(d);
        day.Direction = random.Pick(kDirectionTransitions[carry.Direction]);
        day.Sky = random.Pick(SkyWeights(carry.Sky, day.Direction, tilt));
        day.Speed = random.Pick(kSpeedByDirection[day.Direction]);
        carry.Direction = day.Direction;
        carry.Sky = day.Sky;
    }

    // Temperatures. One AR(1) anomaly drives both the minimum and the
    // maximum, so that a mild night comes with a mild afternoon. Its
    // coefficient is raised above the measured persistence of the minimum by
    // the usual bias of a lag-one correlation over one month, (1 + 4 r) / n,
    // which the month's own rescaling and the day-to-day sky changes take away
    // again. A clear day has a wider range than the month's usual one (a
    // third of the difference on the night's side, a colder night, the rest
    // on the afternoon's), an overcast day a narrower one. Each series is then
    // rescaled to the month's measured mean and spread.
    std::array<double, kMaxDays> anomaly{};
    const double persistence = std::min(0.95, month.MinPersistence + (1.0 + 4.0 * month.MinPersistence) / month.Days);
    const double innovation = std::sqrt(1.0 - persistence * persistence);
    for (int d = 0; d < count; ++d) {
        carry.Anomaly = persistence * carry.Anomaly + innovation * random.Normal();
        anomaly[static_cast<std::size_t>(d)] = carry.Anomaly;
    }
    Standardise(anomaly, count);

    double meanSkyRange = 0.0;
    for (int d = 0; d < count; ++d)
        meanSkyRange += kSkyClimate[dayAt(d).Sky].TempRange;
    meanSkyRange /= count;
    const double monthRange = month.MeanMax - month.MeanMin;
    std::array<double, kMaxDays> minimum{};
    std::array<double, kMaxDays> maximum{};
    for (int d = 0; d < count; ++d) {
        const auto i = static_cast<std::size_t>(d);
        // This sky's range beyond the month's usual one, degrees.
        const double wider = monthRange * (kSkyClimate[dayAt(d).Sky].TempRange / meanSkyRange - 1.0);
        minimum[i] = month.SdMin * anomaly[i] - wider / 3.0;
        maximum[i] = month.SdMax * anomaly[i] + 2.0 * wider / 3.0;
    }
    Standardise(minimum, count);
    Standardise(maximum, count);
    for (int d = 0; d < count; ++d) {
        const auto i = static_cast<std::size_t>(d);
        TDay& day = dayAt(d);
        day.TempMin = RoundedToTenth(month.MeanMin + month.SdMin * minimum[i]);
        day.TempMax = RoundedToTenth(std::max(day.TempMin + kLeastRange, month.MeanMax + month.SdMax * maximum[i]));
        const double share = 0.42 + 0.16 * random.Uniform();
        day.TempMean =
            std::clamp(RoundedToTenth(day.TempMin + share * (day.TempMax - day.TempMin)), day.TempMin, day.TempMax);
    }

    // Rain: exactly the month's number of rainy days, chosen among the days
    // by their sky's chance of rain (the first in an exponential race), and
    // amounts by sky, scaled to the month's total.
    std::array<double, kMaxDays> race{};
    std::array<double, kMaxDays> amount{};
    int wettable = 0;
    for (int d = 0; d < count; ++d) {
        const auto i = static_cast<std::size_t>(d);
        const TSkyClimate& sky = kSkyClimate[dayAt(d).Sky];
        const double key = random.Exponential();
        race[i] = sky.RainChance > 0.0 ? key / sky.RainChance : HUGE_VAL;
        amount[i] = sky.MeanRainWhenWet * random.Exponential();
        if (sky.RainChance > 0.0)
            ++wettable;
    }
    const int rainDays = std::min(month.RainDays, wettable);
    std::array<double, kMaxDays> sortedRace = race;
    std::sort(sortedRace.begin(), sortedRace.begin() + count);
    const double lastRainy = rainDays > 0 ? sortedRace[static_cast<std::size_t>(rainDays - 1)] : -1.0;
    double drawnTotal = 0.0;
    for (int d = 0; d < count; ++d)
        if (race[static_cast<std::size_t>(d)] <= lastRainy)
            drawnTotal += amount[static_cast<std::size_t>(d)];
    const double wantedTotal = month.MeanRain * count;
    for (int d = 0; d < count; ++d) {
        const auto i = static_cast<std::size_t>(d);
        if (race[i] <= lastRainy && drawnTotal > 0.0)
            dayAt(d).Rain = std::max(0.1, RoundedToTenth(amount[i] * wantedTotal / drawnTotal));
    }

    // The carried fields.
    for (int d = 0; d < count; ++d) {
        TDay& day = dayAt(d);
        const TSpeedClimate& speed = kSpeedClimate[day.Speed];
        day.WindKmh =
            std::clamp(RoundedToInt(speed.Mean + speed.Spread * random.Normal()), speed.Lowest, speed.Highest);
        const TSkyClimate& sky = kSkyClimate[day.Sky];
        day.Humidity = std::clamp(RoundedToInt(sky.Humidity + month.HumidityBias + 4.0 * random.Normal()), 40, 100);
        // Oktas as the sky codes are made: so 0-2, pn 3-5, co 6-7, tc 8-9,
        // or tc at 6-7 oktas on a day of heavy rain or a gale.
        switch (day.Sky) {
        case 0:
            day.Cloud = static_cast<int>(random.Pick(std::array<double, 3>{0.2, 0.5, 0.3}));
            break;
        case 1:
            day.Cloud = 3 + static_cast<int>(random.Pick(std::array<double, 3>{0.25, 0.4, 0.35}));
            break;
        case 2:
            day.Cloud = 6 + static_cast<int>(random.Pick(std::array<double, 2>{0.5, 0.5}));
            break;
        default:
            if (day.Rain >= 10.0 || day.Speed == 3)
                day.Cloud = 6 + static_cast<int>(random.Pick(std::array<double, 3>{0.15, 0.35, 0.5}));
            else
                day.Cloud = 8 + static_cast<int>(random.Pick(std::array<double, 2>{0.93, 0.07}));
            break;
        }
        const double sunshine = month.DayLength * sky.SunshineShare * (0.7 + 0.6 * random.Uniform());
        day.Sunshine = std::clamp(RoundedToTenth(sunshine), 0.0, RoundedToTenth(month.DayLength - 0.5));
    }
    return days;
}

// ---------------------------------------------------------------------------
// The files: fields separated by one blank, "." decimals, one decimal for
// the reals, each code after exactly one blank, LF line ends.

std::string TenthsText(double value) {
    const long tenths = Tenths(value);
    const long magnitude = tenths < 0 ? -tenths : tenths;
    std::string text = tenths < 0 ? "-" : "";
    text += std::to_string(magnitude / 10);
    text += '.';
    text += static_cast<char>('0' + magnitude % 10);
    return text;
}

std::string MonthText(const std::array<TDay, kMaxDays>& days, int count) {
    std::string text;
    for (int d = 0; d < count; ++d) {
        const TDay& day = days[static_cast<std::size_t>(d)];
        text += std::to_string(d + 1) + ' ' + std::to_string(day.WindKmh) + ' ' + std::to_string(day.Humidity) + ' ' +
                std::to_string(day.Cloud) + ' ' + TenthsText(day.TempMean) + ' ' + TenthsText(day.TempMax) + ' ' +
                TenthsText(day.TempMin);
        text += ' ';
        text += TWindDirection::Rows[day.Direction].FileCode;
        text += ' ';
        text += TWindSpeed::Rows[day.Speed].FileCode;
        text += ' ';
        text += TSkyState::Rows[day.Sky].FileCode;
        text += ' ' + TenthsText(day.Sunshine) + ' ' + TenthsText(day.Rain) + '\n';
    }
    return text;
}

} // namespace

int main(int argc, char* argv[]) {
    std::uint64_t seed = kSeed;
    if (argc == 3) {
        const std::string text = argv[2];
        std::size_t used = 0;
        try {
            seed = std::stoull(text, &used);
        } catch (const std::exception&) {
            used = 0;
        }
        if (used == 0 || used != text.size())
            argc = 0;
    }
    if (argc != 2 && argc != 3) {
        std::cerr << "usage: make-samples FOLDER [SEED]\n"
                     "Writes janvier.dbf ... decembre.dbf, one synthetic year, into FOLDER.\n"
                     "The default seed makes the files shipped in samples/.\n";
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::cerr << "make-samples: cannot make " << folder << ": " << error.message() << '\n';
        return 1;
    }

    TSampleRandom random(seed);
    TCarry carry;
    for (std::size_t m = 0; m < kMonths; ++m) {
        const TMonthClimate& month = kMonthClimate[m];
        const auto days = MakeMonth(month, carry, random);
        const auto path = folder / std::string(TMonthNames::Rows[m].FileName);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        const std::string text = MonthText(days, month.Days);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.close();
        if (!out) {
            std::cerr << "make-samples: cannot write " << path << '\n';
            return 1;
        }
    }
    return 0;
}
