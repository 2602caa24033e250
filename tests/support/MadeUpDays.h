#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "data/Calendar.h"
#include "forecast/Analogues.h"

// Made-up days from `first` to `last`, each drawn from the seed and the
// date alone, so that two archives agree on every day they share unless a
// test changes one. A little of the evening carries to the next day, so
// the models have something to learn.
inline std::vector<TArchiveDay> MadeUpDays(const TCalendarDate& first, const TCalendarDate& last,
                                           std::uint32_t seed = 3) {
    std::vector<TArchiveDay> days;
    double carry = 0.0;
    for (std::int32_t number = DayNumber(first); number <= DayNumber(last); ++number) {
        std::mt19937 generator(seed * 100003u + static_cast<std::uint32_t>(number));
        TArchiveDay day;
        day.Date = DateOfDayNumber(number);
        day.DirCode = static_cast<std::int32_t>(generator() % 8 + 1);
        day.SpeedCode = static_cast<std::int32_t>(generator() % 4 + 1);
        day.SkyCode = static_cast<std::int32_t>(generator() % 4 + 1);
        carry = 0.6 * carry + static_cast<double>(generator() % 100) / 10.0 - 5.0;
        day.TempMin = carry + 5.0;
        day.TempMax = day.TempMin + static_cast<double>(generator() % 100) / 10.0;
        day.Rain = static_cast<double>(generator() % 60) / 10.0;
        day.Aux1 = static_cast<std::int32_t>(generator() % 40);
        day.Aux2 = static_cast<std::int32_t>(generator() % 60 + 40);
        day.Aux3 = static_cast<std::int32_t>(generator() % 10);
        day.Aux4 = (day.TempMin + day.TempMax) / 2.0;
        if (generator() % 2 == 0)
            day.Pressure = 990.0 + static_cast<double>(generator() % 400) / 10.0;
        days.push_back(day);
    }
    return days;
}
