#pragma once

// KNMI's daily data service played by a stand-in: the real answers of the
// shared data (../shared/data/knmi-service) cut into their days, bytes
// unchanged, and served sliced to the range and the station each request
// asks for, as the service answers. Also the same days in the layout of the
// daily files (etmgeg_NNN.txt), every column of the answers, for the import.

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "support/FileTree.h"
#include "support/HttpStandIn.h"

inline const std::filesystem::path kKnmiServiceData = std::filesystem::path(PREVISIONS_SHARED_DATA) / "knmi-service";

// Date ("2023-01-01") to the day's object, as the answers hold it.
using TServiceDays = std::map<std::string, std::string>;

// The objects of a top-level JSON array, found by their braces (the
// service's objects hold no object, and no brace in a string).
inline std::vector<std::string_view> TopLevelObjects(std::string_view bytes) {
    std::vector<std::string_view> objects;
    int depth = 0;
    bool inString = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (++depth == 2)
                start = i;
        } else if (c == '}' || c == ']') {
            if (depth-- == 2)
                objects.push_back(bytes.substr(start, i + 1 - start));
        }
    }
    return objects;
}

inline std::string ObjectDate(std::string_view object) {
    const std::size_t at = object.find("\"date\":\"");
    return at == std::string_view::npos ? std::string() : std::string(object.substr(at + 8, 10));
}

// Every day of every answer of the folder; a day in two answers is taken
// from the first.
inline TServiceDays LoadServiceDays(const std::filesystem::path& folder = kKnmiServiceData) {
    TServiceDays days;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".json")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        const std::string bytes = Contents(file);
        for (const std::string_view object : TopLevelObjects(bytes))
            days.emplace(ObjectDate(object), std::string(object));
    }
    return days;
}

// "20230101" to "2023-01-01".
inline std::string DashedDate(std::string_view compact) {
    if (compact.size() != 8)
        return {};
    return std::string(compact.substr(0, 4)) + "-" + std::string(compact.substr(4, 2)) + "-" +
           std::string(compact.substr(6, 2));
}

// The service's answer to a request: the days from start to end of station
// stns, as one array.
inline TStandInReply ServiceReply(const TServiceDays& days, const THttpExchange& exchange) {
    const std::string first = DashedDate(FormValue(exchange.Body, "start"));
    const std::string last = DashedDate(FormValue(exchange.Body, "end"));
    const std::string station = "{\"station_code\":" + FormValue(exchange.Body, "stns") + ",";
    TStandInReply reply;
    reply.Body = "[";
    for (auto it = days.lower_bound(first); it != days.end() && it->first <= last; ++it) {
        if (it->second.rfind(station, 0) != 0)
            continue;
        if (reply.Body.size() > 1)
            reply.Body += ',';
        reply.Body += it->second;
    }
    reply.Body += "]";
    return reply;
}

// The value of `key` in a day's object, as its text ("212", "null").
inline std::string_view ObjectValue(std::string_view object, std::string_view key) {
    const std::string quoted = "\"" + std::string(key) + "\":";
    const std::size_t at = object.find(quoted);
    if (at == std::string_view::npos)
        return "null";
    std::string_view rest = object.substr(at + quoted.size());
    return rest.substr(0, rest.find_first_of(",}"));
}

// The days from `first` to `last` (dates "2023-01-01") in the layout of
// KNMI's daily files: the column line with every column of the answers, in
// their order, then a line a day, blank where the answer has null.
inline std::string DailyFileText(const TServiceDays& days, const std::string& first, const std::string& last) {
    const auto begin = days.lower_bound(first);
    if (begin == days.end())
        return {};
    std::vector<std::string> columns;
    const std::string_view sample = begin->second;
    std::size_t at = sample.find('"', sample.find("\"date\":\"") + 8); // the end of the date
    while ((at = sample.find(",\"", at)) != std::string_view::npos) {
        const std::size_t end = sample.find('"', at + 2);
        columns.emplace_back(sample.substr(at + 2, end - at - 2));
        at = end;
    }
    std::string text = "BRON: KONINKLIJK NEDERLANDS METEOROLOGISCH INSTITUUT (KNMI)\n\n# STN,YYYYMMDD";
    for (const std::string& column : columns)
        text += "," + column;
    text += "\n\n";
    for (auto it = begin; it != days.end() && it->first <= last; ++it) {
        const std::string& date = it->first;
        text += std::string(ObjectValue(it->second, "station_code")) + "," + date.substr(0, 4) + date.substr(5, 2) +
                date.substr(8, 2);
        for (const std::string& column : columns) {
            const std::string_view value = ObjectValue(it->second, column);
            text += ",";
            if (value != "null")
                text += value;
        }
        text += "\n";
    }
    return text;
}
