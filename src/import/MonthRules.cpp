#include "import/MonthRules.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <utility>

#include "data/Calendar.h"
#include "data/CodeTables.h"

namespace {

using TColumn = TStationColumn;

// The eight sectors of 45° centred on the compass points, clockwise from
// north. Whole degrees never fall on a boundary (22.5°, 67.5°, ...).
constexpr std::array<std::string_view, 8> kSectorCodes{"nn", "ne", "ee", "se", "ss", "so", "oo", "no"};

// Each sector's TWindDirection number, looked up once, at compile time.
constexpr std::array<std::int32_t, 8> kSectorDirections = [] {
    std::array<std::int32_t, 8> numbers{};
    for (std::size_t i = 0; i < numbers.size(); ++i)
        numbers[i] = NumberFromFileCode<TWindDirection>(kSectorCodes[i]).value_or(0);
    return numbers;
}();

std::int32_t DirectionOf(std::int32_t degrees) {
    return kSectorDirections[static_cast<std::size_t>((degrees + 22) / 45 % 8)];
}

// A code's number from its file code, at compile time: the records get
// their numbers from the codes they are written with, never from where a
// row stands in its table.
template <class Table> constexpr std::int32_t CodeNumber(std::string_view fileCode) {
    return NumberFromFileCode<Table>(fileCode).value_or(0);
}

constexpr std::int32_t kSpeedWeak = CodeNumber<TWindSpeed>("fa");
constexpr std::int32_t kSpeedModerate = CodeNumber<TWindSpeed>("mo");
constexpr std::int32_t kSpeedFairlyStrong = CodeNumber<TWindSpeed>("af");
constexpr std::int32_t kSpeedVeryStrong = CodeNumber<TWindSpeed>("tf");
constexpr std::int32_t kSkySunny = CodeNumber<TSkyState>("so");
constexpr std::int32_t kSkyFewClouds = CodeNumber<TSkyState>("pn");
constexpr std::int32_t kSkyCloudy = CodeNumber<TSkyState>("co");
constexpr std::int32_t kSkyOvercast = CodeNumber<TSkyState>("tc");
static_assert(kSpeedWeak != 0 && kSpeedModerate != 0 && kSpeedFairlyStrong != 0 && kSpeedVeryStrong != 0 &&
              kSkySunny != 0 && kSkyFewClouds != 0 && kSkyCloudy != 0 && kSkyOvercast != 0);

// Daily mean wind in 0.1 m/s: below 3.4 m/s faible, to 5.4 modéré, to 7.9
// assez fort, then très fort.
std::int32_t SpeedOf(std::int32_t fg) {
    if (fg < 34)
        return kSpeedWeak;
    if (fg <= 54)
        return kSpeedModerate;
    if (fg <= 79)
        return kSpeedFairlyStrong;
    return kSpeedVeryStrong;
}

// Cloud cover in oktas (9: the sky cannot be seen), with the rain and the
// wind making a grey sky a stormy one.
std::int32_t SkyOfCloudCover(std::int32_t ng, std::int32_t rh, std::int32_t speed) {
    if (ng >= 8)
        return kSkyOvercast;
    if (ng >= 6)
        return rh >= 100 || speed == kSpeedVeryStrong ? kSkyOvercast : kSkyCloudy;
    if (ng >= 3)
        return kSkyFewClouds;
    return kSkySunny;
}

// 0.1 m/s to whole km/h, halves up: × 3.6, rounded. In 64 bits, as the
// station may give any 32-bit value.
std::int32_t KilometresPerHour(std::int32_t fg) {
    return static_cast<std::int32_t>((std::int64_t{fg} * 36 + 50) / 100);
}

// The range a needed value must be in for its month to be written; outside
// it the value makes no sense for the codes derived from it.
struct TValueRange {
    std::int64_t Lowest;
    std::int64_t Highest;
};

// Beyond the physical ranges a value is no measurement (a typing slip, a
// missing-value code, a file damaged): no air on Earth is below -90 °C or
// above +60 °C, no daily mean wind above 100 m/s, no day has 2000 mm of rain
// or more than 24 h of sunshine.
using TValueRanges = std::array<TValueRange, kStationColumnCount>;
constexpr TValueRanges kValueRanges{{
    {0, 360},    // DDVEC, degrees; 0 calm
    {0, 1000},   // FG, 0.1 m/s
    {-900, 600}, // TG, 0.1 °C
    {-900, 600}, // TN
    {-900, 600}, // TX
    {-1, 240},   // SQ, 0.1 h; -1 below 0.05 h
    {-1, 20000}, // RH, 0.1 mm; -1 below 0.05 mm
    {0, 9},      // NG
    {0, 100},    // UG
}};

// Météo-France's: NG holds SIGMA, a percentage.
constexpr TValueRanges kSunshineValueRanges = [] {
    TValueRanges ranges = kValueRanges;
    ranges[static_cast<std::size_t>(TColumn::Ng)] = {0, 100};
    return ranges;
}();

const TValueRanges& RangesOf(TRecordSource source) {
    return source == TRecordSource::MeteoFrance ? kSunshineValueRanges : kValueRanges;
}

// What a value is, named as its source names it and said in French, for
// the months left out.
struct TValueWords {
    std::string_view Name;
    std::string_view French;
};
using TSourceWords = std::array<TValueWords, kStationColumnCount>;
constexpr TSourceWords kKnmiWords{{{"DDVEC", "direction du vent"},
                                   {"FG", "vitesse moyenne du vent"},
                                   {"TG", "température moyenne"},
                                   {"TN", "température minimale"},
                                   {"TX", "température maximale"},
                                   {"SQ", "ensoleillement"},
                                   {"RH", "précipitations"},
                                   {"NG", "nébulosité"},
                                   {"UG", "humidité relative"}}};
constexpr TSourceWords kEcadWords{{{"DD", "direction du vent"},
                                   {"FG", "vitesse moyenne du vent"},
                                   {"TG", "température moyenne"},
                                   {"TN", "température minimale"},
                                   {"TX", "température maximale"},
                                   {"SS", "ensoleillement"},
                                   {"RR", "précipitations"},
                                   {"CC", "nébulosité"},
                                   {"HU", "humidité relative"}}};
constexpr TSourceWords kMeteoFranceWords{{{"DXY", "direction du vent le plus fort"},
                                          {"FFM", "vent moyen"},
                                          {"TM", "température moyenne"},
                                          {"TN", "température minimale"},
                                          {"TX", "température maximale"},
                                          {"INST", "insolation"},
                                          {"RR", "précipitations de la veille"},
                                          {"SIGMA", "fraction d'insolation"},
                                          {"UM", "humidité relative"}}};

const TSourceWords& WordsOf(TRecordSource source) {
    return source == TRecordSource::MeteoFrance ? kMeteoFranceWords
           : source == TRecordSource::Ecad      ? kEcadWords
                                                : kKnmiWords;
}

// "nébulosité (NG)"
std::string Said(const TSourceWords& words, std::size_t k) {
    return std::string(words[k].French) + " (" + std::string(words[k].Name) + ")";
}

// The columns whose range leaves out some 32-bit values, in order.
struct TLimitedColumns {
    std::array<std::size_t, kStationColumnCount> Columns{};
    std::size_t Count = 0;
};

constexpr TLimitedColumns kLimitedColumns = [] {
    TLimitedColumns limited;
    for (std::size_t k = 0; k < kStationColumnCount; ++k)
        if (kValueRanges[k].Lowest > INT32_MIN || kValueRanges[k].Highest < INT32_MAX ||
            kSunshineValueRanges[k].Lowest > INT32_MIN || kSunshineValueRanges[k].Highest < INT32_MAX)
            limited.Columns[limited.Count++] = k;
    return limited;
}();

// Tenths, -1 ("below 0.05") counting as 0.
std::int32_t TraceAsZero(std::int32_t tenths) {
    return tenths == -1 ? 0 : tenths;
}

// The direction each day of the record takes: its own, or for a calm day
// that of the nearest earlier day with a direction, or when there is none,
// of the nearest later one. 0 where there is no direction at all.
std::vector<std::int32_t> Directions(const std::vector<TStationDay>& days) {
    std::vector<std::int32_t> directions(days.size(), 0);
    std::int32_t last = 0;
    std::int32_t first = 0;
    for (std::size_t i = 0; i < days.size(); ++i) {
        const TStationDay& day = days[i];
        if (!day.Has(TColumn::Ddvec))
            continue;
        const std::int32_t degrees = day.Value(TColumn::Ddvec);
        if (degrees >= 1 && degrees <= 360) {
            last = DirectionOf(degrees);
            if (first == 0)
                first = last;
            directions[i] = last;
        } else if (degrees == 0) {
            directions[i] = last; // 0 until a day with a direction is met
        }
    }
    for (std::size_t i = 0; i < days.size() && directions[i] == 0; ++i)
        directions[i] = first;
    return directions;
}

// What keeps one day out of its month file, told by numbers: the needed
// columns not measured, those measured outside their range with their
// values, and a calm day with no direction to take. Two days with the same
// fault have the same text (FaultText), so runs of days are made on these
// and only the runs shown get a text.
struct TDayFault {
    std::uint32_t Blank = 0;
    std::uint32_t Outside = 0;
    bool NoDirection = false;
    std::array<std::int32_t, kStationColumnCount> Values{}; // of the columns outside, 0 elsewhere

    bool Any() const { return Blank != 0 || Outside != 0 || NoDirection; }
    bool operator==(const TDayFault&) const = default;
};

// The columns whose absence keeps a day out: all but the humidity and the
// sunshine, which are written as their marks instead.
constexpr std::uint32_t kOptionalColumns =
    1u << static_cast<unsigned>(TColumn::Ug) | 1u << static_cast<unsigned>(TColumn::Sq);
constexpr std::uint32_t kNeededColumns = ((1u << kStationColumnCount) - 1) & ~kOptionalColumns;

std::uint32_t OutsideColumns(const TStationDay& day, const TValueRanges& ranges) {
    // Only the columns with a range narrower than a 32-bit value can be
    // outside it, each tested without a branch.
    std::uint32_t outside = 0;
    for (std::size_t i = 0; i < kLimitedColumns.Count; ++i) {
        const std::size_t k = kLimitedColumns.Columns[i];
        const std::int32_t value = day.Values[k];
        const auto below = static_cast<std::uint32_t>(value < static_cast<std::int32_t>(ranges[k].Lowest));
        const auto above = static_cast<std::uint32_t>(value > static_cast<std::int32_t>(ranges[k].Highest));
        outside |= (below | above) << k;
    }
    // A maximum below the minimum of the same day is no pair of
    // measurements (TN and TX swapped in a column line): both are out.
    constexpr std::uint32_t kPair = 1u << static_cast<unsigned>(TColumn::Tn) | 1u << static_cast<unsigned>(TColumn::Tx);
    if ((day.Measured & kPair) == kPair && day.Value(TColumn::Tx) < day.Value(TColumn::Tn))
        outside |= kPair;
    return outside & day.Measured;
}

TDayFault FaultOf(const TStationDay& day, std::int32_t direction, const TValueRanges& ranges) {
    TDayFault fault;
    fault.Blank = ~day.Measured & kNeededColumns;
    fault.Outside = OutsideColumns(day, ranges) & kNeededColumns;
    for (std::size_t k = 0; k < kStationColumnCount && fault.Outside != 0; ++k)
        if ((fault.Outside >> k & 1u) != 0)
            fault.Values[k] = day.Values[k];
    fault.NoDirection = fault.Blank == 0 && fault.Outside == 0 && direction == 0;
    return fault;
}

// The words after "jour N ".
std::string FaultText(const TDayFault& fault, const TSourceWords& words) {
    std::string blanks;
    std::string outside;
    for (std::size_t k = 0; k < kStationColumnCount; ++k) {
        const std::string name = Said(words, k);
        if ((fault.Blank >> k & 1u) != 0)
            blanks += (blanks.empty() ? "" : ", ") + name;
        else if ((fault.Outside >> k & 1u) != 0)
            outside += (outside.empty() ? "" : ", ") + name + " hors limites (" + std::to_string(fault.Values[k]) + ")";
    }
    std::string text;
    if (!blanks.empty())
        text = "sans " + blanks;
    if (!outside.empty())
        text += (text.empty() ? "avec " : ", avec ") + outside;
    if (fault.NoDirection)
        text = "sans direction (jour calme, et aucun jour du fichier n'a de direction)";
    return text;
}

TMonthRecord RecordOf(const TStationDay& day, std::int32_t direction, TRecordSource source) {
    TMonthRecord record;
    const std::int32_t fg = day.Value(TColumn::Fg);
    record.Day = day.Day;
    record.Aux1 = KilometresPerHour(fg);
    // The humidity and the sunshine, where measured within their range.
    const std::uint32_t usable = day.Measured & ~OutsideColumns(day, RangesOf(source));
    const auto has = [&](TColumn column) { return (usable >> static_cast<unsigned>(column) & 1u) != 0; };
    record.Aux2 = has(TColumn::Ug) ? day.Value(TColumn::Ug) : kNoHumidity;
    record.Aux3 = day.Value(TColumn::Ng);
    record.Aux4 = day.Value(TColumn::Tg);
    record.TempMax = day.Value(TColumn::Tx);
    record.TempMin = day.Value(TColumn::Tn);
    record.Direction = direction;
    record.Speed = SpeedOf(fg);
    record.Sky = SkyOfCloudCover(day.Value(TColumn::Ng), day.Value(TColumn::Rh), record.Speed);
    if (source == TRecordSource::MeteoFrance) {
        record.Aux3 = kNoCloudCover;
        record.Sky = SunshineSky(day.Value(TColumn::Ng));
    }
    record.Sun = has(TColumn::Sq) ? TraceAsZero(day.Value(TColumn::Sq)) : kNoSunshine;
    record.Rain = TraceAsZero(day.Value(TColumn::Rh));
    record.Calm = day.Value(TColumn::Ddvec) == 0;
    return record;
}

// Consecutive days with the same fault, shown together.
struct TFaultRun {
    std::int32_t First = 0;
    std::int32_t Last = 0;
    bool Absent = false;
    TDayFault Fault;
};

std::string RunText(const TFaultRun& run, const TSourceWords& words) {
    std::string days =
        "jours " + std::to_string(run.First) + (run.Last == run.First + 1 ? " et " : " à ") + std::to_string(run.Last);
    if (run.First == run.Last)
        days = "jour " + std::to_string(run.First);
    if (run.Absent)
        return days + (run.First == run.Last ? " absent" : " absents");
    return days + " " + FaultText(run.Fault, words);
}

// `lacking`: the needed values that no day of the month has (every day
// absent: none).
std::string LeftOutReason(const std::vector<TFaultRun>& runs, std::optional<std::uint32_t> lacking,
                          const TSourceWords& words) {
    // A month that lacks a value on every day it has is said by that
    // value alone, without its days, so that months in a row make one run
    // ("pas de nébulosité (NG)"): whatever else its days lack, that is
    // what keeps it out.
    if (!lacking)
        return "aucun jour dans le relevé";
    if (*lacking != 0) {
        std::vector<std::string> values;
        for (std::size_t k = 0; k < kStationColumnCount; ++k)
            if ((*lacking >> k & 1u) != 0)
                values.push_back(Said(words, k));
        std::string text = "pas de " + values.front();
        for (std::size_t i = 1; i < values.size(); ++i)
            text += (i + 1 == values.size() ? " ni de " : ", de ") + values[i];
        return text;
    }
    constexpr std::size_t kRunsShown = 3;
    std::string reason;
    std::int32_t daysNotShown = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (i < kRunsShown)
            reason += (i == 0 ? "" : " ; ") + RunText(runs[i], words);
        else
            daysNotShown += runs[i].Last - runs[i].First + 1;
    }
    if (daysNotShown > 0)
        reason += " ; et " + std::to_string(daysNotShown) + (daysNotShown == 1 ? " autre jour" : " autres jours");
    return reason;
}

// A month's text is made in a buffer on the stack, then copied once into
// the string: a month is at most 31 records of twelve fields. Most numbers
// are of one or two digits, written here; to_chars writes the others.
char* PutInteger(char* at, std::int64_t value) {
    if (value >= 0 && value < 100) {
        if (value >= 10)
            *at++ = static_cast<char>('0' + value / 10);
        *at++ = static_cast<char>('0' + value % 10);
        return at;
    }
    return std::to_chars(at, at + 24, value).ptr;
}

// Tenths with one decimal: -5 gives -0.5, 123 gives 12.3.
char* PutTenths(char* at, std::int32_t tenths) {
    std::int64_t value = tenths;
    if (value < 0) {
        *at++ = '-';
        value = -value;
    }
    at = PutInteger(at, value / 10);
    *at++ = '.';
    *at++ = static_cast<char>('0' + value % 10);
    return at;
}

char* PutCode(char* at, std::string_view code) {
    for (const char c : code)
        *at++ = c;
    return at;
}

} // namespace

std::int32_t SunshineSky(std::int32_t sigma) {
    if (sigma >= kSunshineSkyThresholds[0])
        return kSkySunny;
    if (sigma >= kSunshineSkyThresholds[1])
        return kSkyFewClouds;
    if (sigma >= kSunshineSkyThresholds[2])
        return kSkyCloudy;
    return kSkyOvercast;
}

std::int32_t CloudCoverSky(std::int32_t ng, std::int32_t rh, std::int32_t fg) {
    return SkyOfCloudCover(ng, rh, SpeedOf(fg));
}

std::array<std::int32_t, 3> ChooseSunshineThresholds(const std::vector<std::pair<std::int32_t, std::int32_t>>& days) {
    std::array<std::size_t, 102> atLeast{}; // days whose share is at least p, for p = 0..101
    std::array<std::size_t, 3> sunnier{};   // days sunny; sunny or few clouds; ... or cloudy
    for (const auto& [share, sky] : days) {
        const auto p = static_cast<std::size_t>(std::clamp(share, 0, 100));
        for (std::size_t q = 0; q <= p; ++q)
            ++atLeast[q];
        const std::size_t rank = sky == kSkySunny ? 0 : sky == kSkyFewClouds ? 1 : sky == kSkyCloudy ? 2 : 3;
        for (std::size_t k = rank; k < 3; ++k)
            ++sunnier[k];
    }
    std::array<std::int32_t, 3> thresholds{};
    for (std::size_t k = 0; k < 3; ++k) {
        // Compared in whole counts: |atLeast - sunnier| over the same days.
        std::size_t best = 0;
        for (std::size_t p = 1; p < atLeast.size(); ++p) {
            const auto gap = [&](std::size_t q) {
                return atLeast[q] > sunnier[k] ? atLeast[q] - sunnier[k] : sunnier[k] - atLeast[q];
            };
            if (gap(p) < gap(best))
                best = p;
        }
        thresholds[k] = static_cast<std::int32_t>(best);
    }
    return thresholds;
}

std::vector<TLeftOutRun> LeftOutRuns(const std::vector<TMonthLeftOut>& months) {
    std::vector<TLeftOutRun> runs;
    for (const TMonthLeftOut& month : months) {
        if (!runs.empty()) {
            TLeftOutRun& run = runs.back();
            const std::int32_t next = run.LastYear * 12 + run.LastMonth;
            if (month.Year * 12 + month.Month - 1 == next && month.Reason == run.Reason) {
                run.LastYear = month.Year;
                run.LastMonth = month.Month;
                continue;
            }
        }
        runs.push_back({month.Year, month.Month, month.Year, month.Month, month.Reason});
    }
    return runs;
}

TImportPlan PlanImport(const TStationRecord& record, const TImportOptions& options) {
    TImportPlan plan;
    const std::vector<TStationDay>& days = record.Days;
    if (days.empty())
        return plan;
    const std::vector<std::int32_t> directions = Directions(days);
    const TValueRanges& ranges = RangesOf(record.Source);
    const TSourceWords& words = WordsOf(record.Source);
    const TStationDay& last = days.back();
    const std::int32_t firstKey = days.front().Year * 12 + days.front().Month - 1;
    const std::int32_t lastKey = last.Year * 12 + last.Month - 1;
    std::int32_t fromKey = firstKey;
    std::int32_t toKey = lastKey;
    if (options.FirstYear)
        fromKey = std::max(fromKey, *options.FirstYear * 12);
    if (options.LastYear)
        toKey = std::min(toKey, *options.LastYear * 12 + 11);

    std::size_t at = 0;
    for (std::int32_t key = fromKey; key <= toKey; ++key) {
        const std::int32_t year = key / 12;
        const std::int32_t month = key % 12 + 1;
        while (at < days.size() && days[at].Year * 12 + days[at].Month - 1 < key)
            ++at;
        const std::int32_t length = key == lastKey ? last.Day : DaysInMonth(year, month);

        TMonthPlan planned{year, month, {}};
        planned.Records.reserve(static_cast<std::size_t>(length));
        std::vector<TFaultRun> runs;
        std::optional<std::uint32_t> lacking; // the values no day of the month has
        const auto fault = [&](std::int32_t day, bool absent, const TDayFault& dayFault) {
            if (!runs.empty() && runs.back().Last == day - 1 && runs.back().Absent == absent &&
                runs.back().Fault == dayFault) {
                runs.back().Last = day;
                return;
            }
            runs.push_back({day, day, absent, dayFault});
        };
        for (std::int32_t dayOfMonth = 1; dayOfMonth <= length; ++dayOfMonth) {
            if (at >= days.size() || days[at].Year != year || days[at].Month != month || days[at].Day != dayOfMonth) {
                fault(dayOfMonth, true, {});
                continue;
            }
            const TStationDay& day = days[at];
            const std::int32_t direction = directions[at];
            ++at;
            const TDayFault dayFault = FaultOf(day, direction, ranges);
            lacking = lacking.value_or(~0u) & dayFault.Blank;
            if (dayFault.Any())
                fault(dayOfMonth, false, dayFault);
            else if (runs.empty())
                planned.Records.push_back(RecordOf(day, direction, record.Source));
        }
        if (runs.empty())
            plan.Months.push_back(std::move(planned));
        else
            plan.LeftOut.push_back({year, month, LeftOutReason(runs, lacking, words)});
    }
    return plan;
}

std::string MonthFileText(const std::vector<TMonthRecord>& records) {
    // Four integers of up to 11 characters, six tenths of up to 13, three
    // codes of 2, twelve separators: 150 at most a record.
    constexpr std::size_t kLongestRecord = 150;
    constexpr std::size_t kRecordsAtOnce = 32;
    char buffer[kRecordsAtOnce * kLongestRecord];
    std::string text;
    for (std::size_t from = 0; from < records.size(); from += kRecordsAtOnce) {
        char* at = buffer;
        const std::size_t to = std::min(records.size(), from + kRecordsAtOnce);
        for (std::size_t i = from; i < to; ++i) {
            const TMonthRecord& r = records[i];
            at = PutInteger(at, r.Day);
            *at++ = ' ';
            at = PutInteger(at, r.Aux1);
            *at++ = ' ';
            at = PutInteger(at, r.Aux2);
            *at++ = ' ';
            at = PutInteger(at, r.Aux3);
            *at++ = ' ';
            at = PutTenths(at, r.Aux4);
            *at++ = ' ';
            at = PutTenths(at, r.TempMax);
            *at++ = ' ';
            at = PutTenths(at, r.TempMin);
            *at++ = ' ';
            at = PutCode(at, RowOf<TWindDirection>(r.Direction)->FileCode);
            *at++ = ' ';
            at = PutCode(at, RowOf<TWindSpeed>(r.Speed)->FileCode);
            *at++ = ' ';
            at = PutCode(at, RowOf<TSkyState>(r.Sky)->FileCode);
            *at++ = ' ';
            at = PutTenths(at, r.Sun);
            *at++ = ' ';
            at = PutTenths(at, r.Rain);
            *at++ = '\n';
        }
        text.append(buffer, static_cast<std::size_t>(at - buffer));
    }
    return text;
}
