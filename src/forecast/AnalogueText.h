#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "forecast/Analogues.h"

// The texts of a forecast by analogues, shared by previsions-cli prevision
// and the archive window so that both write the same figures alike.

// A date written AAAA-MM-JJ, exactly, and possible in the calendar.
std::optional<TCalendarDate> ParseDate(std::string_view text);
// "2025-03-04": the date as ParseDate reads it.
std::string IsoDateText(const TCalendarDate& date);

// "1er juin 2025", "26 juin 2025": the date as French writes it.
std::string DateText(const TCalendarDate& date);

// "35 %": a probability in whole percent.
std::string Percent(double probability);

// "vent nord, faible ; ciel couvert ; T° min 3,5 ; T° max 9,0 ; pluie 0,0 mm"
std::string Weather(const TArchiveDay& day, std::string_view separator);

// "12,3 °C (de 10,1 à 14,0)": a value with its 10-90 % interval.
std::string Interval(const TValueInterval& value, std::string_view separator);
