/*
 * Turns a scored bilan into text: a French report for people, the same rows as CSV and JSON, and
 * the short strings that captions reuse. The writers compute no score; they pick rows out of the
 * table by month, variable, method and score name. A row's method is an index into the parallel
 * lists of names, labels and reference flags, and month 0 stands for the whole bilan, as the first
 * group does. The result holds its score table by reference, so the table must outlive it, and the
 * first group must exist.
 */
#include "bilan/BilanWriters.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <ostream>
#include <string>
#include <utility>

#include "data/CodeTables.h"
#include "data/FormatReal.h"

// The fixed names are tried first, then the skills, whose names are built from the methods
// present: with a method named "default" and labelled "par défaut", "skill_default" becomes
// "habileté / par défaut". A name that matches neither comes back unchanged, so a new score still
// shows in the table, under its raw name.
std::string ScoreLabel(const TScoreTable& scores, const std::string& score) {
    static const std::map<std::string, std::string, std::less<>> labels{
        {"n", "prévisions"},
        {"pc", "taux de réussite"},
        {"hss", "score de Heidke"},
        {"sector_distance", "écart moyen (secteurs)"},
        {"within_one_sector", "à un secteur près"},
        {"mae", "erreur absolue moyenne"},
        {"rmse", "erreur quadratique moyenne"},
        {"bias", "biais (prévu - observé)"},
        {"brier", "score de Brier"},
        {"brier_reference", "Brier / fréquences du mois"},
        {"brier_skill", "habileté de Brier"},
        {"brier_reliability", "Brier : fiabilité"},
        {"brier_resolution", "Brier : résolution"},
        {"brier_uncertainty", "Brier : incertitude"},
    };
    if (const auto found = labels.find(score); found != labels.end())
        return found->second;
    for (std::size_t method = 0; method < scores.MethodNames.size(); ++method)
        if (score == "skill_" + scores.MethodNames[method])
            return "habileté / " + scores.MethodLabels[method];
    return score;
}

namespace {

// "la méthode du programme", "la méthode « analogues »".
std::string Subject(const TScoreTable& scores, std::size_t method) {
    // The program's own method is recognised by its internal name, not its label, so renaming it
    // there would make the sentences quote its label like the others.
    if (scores.MethodNames[method] == "method")
        return "la méthode du programme";
    return "la méthode « " + scores.MethodLabels[method] + " »";
}

// Columns line up by characters, not by bytes: the labels are UTF-8.
std::size_t Width(std::string_view text) {
    // Bytes of the form 10xxxxxx continue a character and are skipped: "é" is C3 A9, two bytes,
    // and counts for one. A combining accent would count as a character of its own.
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Pads on the right and never cuts: a text already as wide as asked comes back whole.
std::string Padded(std::string text, std::size_t width) {
    const std::size_t have = Width(text);
    if (have < width)
        text.append(width - have, ' ');
    return text;
}

// French puts 0 and 1 in the singular.
std::string Forecasts(std::int64_t count) {
    return std::to_string(count) + (count > 1 ? " prévisions" : " prévision");
}

// Scores are held as doubles, the count of forecasts too; the cast drops the decimals so that it
// prints as a whole number.
std::string Count(double value) {
    return std::to_string(static_cast<long long>(value));
}

// singleMonth: a calendar month of the months' tables scored on one month of
// data, whose resamples all draw that month; its interval, of no width, would
// read as a certainty.
std::string Cell(const TScoreRow& row, std::string_view separator, bool singleMonth = false) {
    // The count goes first because it takes neither decimals nor an interval; without a value it
    // shows 0, where another score shows a dash.
    if (row.Score == "n")
        return row.Value ? Count(*row.Value) : "0";
    if (!row.Value)
        return "—";
    // The value stands alone when either bound is missing, since half an interval would say
    // nothing useful.
    std::string text = FormatFixed(*row.Value, 3, separator);
    if (singleMonth)
        text += " (un seul mois)";
    else if (row.Low && row.High)
        text += " (" + FormatFixed(*row.Low, 3, separator) + " à " + FormatFixed(*row.High, 3, separator) + ")";
    return text;
}

// "habileté programme / persistance": a table that shows several methods'
// skills says whose each column is.
std::string SkillLabel(const TScoreTable& scores, std::size_t method, const std::string& skill) {
    for (std::size_t reference = 0; reference < scores.MethodNames.size(); ++reference)
        if (skill == "skill_" + scores.MethodNames[reference])
            return "habileté " + scores.MethodLabels[method] + " / " + scores.MethodLabels[reference];
    return skill;
}

// The pointers lead into the table's own rows and keep their order; they hold only while the table
// lives and its rows are not changed.
std::vector<const TScoreRow*> RowsOf(const TScoreTable& scores, std::int32_t month, TVariable variable) {
    std::vector<const TScoreRow*> rows;
    for (const TScoreRow& row : scores.Rows)
        if (row.Month == month && row.Variable == variable)
            rows.push_back(&row);
    return rows;
}

// The names of the scores of a variable, in the order they first come; the
// reliability tables' bins are for the csv, the json and the picture.
std::vector<std::string> ScoreNames(const std::vector<const TScoreRow*>& rows) {
    // Several methods have a row for the same score, so a name is kept only the first time it
    // comes. The linear search is enough for so few names.
    std::vector<std::string> names;
    for (const TScoreRow* row : rows)
        if (row->Score.rfind("reliability_", 0) != 0 &&
            std::find(names.begin(), names.end(), row->Score) == names.end())
            names.push_back(row->Score);
    return names;
}

// The variables' blocks share their widths, so that they line up one under
// the other: labels, then cells with an interval.
constexpr std::size_t kLabelWidth = 27;
// Room for a negative score with negative bounds: "-0,123 (-0,123 à -0,123)" is 6 + 2 + 6 + 3 + 6
// + 1 = 24 characters.
constexpr std::size_t kCellWidth = 24;

// Works in two passes, since no line can be padded before the widest cell of each column is known.
// With fixed set, the constants are only a floor: a longer cell still widens its column, in that
// block alone. The grid must then have at least one line, because its first line gives the number
// of columns.
void WriteGrid(const std::vector<std::vector<std::string>>& grid, std::ostream& out, bool fixed = false) {
    std::vector<std::size_t> widths;
    if (fixed)
        for (std::size_t column = 0; column < grid.front().size(); ++column)
            widths.push_back(column == 0 ? kLabelWidth : kCellWidth);
    for (const auto& line : grid)
        for (std::size_t column = 0; column < line.size(); ++column) {
            // Lines may differ in length; a column first met further down starts at width 0 and
            // grows from there.
            if (widths.size() <= column)
                widths.push_back(0);
            widths[column] = std::max(widths[column], Width(line[column]));
        }
    for (const auto& line : grid) {
        std::string text = "  ";
        // Three blanks separate the columns, and the last cell of a line gets no padding.
        for (std::size_t column = 0; column < line.size(); ++column)
            text += column + 1 == line.size() ? line[column] : Padded(line[column], widths[column] + 3);
        // When the last cells are empty, the padding of the cells before them would otherwise
        // trail at the end of the line.
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        out << text << '\n';
    }
}

// Builds one line per score name and one column per method, in the order of the table's method
// list. The header's first cell is empty because it stands above the score labels.
void WriteVariableBlock(const TScoreTable& scores, std::int32_t month, TVariable variable, std::string_view separator,
                        std::ostream& out) {
    const std::vector<const TScoreRow*> rows = RowsOf(scores, month, variable);
    std::vector<std::vector<std::string>> grid;
    std::vector<std::string> header{""};
    for (const std::string& label : scores.MethodLabels)
        header.push_back(label);
    grid.push_back(header);
    for (const std::string& name : ScoreNames(rows)) {
        std::vector<std::string> line{ScoreLabel(scores, name)};
        for (std::size_t method = 0; method < scores.MethodNames.size(); ++method) {
            const auto found = std::find_if(rows.begin(), rows.end(), [&](const TScoreRow* row) {
                return row->Method == method && row->Score == name;
            });
            // An empty cell means the method has no row for this score; a row without a value
            // shows a dash instead, through Cell.
            line.push_back(found == rows.end() ? "" : Cell(**found, separator));
        }
        grid.push_back(line);
    }
    out << VariableInfo(variable).Label << '\n';
    WriteGrid(grid, out, true);
}

// What a skill says, against one reference, in plain words: better or worse
// only when the whole interval is on one side of zero.
std::string Verdict(const TScoreTable& scores, const TScoreRow* skill, std::size_t reference,
                    std::string_view separator) {
    // The article is fixed, so a reference's label has to read well after "la".
    const std::string against = "la " + scores.MethodLabels[reference];
    if (skill == nullptr || !skill->Value)
        return "ne se compare pas à " + against + " (habileté non définie)";
    const std::string value = "habileté " + FormatFixed(*skill->Value, 3, separator);
    // Without both bounds the value is still quoted, but no side is taken.
    if (!skill->Low || !skill->High)
        return "ne se départage pas de " + against + " (" + value + " ; intervalle non défini)";
    const std::string interval =
        "intervalle " + FormatFixed(*skill->Low, 3, separator) + " à " + FormatFixed(*skill->High, 3, separator);
    std::string verdict;
    // The comparison is strict and uses the unrounded bounds. From 0.012 to 0.080 the method does
    // better; from -0.010 to 0.050, or from exactly 0, it does neither. A lower bound of 0.0004
    // counts as better although it prints as 0,000.
    if (*skill->Low > 0.0)
        verdict = "fait mieux que ";
    else if (*skill->High < 0.0)
        verdict = "fait moins bien que ";
    else
        verdict = "ne fait ni mieux ni moins bien que ";
    return verdict + against + " (" + value + " ; " + interval + ")";
}

// One sentence per variable and per method that is not itself a reference, with one verdict per
// reference joined by " et ". The skills are read at month 0, the whole bilan.
void WriteSentences(const TScoreTable& scores, std::string_view separator, std::ostream& out) {
    for (const TVariable variable : kVariables)
        for (std::size_t method = 0; method < scores.MethodNames.size(); ++method) {
            if (scores.MethodIsReference[method])
                continue;
            std::string sentence =
                std::string(VariableInfo(variable).ShortLabel) + " : " + Subject(scores, method) + " ";
            bool first = true;
            for (std::size_t reference = 0; reference < scores.MethodNames.size(); ++reference) {
                if (!scores.MethodIsReference[reference])
                    continue;
                // The skill row may be missing, for a variable the method was not scored on for
                // instance; the null pointer goes to Verdict, which words that case.
                const TScoreRow* skill = scores.Find(0, variable, method, "skill_" + scores.MethodNames[reference]);
                sentence += (first ? "" : " et ") + Verdict(scores, skill, reference, separator);
                first = false;
            }
            out << sentence << ".\n";
        }
}

// What a method's probabilities are worth against the frequencies of the
// same month in earlier years, for each variable it states them for.
void WriteBrierSentences(const TScoreTable& scores, std::string_view separator, std::ostream& out) {
    for (const TVariable variable : kStatedVariables)
        for (std::size_t method = 0; method < scores.MethodNames.size(); ++method) {
            // A missing row means there is nothing to say of this method's probabilities, so it
            // gets no sentence; a row without a value does get one.
            const TScoreRow* skill = scores.Find(0, variable, method, "brier_skill");
            if (skill == nullptr)
                continue;
            out << VariableInfo(variable).ShortLabel << " : les probabilités de " << Subject(scores, method) << " ";
            const std::string against = "les fréquences du mois dans les années précédentes";
            if (!skill->Value) {
                out << "ne se comparent pas à " << against << " (habileté de Brier non définie).\n";
                continue;
            }
            const std::string value = "habileté de Brier " + FormatFixed(*skill->Value, 3, separator);
            if (!skill->Low || !skill->High) {
                out << "ne se départagent pas de " << against << " (" << value << " ; intervalle non défini).\n";
                continue;
            }
            // The same strict rule as in Verdict, with the verbs in the plural because the subject
            // is the probabilities.
            const char* verdict = *skill->Low > 0.0    ? "font mieux que "
                                  : *skill->High < 0.0 ? "font moins bien que "
                                                       : "ne font ni mieux ni moins bien que ";
            out << verdict << against << " (" << value << " ; intervalle " << FormatFixed(*skill->Low, 3, separator)
                << " à " << FormatFixed(*skill->High, 3, separator) << ").\n";
        }
}

// The month's short table: each method's main score, then each skill.
void WriteMonthTable(const TScoreTable& scores, const TScoreGroup& group, std::string_view separator,
                     std::ostream& out) {
    out << '\n'
        << MonthMenuCaption(group.Month) << " : " << Forecasts(group.Forecasts) << ", " << group.Months << " mois"
        << '\n';
    // The heading is already out, so a month without forecasts still shows its count of zero, just
    // without a table.
    if (group.Forecasts == 0)
        return;
    std::vector<std::vector<std::string>> grid;
    std::vector<std::string> header{""};
    for (const std::string& label : scores.MethodLabels)
        header.push_back(label);
    // Each method's skill against each reference, in the order they first
    // come: the program's, then the analogues' when they were scored.
    std::vector<std::pair<std::size_t, std::string>> skills;
    // Collects the columns over the rows of every variable, because one variable may lack a skill
    // another has. The key is the pair of method and score, as two methods can each have a skill
    // against the same reference.
    for (const TScoreRow& row : scores.Rows) {
        const std::pair<std::size_t, std::string> skill{row.Method, row.Score};
        if (row.Month == group.Month && row.Score.rfind("skill_", 0) == 0 &&
            std::find(skills.begin(), skills.end(), skill) == skills.end())
            skills.push_back(skill);
    }
    for (const auto& [method, skill] : skills)
        header.push_back(SkillLabel(scores, method, skill));
    grid.push_back(header);
    const bool singleMonth = group.Months == 1;
    for (const TVariable variable : kVariables) {
        // Coded variables are judged by their success rate, the others by their mean absolute
        // error; the line's label names which, since both kinds share the columns.
        const std::string main = IsCode(variable) ? "pc" : "mae";
        std::vector<std::string> line{std::string(VariableInfo(variable).ShortLabel) + " (" + ScoreLabel(scores, main) +
                                      ")"};
        for (std::size_t method = 0; method < scores.MethodNames.size(); ++method) {
            const TScoreRow* row = scores.Find(group.Month, variable, method, main);
            line.push_back(row && row->Value ? FormatFixed(*row->Value, 3, separator) : "—");
        }
        for (const auto& [method, skill] : skills) {
            const TScoreRow* row = scores.Find(group.Month, variable, method, skill);
            // A skill without a row leaves the cell empty, while a main score without one shows a
            // dash.
            line.push_back(row ? Cell(*row, separator, singleMonth) : "");
        }
        grid.push_back(line);
    }
    WriteGrid(grid, out);
}

// The length of the well-formed UTF-8 sequence at the start of `text`
// (RFC 3629: no overlong form, no surrogate, nothing past U+10FFFF), 0 when
// there is none.
std::size_t Utf8SequenceLength(std::string_view text) {
    // Reads the first byte without a check, so the text must not be empty; JsonString's loop
    // ensures it.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char first = byte(0);
    if (first < 0x80)
        return 1;
    std::size_t length = 0;
    // Only the second byte's range depends on the first byte. After E0 it starts at A0, as E0 80
    // 80 would be an overlong form; after ED it stops at 9F, before the surrogates; after F4 it
    // stops at 8F, at U+10FFFF.
    unsigned char low = 0x80, high = 0xBF; // the range of the second byte
    if (first >= 0xC2 && first <= 0xDF) {
        length = 2;
    } else if (first >= 0xE0 && first <= 0xEF) {
        length = 3;
        low = first == 0xE0 ? 0xA0 : 0x80;
        high = first == 0xED ? 0x9F : 0xBF;
    } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4;
        low = first == 0xF0 ? 0x90 : 0x80;
        high = first == 0xF4 ? 0x8F : 0xBF;
    } else {
        // The bytes 80 to C1 and F5 to FF cannot begin a character.
        return 0;
    }
    // The size is tested first, so that a sequence cut off by the end of the text is refused
    // before its second byte is read.
    if (text.size() < length || byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF)
            return 0;
    return length;
}

// JSON strings: quotes, backslashes and control characters escaped; the
// rest goes through as it is (UTF-8). A byte that is no part of a UTF-8
// character (a station's name from a file in another encoding) becomes
// U+FFFD, so that the json stays valid.
std::string JsonString(std::string_view text) {
    std::string quoted = "\"";
    while (!text.empty()) {
        const char c = text.front();
        const auto byte = static_cast<unsigned char>(c);
        // A byte that fits nowhere is dropped alone, so reading resumes at the very next one: E9
        // followed by "t" gives U+FFFD and then "t". Each turn takes at least one byte, which ends
        // the loop.
        std::size_t taken = 1;
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (byte < 0x20) {
            static constexpr char kHex[] = "0123456789abcdef";
            quoted += "\\u00";
            quoted += kHex[byte >> 4];
            quoted += kHex[byte & 0xF];
        } else if (const std::size_t length = Utf8SequenceLength(text); length > 0) {
            quoted.append(text.substr(0, length));
            taken = length;
        } else {
            // U+FFFD written as its three UTF-8 bytes.
            quoted += "\xEF\xBF\xBD";
        }
        text.remove_prefix(taken);
    }
    return quoted + '"';
}

// An undefined score is null in the json, so that it cannot be taken for a zero.
std::string JsonNumber(const std::optional<double>& value) {
    return value ? ShortestReal(*value) : "null";
}

// An undefined score leaves its csv field empty; the commas around it stay, so the columns do not
// shift.
std::string CsvNumber(const std::optional<double>& value) {
    return value ? ShortestReal(*value) : "";
}

} // namespace

std::string BilanExtent(const TBilanResult& result) {
    const TScoreGroup& all = result.Scores.Groups.front();
    return Forecasts(all.Forecasts) + ", sur " + std::to_string(all.Months) + " mois " +
           (result.Years == 1 ? std::string("d'une année") : "de " + std::to_string(result.Years) + " années");
}

// Both ends are needed; with either missing the text is empty and BilanCaption leaves the period
// out.
std::string BilanPeriod(const TBilanResult& result) {
    if (!result.First || !result.Last)
        return {};
    const auto text = [](const TYearMonth& month) {
        return std::string(MonthMenuCaption(month.Month)) + " " + std::to_string(month.Year);
    };
    // A single month scored is named once, rather than as a span from itself to itself.
    if (result.First->Year == result.Last->Year && result.First->Month == result.Last->Month)
        return text(*result.First);
    return "de " + text(*result.First) + " à " + text(*result.Last);
}

namespace {

// AAAA-MM-JJ as JJ/MM/AAAA, as the import's summary writes dates; any other
// text as it is.
std::string FrenchDate(const std::string& iso) {
    if (iso.size() != 10 || iso[4] != '-' || iso[7] != '-')
        return iso;
    // For 2026-06-25, the day is at 8, the month at 5 and the year at 0, giving 25/06/2026. Only
    // the length and the two dashes were checked, not the digits.
    return iso.substr(8, 2) + "/" + iso.substr(5, 2) + "/" + iso.substr(0, 4);
}

} // namespace

std::string BilanStation(const TBilanResult& result) {
    if (!result.Station)
        return {};
    const TArchiveStation& station = *result.Station;
    std::string text = "station " + std::to_string(station.Number);
    if (!station.Name.empty())
        text += " " + station.Name;
    if (!station.Source.empty())
        text += " (" + station.Source + ")";
    // The period is told only when both days are known; the name and the source are each left out
    // on their own when empty.
    if (!station.FirstDay.empty() && !station.LastDay.empty())
        text += ", relevés du " + FrenchDate(station.FirstDay) + " au " + FrenchDate(station.LastDay);
    return text;
}

// Starts from the extent, then puts the station before it and the period after it, each with its
// punctuation only when it is not empty.
std::string BilanCaption(const TBilanResult& result) {
    std::string caption = BilanExtent(result);
    if (const std::string station = BilanStation(result); !station.empty())
        caption = station + " : " + caption;
    if (const std::string period = BilanPeriod(result); !period.empty())
        caption += ", " + period;
    return caption;
}

// Without a format or a precision, to_chars gives the shortest digits that read back exactly,
// whatever the locale: 0.1 stays "0.1". Such a text for a double is at most 24 characters, well
// within the buffer.
std::string ShortestReal(double value) {
    char buffer[64];
    const auto [end, status] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return status == std::errc{} ? std::string(buffer, end) : std::string();
}

// The separator is for the numbers people read here; the csv and the json take none and keep the
// point. The whole bilan comes first, then the sentences, the months left out and the tables by
// calendar month.
void WriteBilanTable(const TBilanResult& result, std::string_view separator, std::ostream& out) {
    const TScoreTable& scores = result.Scores;
    out << "Bilan des prévisions : " << BilanExtent(result) << ".\n";
    if (const std::string station = BilanStation(result); !station.empty())
        out << "Archive de la " << station << ".\n";
    out << "Chaque prévision du lendemain est faite sur le mois tel qu'il était la veille au soir.\n";
    out << "Intervalles à 95 % : " << kResamples << " tirages des mois avec remise, graine " << scores.Seed << ".\n";
    for (const TVariable variable : kVariables) {
        out << '\n';
        WriteVariableBlock(scores, 0, variable, separator, out);
    }
    // The rain, when a method states its probability.
    if (!RowsOf(scores, 0, TVariable::Rain).empty()) {
        out << '\n';
        WriteVariableBlock(scores, 0, TVariable::Rain, separator, out);
    }
    out << '\n';
    WriteSentences(scores, separator, out);
    WriteBrierSentences(scores, separator, out);
    if (!result.LeftOut.empty()) {
        out << "\nMois laissés de côté (" << result.LeftOut.size() << ") :\n";
        for (const TBilanLeftOut& month : result.LeftOut)
            out << "  " << month.File << " : " << month.Error << '\n';
    }
    // The first group is the whole bilan, already shown above, so the monthly tables start at the
    // second and need more than one group.
    if (scores.Groups.size() > 1) {
        out << "\nPar mois de l'année, toutes années ensemble :\n";
        for (std::size_t group = 1; group < scores.Groups.size(); ++group)
            WriteMonthTable(scores, scores.Groups[group], separator, out);
    }
    // Pushes the buffered text out now, so that a failed write shows in the stream's state when
    // the caller looks at it.
    out.flush();
}

// Writes each row of the table, the reliability bins and the months' own rows included. Fields are
// not quoted, so the names of variables, methods and scores must hold no comma.
void WriteBilanCsv(const TBilanResult& result, std::ostream& out) {
    const TScoreTable& scores = result.Scores;
    out << "month,variable,method,score,value,ci_low,ci_high\n";
    for (const TScoreRow& row : scores.Rows)
        out << row.Month << ',' << VariableName(row.Variable) << ',' << scores.MethodNames[row.Method] << ','
            << row.Score << ',' << CsvNumber(row.Value) << ',' << CsvNumber(row.Low) << ',' << CsvNumber(row.High)
            << '\n';
    out.flush();
}

void WriteBilanJson(const TBilanResult& result, std::ostream& out) {
    const TScoreTable& scores = result.Scores;
    const TScoreGroup& all = scores.Groups.front();
    out << "{\n";
    out << "  \"forecasts\": " << all.Forecasts << ",\n";
    out << "  \"months\": " << all.Months << ",\n";
    out << "  \"years\": " << result.Years << ",\n";
    out << "  \"seed\": " << scores.Seed << ",\n";
    out << "  \"resamples\": " << kResamples << ",\n";
    // Without a station the key is absent altogether, not null; a reader has to test for it.
    if (result.Station) {
        const TArchiveStation& station = *result.Station;
        out << "  \"station\": {\"number\": " << station.Number << ", \"name\": " << JsonString(station.Name)
            << ", \"source\": " << JsonString(station.Source) << ", \"first_day\": " << JsonString(station.FirstDay)
            << ", \"last_day\": " << JsonString(station.LastDay) << "},\n";
    }
    out << "  \"methods\": [";
    for (std::size_t method = 0; method < scores.MethodNames.size(); ++method)
        out << (method ? ", " : "") << "{\"name\": " << JsonString(scores.MethodNames[method])
            << ", \"label\": " << JsonString(scores.MethodLabels[method])
            << ", \"reference\": " << (scores.MethodIsReference[method] ? "true" : "false") << '}';
    out << "],\n";
    out << "  \"left_out\": [";
    for (std::size_t i = 0; i < result.LeftOut.size(); ++i)
        out << (i ? "," : "") << "\n    {\"file\": " << JsonString(result.LeftOut[i].File)
            << ", \"error\": " << JsonString(result.LeftOut[i].Error) << '}';
    // An empty list closes on the same line as "[]"; otherwise the bracket goes on a line of its
    // own.
    out << (result.LeftOut.empty() ? "" : "\n  ") << "],\n";
    out << "  \"scores\": [";
    // The comma is written before each element but the first, since JSON allows none after the
    // last.
    for (std::size_t i = 0; i < scores.Rows.size(); ++i) {
        const TScoreRow& row = scores.Rows[i];
        out << (i ? "," : "") << "\n    {\"month\": " << row.Month
            << ", \"variable\": " << JsonString(VariableName(row.Variable))
            << ", \"method\": " << JsonString(scores.MethodNames[row.Method])
            << ", \"score\": " << JsonString(row.Score) << ", \"value\": " << JsonNumber(row.Value)
            << ", \"ci_low\": " << JsonNumber(row.Low) << ", \"ci_high\": " << JsonNumber(row.High) << '}';
    }
    out << "\n  ]\n}\n";
    out.flush();
}
