#include "forecast/Analogues.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <utility>

#include "data/Calendar.h"

// The upper bound for the day comes from DaysInMonth for that very year, so 29 February passes in
// leap years alone.
bool IsValidDate(const TCalendarDate& date) {
    return date.Year >= 1 && date.Year <= 9999 && date.Day >= 1 && date.Day <= DaysInMonth(date.Year, date.Month);
}

// Howard Hinnant's days_from_civil: the year is counted from March, so that
// the leap day comes last and every month's offset is one formula.
std::int32_t DayNumber(const TCalendarDate& date) {
    // January and February belong to the year that began the previous March: 15 January 2025 is
    // counted in 2024.
    const std::int32_t year = date.Month <= 2 ? date.Year - 1 : date.Year;
    // Integer division truncates toward zero, so a negative year is first lowered by 399 to round
    // down: year -1 gives -400 / 400 = -1, not 0.
    const std::int32_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int32_t yearOfEra = year - era * 400;
    // Days since 1 March, from 0. For 1 January the shifted month is 10, and (153 * 10 + 2) / 5 =
    // 306.
    const std::int32_t dayOfYear = (153 * (date.Month + (date.Month > 2 ? -3 : 9)) + 2) / 5 + date.Day - 1;
    // No term for the 400-year leap day is needed: yearOfEra stays within 0..399, and that day
    // ends the era.
    const std::int32_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era of 400 years has 146097 days, and 719468 moves the origin from 1 March of year 0 to 1
    // January 1970, which gives exactly 0.
    return era * 146097 + dayOfEra - 719468;
}

// The inverse of DayNumber, undoing its steps in reverse: era, year of the era, day counted from
// March, then month and day.
TCalendarDate DateOfDayNumber(std::int32_t dayNumber) {
    const std::int32_t z = dayNumber + 719468;
    const std::int32_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int32_t dayOfEra = z - era * 146097;
    // Leap days are taken out before dividing by 365. On the era's last day, 146096 - 100 + 4 - 1
    // = 145999, which still gives year 399; without the last term it would give 400.
    const std::int32_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int32_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Inverts the month formula of DayNumber: day 306 gives (1530 + 2) / 153 = 10, which is
    // January, and the next line then finds day 1.
    const std::int32_t monthFromMarch = (5 * dayOfYear + 2) / 153;
    const std::int32_t day = dayOfYear - (153 * monthFromMarch + 2) / 5 + 1;
    const std::int32_t month = monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9;
    // January and February get back the year that DayNumber took from them.
    const std::int32_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    return {year, month, day};
}

namespace {

bool IsCodeIn(std::int32_t code, std::int32_t last) {
    return code >= 1 && code <= last;
}

// Beyond this magnitude a value is no observation; refusing it keeps every
// sum of differences finite.
constexpr double kLargestValue = 1e6;

bool IsPlausible(double value) {
    return std::isfinite(value) && std::fabs(value) <= kLargestValue;
}

// For error messages only, without zero padding: 2025-6-1. It is local to this file and distinct
// from the French DateText of AnalogueText.h.
std::string DateText(const TCalendarDate& date) {
    return std::to_string(date.Year) + "-" + std::to_string(date.Month) + "-" + std::to_string(date.Day);
}

} // namespace

bool IsPlausibleDay(const TArchiveDay& day) {
    return IsPlausible(day.TempMin) && IsPlausible(day.TempMax) && IsPlausible(day.Rain) &&
           (!HasMeanTemperature(day) || IsPlausible(day.Aux4)) && IsPlausible(day.Aux1) && IsPlausible(day.Aux2) &&
           IsPlausible(day.Aux3) && (std::isnan(day.Pressure) || IsPlausible(day.Pressure));
}

TDayArchive::TDayArchive(std::vector<TArchiveDay> days) : Days_(std::move(days)) {
    DayNumbers_.reserve(Days_.size());
    for (const auto& day : Days_) {
        if (!IsValidDate(day.Date))
            throw std::invalid_argument("archive: impossible date " + DateText(day.Date));
        if ((HasDirection(day) && !IsCodeIn(day.DirCode, 8)) || !IsCodeIn(day.SpeedCode, 4) ||
            !IsCodeIn(day.SkyCode, 4))
            throw std::invalid_argument("archive: a code outside its table on " + DateText(day.Date));
        if (!IsPlausibleDay(day))
            throw std::invalid_argument("archive: a value beyond 1e6 or not finite on " + DateText(day.Date));
        const std::int32_t number = DayNumber(day.Date);
        if (!DayNumbers_.empty() && number <= DayNumbers_.back())
            throw std::invalid_argument("archive: dates not increasing at " + DateText(day.Date));
        DayNumbers_.push_back(number);
    }
    if (DayNumbers_.empty())
        return;
    FirstDayNumber_ = DayNumbers_.front();
    IndexByDayNumber_.assign(static_cast<std::size_t>(DayNumbers_.back() - FirstDayNumber_ + 1), -1);
    for (std::size_t i = 0; i < DayNumbers_.size(); ++i)
        IndexByDayNumber_[static_cast<std::size_t>(DayNumbers_[i] - FirstDayNumber_)] = static_cast<std::int32_t>(i);
}

std::int32_t TDayArchive::IndexOf(std::int32_t dayNumber) const {
    // Subtracted in 64 bits, so that no day number a caller passes can overflow.
    const std::int64_t offset = static_cast<std::int64_t>(dayNumber) - FirstDayNumber_;
    if (offset < 0 || offset >= static_cast<std::int64_t>(IndexByDayNumber_.size()))
        return -1;
    return IndexByDayNumber_[static_cast<std::size_t>(offset)];
}

// The check matters because DayNumber would turn an impossible date into a real one: 31 June has
// the same number as 1 July.
std::int32_t TDayArchive::IndexOf(const TCalendarDate& date) const {
    return IsValidDate(date) ? IndexOf(DayNumber(date)) : -1;
}

TAnalogueSettings DefaultAnalogueSettings() {
    return {};
}

std::int32_t SectorDistance(std::int32_t a, std::int32_t b) {
    // Codes 2 and 7 are 5 apart one way and 8 - 5 = 3 the other, so the distance is 3.
    const std::int32_t apart = std::abs(a - b);
    return std::min(apart, 8 - apart);
}

namespace {

// The units of the distance's terms (see TAnalogueSettings).
constexpr double kWindUnit = 5.0;        // km/h
constexpr double kCloudUnit = 2.0;       // oktas
constexpr double kTemperatureUnit = 3.0; // degrees C
constexpr double kHumidityUnit = 10.0;   // %
constexpr double kRainUnit = 5.0;        // mm
constexpr double kPressureUnit = 5.0;    // hPa

constexpr double kCompass = 8.0;

// A sky that cannot be seen (9) is taken as overcast (8).
double Cloud(const TArchiveDay& day) {
    return day.Aux3 >= 9 ? 8.0 : static_cast<double>(day.Aux3);
}

double DayDistance(const TArchiveDay& a, const TArchiveDay& b, const TAnalogueSettings& settings) {
    // The weights of the terms left out for a value missing on either day.
    double leftOut = 0.0;
    double distance = 0.0;
    if (HasDirection(a) && HasDirection(b))
        distance = settings.DirectionWeight * SectorDistance(a.DirCode, b.DirCode);
    else
        leftOut += settings.DirectionWeight;
    double temperatures = std::fabs(a.TempMin - b.TempMin) + std::fabs(a.TempMax - b.TempMax);
    if (settings.UseAuxFields) {
        if (HasMeanWind(a) && HasMeanWind(b))
            distance += settings.WindWeight * std::fabs(static_cast<double>(a.Aux1 - b.Aux1)) / kWindUnit;
        else
            distance += settings.WindWeight * std::abs(a.SpeedCode - b.SpeedCode);
        if (HasCloudCover(a) && HasCloudCover(b))
            distance += settings.SkyWeight * std::fabs(Cloud(a) - Cloud(b)) / kCloudUnit;
        else
            distance += settings.SkyWeight * std::abs(a.SkyCode - b.SkyCode);
        if (HasHumidity(a) && HasHumidity(b))
            distance += settings.HumidityWeight * std::fabs(static_cast<double>(a.Aux2 - b.Aux2)) / kHumidityUnit;
        else
            leftOut += settings.HumidityWeight;
        // Without the mean temperature, the two others count for the three.
        if (HasMeanTemperature(a) && HasMeanTemperature(b))
            temperatures += std::fabs(a.Aux4 - b.Aux4);
        else
            temperatures *= 1.5;
    } else {
        distance += settings.WindWeight * std::abs(a.SpeedCode - b.SpeedCode);
        distance += settings.SkyWeight * std::abs(a.SkyCode - b.SkyCode);
    }
    distance += settings.TemperatureWeight * temperatures / kTemperatureUnit;
    distance += settings.RainWeight * std::fabs(a.Rain - b.Rain) / kRainUnit;
    // The pressure counts where both days have it (NaN otherwise).
    const double pressure = std::fabs(a.Pressure - b.Pressure);
    const bool withPressure = !std::isnan(pressure);
    if (withPressure)
        distance += settings.PressureWeight * pressure / kPressureUnit;
    if (leftOut == 0.0)
        return distance;
    // A sum with terms fewer is scaled by the weights of all the terms over
    // those present, so that a pair is not nearer for lacking a value alone.
    // The weights present are summed in one order whatever is missing, so
    // that a day without its humidity alone gives the distance it always
    // gave.
    const double present = (HasDirection(a) && HasDirection(b) ? settings.DirectionWeight : 0.0) + settings.WindWeight +
                           settings.SkyWeight + settings.TemperatureWeight + settings.RainWeight +
                           (withPressure ? settings.PressureWeight : 0.0);
    return present > 0.0 ? distance * ((present + leftOut) / present) : distance;
}

// The difference of the two evenings' changes of pressure since their day
// before, where all four days have it; each evening has its day before.
double PressureChangeDistance(const TArchiveDay& a, const TArchiveDay& aBefore, const TArchiveDay& b,
                              const TArchiveDay& bBefore, const TAnalogueSettings& settings) {
    // Changes are compared, not levels: a fall of 10 hPa against a fall of 5 gives a gap of 5, one
    // unit. A NaN in any of the four readings carries through to the gap, and the term then adds
    // nothing.
    const double gap = std::fabs((a.Pressure - aBefore.Pressure) - (b.Pressure - bBefore.Pressure));
    return std::isnan(gap) ? 0.0 : settings.PressureWeight * gap / kPressureUnit;
}

// Neighbours in the archive may be far apart in the calendar because gaps are allowed, so the day
// numbers are compared. The test on the index comes first, since index - 1 must exist to be read.
bool HasDayBefore(const TDayArchive& archive, std::int32_t index) {
    return index > 0 && archive.DayNumberAt(index - 1) == archive.DayNumberAt(index) - 1;
}

bool HasDayAfter(const TDayArchive& archive, std::int32_t index) {
    return index + 1 < archive.Size() && archive.DayNumberAt(index + 1) == archive.DayNumberAt(index) + 1;
}

// The archive's operator[] and DayNumberAt do not check their index, so the public functions call
// this before reading.
void CheckIndex(const TDayArchive& archive, std::int32_t index) {
    if (index < 0 || index >= archive.Size())
        throw std::out_of_range("archive: day index outside the archive");
}

// The day number of the given calendar date in another year; 29 February
// becomes 28 February in a common year.
std::int32_t SameDateIn(std::int32_t year, const TCalendarDate& date) {
    return DayNumber({year, date.Month, std::min(date.Day, DaysInMonth(year, date.Month))});
}

// The 10th and 90th percentiles of the analogues' values, by nearest rank:
// of n values in increasing order, the ceil(n / 10)-th and the
// ceil(9n / 10)-th, in whole numbers so that no rounding can move them.
// Selected, not sorted: two selections cost less than a sort.
void Percentiles(std::vector<double>& values, TValueInterval& interval) {
    const std::size_t n = values.size();
    // Adding 9 before dividing rounds up, and the -1 makes the rank an offset: 25 values give
    // offsets 2 and 22, the 3rd and the 23rd. There must be at least one value.
    const auto low = values.begin() + static_cast<std::ptrdiff_t>((n + 9) / 10 - 1);
    const auto high = values.begin() + static_cast<std::ptrdiff_t>((9 * n + 9) / 10 - 1);
    std::nth_element(values.begin(), low, values.end());
    interval.Low = *low;
    // The first selection left nothing smaller than *low after it, so the second can start there.
    // Both reorder the caller's vector.
    std::nth_element(low, high, values.end());
    interval.High = *high;
}

// Starts at code 1 because index 0 is unused; the strict comparison keeps the lowest code on a
// tie.
template <std::size_t N> std::int32_t MostProbable(const std::array<double, N>& probabilities) {
    std::size_t best = 1;
    for (std::size_t code = 2; code < N; ++code)
        if (probabilities[code] > probabilities[best])
            best = code;
    return static_cast<std::int32_t>(best);
}

TAnalogueForecast Persistence(const TDayArchive& archive, std::int32_t evening, TAnalogueForecast forecast) {
    const TArchiveDay& day = archive[evening];
    // A calm evening says nothing of tomorrow's direction: every one alike.
    if (HasDirection(day))
        forecast.Direction[static_cast<std::size_t>(day.DirCode)] = 1.0;
    else
        std::fill(forecast.Direction.begin() + 1, forecast.Direction.end(), 1.0 / kCompass);
    forecast.Speed[static_cast<std::size_t>(day.SpeedCode)] = 1.0;
    forecast.Sky[static_cast<std::size_t>(day.SkyCode)] = 1.0;
    forecast.DirectionCode = HasDirection(day) ? day.DirCode : 1;
    forecast.SpeedCode = day.SpeedCode;
    forecast.SkyCode = day.SkyCode;
    forecast.TempMin = {day.TempMin, day.TempMin, day.TempMin};
    forecast.TempMax = {day.TempMax, day.TempMax, day.TempMax};
    forecast.RainProbability = day.Rain >= 1.0 ? 1.0 : 0.0;
    return forecast;
}

} // namespace

double EveningDistance(const TDayArchive& archive, std::int32_t a, std::int32_t b, const TAnalogueSettings& settings) {
    CheckIndex(archive, a);
    CheckIndex(archive, b);
    double distance = DayDistance(archive[a], archive[b], settings);
    // Where either evening lacks its day before, both are compared on the day alone, while
    // ScanCandidates drops such a candidate. The share scales the previous day's distance but not
    // the pressure change, which counts with its full weight.
    if (settings.PreviousDayShare != 0.0 && HasDayBefore(archive, a) && HasDayBefore(archive, b))
        distance += settings.PreviousDayShare * DayDistance(archive[a - 1], archive[b - 1], settings) +
                    PressureChangeDistance(archive[a], archive[a - 1], archive[b], archive[b - 1], settings);
    return distance;
}

void ScanCandidates(const TDayArchive& archive, std::int32_t evening, const TAnalogueSettings& settings,
                    std::vector<TCandidate>& candidates) {
    CheckIndex(archive, evening);
    candidates.clear();
    const TArchiveDay& eveningDay = archive[evening];
    const std::int32_t eveningNumber = archive.DayNumberAt(evening);
    // The day before counts only when both evenings have one; an evening
    // without one is compared on itself alone.
    const bool usePreviousDay = settings.PreviousDayShare != 0.0 && HasDayBefore(archive, evening);
    // At most 182 days each side makes a window of 365 days, so the windows of successive years
    // cannot overlap and no day is listed twice.
    const std::int32_t window = std::clamp(settings.WindowDays, 0, 182);
    // The window of the year before the archive's first can reach into it.
    const std::int32_t firstYear = archive[0].Date.Year - 1;
    // An upper bound, one full window for each year, so that the vector does not grow during the
    // scan.
    candidates.reserve(static_cast<std::size_t>(eveningDay.Date.Year - firstYear + 1) *
                       static_cast<std::size_t>(2 * window + 1));
    for (std::int32_t year = firstYear; year <= eveningDay.Date.Year; ++year) {
        const std::int32_t centre = SameDateIn(year, eveningDay.Date);
        // c + 1 <= e: nothing after the evening is ever read.
        const std::int32_t last = std::min(centre + window, eveningNumber - 1);
        for (std::int32_t number = centre - window; number <= last; ++number) {
            const std::int32_t index = archive.IndexOf(number);
            // Skips days missing from the archive and days followed by a gap, since there would be
            // no next day to learn from.
            if (index < 0 || !HasDayAfter(archive, index))
                continue;
            // Without its day before, a candidate would have fewer terms in its sum and look
            // nearer than it is.
            if (usePreviousDay && !HasDayBefore(archive, index))
                continue;
            // The same terms as EveningDistance, with the checks on the days before already made;
            // the two must change together.
            double distance = DayDistance(eveningDay, archive[index], settings);
            if (usePreviousDay)
                distance +=
                    settings.PreviousDayShare * DayDistance(archive[evening - 1], archive[index - 1], settings) +
                    PressureChangeDistance(eveningDay, archive[evening - 1], archive[index], archive[index - 1],
                                           settings);
            candidates.push_back({distance, index});
        }
    }
}

TAnalogueForecast ForecastByAnalogues(const TDayArchive& archive, std::int32_t evening,
                                      const TAnalogueSettings& settings) {
    CheckIndex(archive, evening);
    const TArchiveDay& eveningDay = archive[evening];
    const std::int32_t eveningNumber = archive.DayNumberAt(evening);
    TAnalogueForecast forecast;
    forecast.Evening = evening;
    forecast.Date = DateOfDayNumber(eveningNumber + 1);

    std::vector<TCandidate> candidates;
    ScanCandidates(archive, evening, settings, candidates);
    forecast.CandidateCount = static_cast<std::int32_t>(candidates.size());
    if (candidates.empty())
        return Persistence(archive, evening, std::move(forecast));

    // The nearest first; equal distances in date order, so that the same
    // archive always gives the same analogues. The order is total, so
    // selecting the few kept then sorting them gives the same list as
    // sorting them all. One more than the analogues is kept: the nearest
    // candidate left out sets the weights.
    const auto nearer = [](const TCandidate& a, const TCandidate& b) {
        return a.Distance < b.Distance || (a.Distance == b.Distance && a.Index < b.Index);
    };
    const std::size_t used = std::min(candidates.size(), static_cast<std::size_t>(std::max(settings.AnalogueCount, 1)));
    const std::size_t kept = std::min(candidates.size(), used + 1);
    const auto keptEnd = candidates.begin() + static_cast<std::ptrdiff_t>(kept);
    if (kept < candidates.size())
        std::nth_element(candidates.begin(), keptEnd - 1, candidates.end(), nearer);
    std::sort(candidates.begin(), keptEnd, nearer);
    const double reference = candidates[kept - 1].Distance;
    std::vector<TAnalogue> analogues;
    analogues.reserve(used);
    for (std::size_t i = 0; i < used; ++i) {
        TAnalogue analogue{candidates[i].Index, candidates[i].Distance, 1.0};
        if (settings.WeighByDistance && reference > 0.0) {
            const double ratio = analogue.Distance / reference;
            analogue.Weight = std::max(1.0 - ratio * ratio, 1e-3);
        }
        analogues.push_back(analogue);
    }

    double total = 0.0;
    // The direction's total leaves out the analogues followed by a day
    // without one; the same sum as `total` when every day has one.
    double directionTotal = 0.0;
    double minChange = 0.0;
    double maxChange = 0.0;
    double rain = 0.0;
    std::vector<double> minValues;
    std::vector<double> maxValues;
    minValues.reserve(analogues.size());
    maxValues.reserve(analogues.size());
    for (const auto& analogue : analogues) {
        const TArchiveDay& day = archive[analogue.Index];
        const TArchiveDay& next = archive[analogue.Index + 1];
        const double weight = analogue.Weight;
        total += weight;
        if (HasDirection(next)) {
            directionTotal += weight;
            forecast.Direction[static_cast<std::size_t>(next.DirCode)] += weight;
        }
        forecast.Speed[static_cast<std::size_t>(next.SpeedCode)] += weight;
        forecast.Sky[static_cast<std::size_t>(next.SkyCode)] += weight;
        if (next.Rain >= 1.0)
            rain += weight;
        // Temperatures follow the analogues' change to the next day, added
        // to the evening's own value.
        minChange += weight * (next.TempMin - day.TempMin);
        maxChange += weight * (next.TempMax - day.TempMax);
        minValues.push_back(eveningDay.TempMin + (next.TempMin - day.TempMin));
        maxValues.push_back(eveningDay.TempMax + (next.TempMax - day.TempMax));
    }
    if (directionTotal > 0.0)
        for (auto& p : forecast.Direction)
            p /= directionTotal;
    else
        std::fill(forecast.Direction.begin() + 1, forecast.Direction.end(), 1.0 / kCompass);
    for (auto& p : forecast.Speed)
        p /= total;
    for (auto& p : forecast.Sky)
        p /= total;
    const double share = settings.PersistenceShare;
    if (share > 0.0) {
        // A calm evening keeps no direction: the analogues' alone.
        if (HasDirection(eveningDay))
            for (auto& p : forecast.Direction)
                p *= 1.0 - share;
        for (auto& p : forecast.Speed)
            p *= 1.0 - share;
        for (auto& p : forecast.Sky)
            p *= 1.0 - share;
        if (HasDirection(eveningDay))
            forecast.Direction[static_cast<std::size_t>(eveningDay.DirCode)] += share;
        forecast.Speed[static_cast<std::size_t>(eveningDay.SpeedCode)] += share;
        forecast.Sky[static_cast<std::size_t>(eveningDay.SkyCode)] += share;
    }
    forecast.DirectionCode = MostProbable(forecast.Direction);
    forecast.SpeedCode = MostProbable(forecast.Speed);
    forecast.SkyCode = MostProbable(forecast.Sky);
    forecast.RainProbability = rain / total;
    forecast.TempMin.Value = eveningDay.TempMin + minChange / total;
    forecast.TempMax.Value = eveningDay.TempMax + maxChange / total;
    Percentiles(minValues, forecast.TempMin);
    Percentiles(maxValues, forecast.TempMax);
    forecast.Analogues = std::move(analogues);
    return forecast;
}

TAnalogueForecast PersistenceForecast(const TDayArchive& archive, std::int32_t evening) {
    CheckIndex(archive, evening);
    TAnalogueForecast forecast;
    forecast.Evening = evening;
    forecast.Date = DateOfDayNumber(archive.DayNumberAt(evening) + 1);
    return Persistence(archive, evening, std::move(forecast));
}
