#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/Calendar.h"

// Small ECA&D element files for tests, in ECA&D's layout (header, column
// line, one line a day, CR LF), and a whole hand-made station made of them.

// The header of an element file of the blended series of `station`.
inline std::string EcadHeader(std::string_view element, int station, std::string_view name) {
    return "EUROPEAN CLIMATE ASSESSMENT & DATASET (ECA&D), file created on: 01-12-2026\r\n"
           "\r\n"
           "FILE FORMAT (MISSING VALUE CODE = -9999):\r\n"
           "\r\n"
           "01-06 STAID: Station identifier\r\n"
           "15-22 DATE : Date YYYYMMDD\r\n"
           "24-28 " +
           std::string(element) +
           "   : the element\r\n"
           "This is the blended series of station " +
           std::string(name) + " (STAID: " + std::to_string(station) + ")\r\n\r\n";
}

// One data line of the newer layout: STAID, SOUID, DATE, value, quality.
inline std::string EcadLine(int station, int date, int value, int quality = 0) {
    char line[96];
    std::snprintf(line, sizeof line, "%6d,%6d,%8d,%5d,%5d\r\n", station, 900000 + station, date, value, quality);
    return line;
}

inline std::string EcadFileText(std::string_view element, int station, std::string_view lines,
                                std::string_view name = "TESTVILLE, FRANCE") {
    std::string text = EcadHeader(element, station, name);
    text += "STAID, SOUID,    DATE,   " + std::string(element) + ", Q_" + std::string(element) + "\r\n";
    return text + std::string(lines);
}

// The value of a good day for each element: the same day as StationFixture's
// kGoodValues (south-west, 4.2 m/s, 8 oktas, 7.6, 5.1 and 9.4 °C, 15.8 mm,
// no sunshine, 86 %), so that its month record is kGoodRecord.
struct TEcadGoodValue {
    const char* Element;
    int Value;
};
inline constexpr TEcadGoodValue kEcadGoodValues[] = {{"DD", 225}, {"FG", 42},  {"CC", 8}, {"TG", 76}, {"TN", 51},
                                                     {"TX", 94},  {"RR", 158}, {"SS", 0}, {"HU", 86}};

// The element files of a station with every day good from the first day of
// `firstMonth` of `year` to the last of `lastMonth`: {file name, text}.
inline std::vector<std::pair<std::string, std::string>> EcadStationFiles(int station, int year, int firstMonth,
                                                                         int lastMonth) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const TEcadGoodValue& good : kEcadGoodValues) {
        std::string lines;
        for (int month = firstMonth; month <= lastMonth; ++month)
            for (int day = 1; day <= DaysInMonth(year, month); ++day)
                lines += EcadLine(station, year * 10000 + month * 100 + day, good.Value);
        char name[40];
        std::snprintf(name, sizeof name, "%s_STAID%06d.txt", good.Element, station);
        files.emplace_back(name, EcadFileText(good.Element, station, lines));
    }
    return files;
}
