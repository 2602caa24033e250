#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bilan/ArchiveBilan.h"
#include "bilan/Verification.h"
#include "data/ArchiveStation.h"

// What the three writers read: the score table and where it comes from.
struct TBilanResult {
    const TScoreTable& Scores;
    std::vector<TBilanLeftOut> LeftOut;
    std::size_t Years = 0;
    // The first and the last month scored, when every month scored has its
    // year.
    std::optional<TYearMonth> First;
    std::optional<TYearMonth> Last;
    // The station of the one archive scored, from its station.txt.
    std::optional<TArchiveStation> Station;
};

// "2 prévisions, sur 1 mois d'une année": how much was scored.
std::string BilanExtent(const TBilanResult& result);

// "de mars 2024 à mai 2025", "mars 2025"; empty when the years are not
// known.
std::string BilanPeriod(const TBilanResult& result);

// "station 269 LELYSTAD (KNMI), relevés du 01/01/1990 au 25/06/2026";
// empty without a station.
std::string BilanStation(const TBilanResult& result);

// The picture's caption: the station, how much was scored and over which
// period.
std::string BilanCaption(const TBilanResult& result);

// The French name of a score, as the table shows it ("taux de réussite").
std::string ScoreLabel(const TScoreTable& scores, const std::string& score);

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
