#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// The Gregorian calendar as the archive and the forecasts over many years
// count it.

// The number of days of a month; 0 for a month outside 1..12.
int DaysInMonth(int year, int month);

// Text of decimal digits only, at least one.
bool AllDigits(std::string_view text);

// A year as the archive names it, its folders as the options that choose
// among them: four decimal digits, "0001" to "9999". Anything else (a
// two-digit year, a nine-digit folder name, a sign) is no year.
std::optional<std::int32_t> ParseYear(std::string_view text);
