/*
 * Gives month lengths and checks digit text and four-digit years.
 */
#include "data/Calendar.h"

int DaysInMonth(int year, int month) {
    static constexpr int kLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    // 1900 divides by 100 but not by 400, so its February has 28 days; 2000 has 29.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kLengths[month - 1];
}

bool AllDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

std::optional<std::int32_t> ParseYear(std::string_view text) {
    if (text.size() != 4 || !AllDigits(text))
        return std::nullopt;
    std::int32_t year = 0;
    for (const char c : text)
        year = year * 10 + (c - '0');
    // Only "0000" gets this far and is refused.
    if (year < 1)
        return std::nullopt;
    return year;
}
