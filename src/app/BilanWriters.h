#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "forecast/Verification.h"

// A month file that takes no part in the bilan, and why: its load failed, or
// its replay did (absurd values).
struct TBilanLeftOut {
    std::string File;
    std::string Error; // as the window's error box shows it
};

// What the three writers read: the score table and where it comes from.
struct TBilanResult {
    const TScoreTable& Scores;
    std::vector<TBilanLeftOut> LeftOut;
    std::size_t Years = 0;
};

// The shortest text that reads back as the same double, with ".".
std::string ShortestReal(double value);

// French, for people: one block per variable with the methods side by side,
// one sentence per variable, the months left out, the months' own tables
// when the table has them.
void WriteBilanTable(const TBilanResult& result, std::string_view decimalSeparator, std::ostream& out);

// month,variable,method,score,value,ci_low,ci_high: one row per score.
void WriteBilanCsv(const TBilanResult& result, std::ostream& out);

// The same rows as the csv, with the months left out, as one object.
void WriteBilanJson(const TBilanResult& result, std::ostream& out);
