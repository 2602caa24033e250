#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "import/KnmiReader.h"

// Small daily station files in KNMI's layout, for tests: a legend line, the
// column line, then one line a day. The columns are not in the order the
// import lists them, and FHVEC is one it does not need, so that columns are
// found by name.
inline constexpr std::string_view kStationColumnLine = "# STN,YYYYMMDD,DDVEC,FHVEC,   FG,   TG,   TN,   TX,   SQ,"
                                                       "   RH,   NG,   UG";

// The values of a good day after the date, in the order of the column line:
// south-west (225°), 4.2 m/s (15 km/h, modéré), 7.6 °C mean, 5.1 min,
// 9.4 max, sunshine "< 0.05 h", 15.8 mm, 8 oktas (très couvert), 86 %.
inline constexpr std::string_view kGoodValues = "  225,   30,   42,   76,   51,   94,   -1,  158,    8,   86";
// The month file record of such a day, after its day number.
inline constexpr std::string_view kGoodRecord = "15 86 8 7.6 9.4 5.1 so mo tc 0.0 15.8";

inline std::string StationLine(int date, std::string_view values = kGoodValues, std::string_view station = "269") {
    return "  " + std::string(station) + "," + std::to_string(date) + "," + std::string(values) + "\r\n";
}

// Days first..last of one month, every one good.
inline std::string StationDays(int year, int month, int first, int last) {
    std::string lines;
    for (int day = first; day <= last; ++day)
        lines += StationLine(year * 10000 + month * 100 + day);
    return lines;
}

inline std::string StationFileText(std::string_view lines) {
    return "BRON: test\r\nYYYYMMDD  = Datum\r\n\r\n" + std::string(kStationColumnLine) + "\r\n\r\n" +
           std::string(lines);
}

// The line number of the first data line of StationFileText.
inline constexpr int kFirstDataLine = 6;
