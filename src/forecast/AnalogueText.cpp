/*
 * Turns dates, probabilities, archive days and value intervals into the French or ISO text shown
 * to readers, and reads ISO dates back, keeping no state between calls.
 */
#include "forecast/AnalogueText.h"

#include <cstdint>
#include <cstdio>

#include "data/CodeTables.h"
#include "data/FormatReal.h"

std::string IsoDateText(const TCalendarDate& date) {
    // Ten characters and the terminator fit for a four-digit year; snprintf would cut a longer
    // text rather than overrun.
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", static_cast<int>(date.Year), static_cast<int>(date.Month),
                  static_cast<int>(date.Day));
    return text;
}

std::optional<TCalendarDate> ParseDate(std::string_view text) {
    // The exact length comes first because the fixed positions read below rely on it; "2024-2-05",
    // with nine characters, stops here.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return std::nullopt;
    const auto number = [&](std::size_t from, std::size_t count) -> std::optional<std::int32_t> {
        std::int32_t value = 0;
        for (std::size_t i = from; i < from + count; ++i) {
            if (text[i] < '0' || text[i] > '9')
                return std::nullopt;
            // At most four digits are read, so the value cannot exceed 9999 or overflow.
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    const auto year = number(0, 4);
    const auto month = number(5, 2);
    const auto day = number(8, 2);
    if (!year || !month || !day)
        return std::nullopt;
    const TCalendarDate date{*year, *month, *day};
    // Digits alone do not make a date: 2023-02-30 gets this far, and IsValidDate has the last
    // word.
    return IsValidDate(date) ? std::optional(date) : std::nullopt;
}

std::string DateText(const TCalendarDate& date) {
    // French uses the ordinal for the first of the month only, and other days stay unpadded.
    return (date.Day == 1 ? std::string("1er") : std::to_string(date.Day)) + " " +
           std::string(MonthMenuCaption(date.Month)) + " " + std::to_string(date.Year);
}

std::string Percent(double probability) {
    // Takes a fraction, so 0.25 becomes "25 %".
    return FormatFixed(probability * 100.0, 0, ".") + " %";
}

std::string Weather(const TArchiveDay& day, std::string_view separator) {
    return "vent " + std::string(ReportText<TWindDirection>(day.DirCode)) + ", " +
           std::string(ReportText<TWindSpeed>(day.SpeedCode)) + " ; ciel " +
           std::string(ReportText<TSkyState>(day.SkyCode)) + " ; T° min " + FormatFixed(day.TempMin, 1, separator) +
           " ; T° max " + FormatFixed(day.TempMax, 1, separator) + " ; pluie " + FormatFixed(day.Rain, 1, separator) +
           " mm";
}

std::string Interval(const TValueInterval& value, std::string_view separator) {
    // With "," as separator, 12.3 between 10.1 and 14.0 reads "12,3 °C (de 10,1 à 14,0)".
    return FormatFixed(value.Value, 1, separator) + " °C (de " + FormatFixed(value.Low, 1, separator) + " à " +
           FormatFixed(value.High, 1, separator) + ")";
}
