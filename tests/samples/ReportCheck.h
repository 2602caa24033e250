#pragma once

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "data/CodeTables.h"

// Checks the six report lines of a forecast on a real or realistic month,
// made with "." as the decimal separator, when yesterday's direction is one
// that the month holds: every code has its text (a prediction of 0 would
// leave it empty), the confidences are values of their tables, and the
// temperatures are in order, the minimum not above the maximum.

namespace report_check {

template <class Table> bool IsReportText(std::string_view text) {
    for (const auto& row : Table::Rows)
        if (row.ReportText == text)
            return true;
    return false;
}

inline bool IsOneOf(std::string_view text, std::initializer_list<std::string_view> choices) {
    for (auto choice : choices)
        if (choice == text)
            return true;
    return false;
}

// "PREFIX TEXT :=: confiance NUMBER" split into TEXT and NUMBER; false when
// the line has another shape.
inline bool SplitCodeLine(std::string_view line, std::string_view prefix, std::string& text, std::string& number) {
    constexpr std::string_view kConfidence = " :=: confiance ";
    if (line.substr(0, prefix.size()) != prefix)
        return false;
    const auto at = line.find(kConfidence, prefix.size());
    if (at == std::string_view::npos)
        return false;
    text = std::string(line.substr(prefix.size(), at - prefix.size()));
    number = std::string(line.substr(at + kConfidence.size()));
    return true;
}

// The numbers that follow each label, in order; empty when a label is missing.
inline std::vector<double> NumbersAfter(std::string_view line, std::initializer_list<std::string_view> labels) {
    std::vector<double> numbers;
    std::size_t from = 0;
    for (auto label : labels) {
        const auto at = line.find(label, from);
        if (at == std::string_view::npos)
            return {};
        const std::string rest(line.substr(at + label.size()));
        char* end = nullptr;
        numbers.push_back(std::strtod(rest.c_str(), &end));
        if (end == rest.c_str())
            return {};
        from = at + label.size() + static_cast<std::size_t>(end - rest.c_str());
    }
    return numbers;
}

inline void ExpectForecastOnPresentDirection(const std::vector<std::string>& lines) {
    ASSERT_EQ(lines.size(), 6u);
    std::string text;
    std::string number;

    ASSERT_TRUE(SplitCodeLine(lines[0], "direction du vent : ", text, number)) << lines[0];
    EXPECT_TRUE(IsReportText<TWindDirection>(text)) << lines[0];
    EXPECT_TRUE(IsOneOf(number, {"0.75", "0.8", "0.85", "0.9"})) << lines[0];

    ASSERT_EQ(lines[1].substr(0, 5), "Vent ") << lines[1];
    EXPECT_TRUE(IsReportText<TWindSpeed>(lines[1].substr(5))) << lines[1];

    ASSERT_TRUE(SplitCodeLine(lines[2], "Etat du ciel : ", text, number)) << lines[2];
    EXPECT_TRUE(IsReportText<TSkyState>(text)) << lines[2];
    EXPECT_TRUE(IsOneOf(number, {"0.85", "0.87", "0.89", "0.91", "0.93", "0.95"})) << lines[2];

    EXPECT_EQ(lines[3], "suivant");

    const auto forecast = NumbersAfter(lines[4], {"T° min(c) ", ": T° max(c) "});
    ASSERT_EQ(forecast.size(), 2u) << lines[4];
    EXPECT_EQ(lines[4].substr(0, 11), "T° min(c) ") << lines[4];
    EXPECT_LE(forecast[0], forecast[1]) << lines[4];

    const auto means =
        NumbersAfter(lines[5], {"Moyennes mensuelles : t° min(c) ", ": t° max(c) ", ": pluie(mm hauteur) "});
    ASSERT_EQ(means.size(), 3u) << lines[5];
    EXPECT_EQ(lines[5].substr(0, 33), "Moyennes mensuelles : t° min(c) ") << lines[5];
    EXPECT_LE(means[0], means[1]) << lines[5];
    EXPECT_GE(means[2], 0.0) << lines[5];
}

} // namespace report_check
