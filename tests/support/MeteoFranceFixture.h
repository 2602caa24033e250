#pragma once

#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <archive.h>
#include <archive_entry.h>

#include "data/Calendar.h"

// Météo-France daily files made for tests: the pair's columns the import
// reads, in the order of the real files, with the other columns left out
// (the reader finds its columns by name), and gzip as the site serves them.

inline const std::string kMfBaseHeader =
    "NUM_POSTE;NOM_USUEL;LAT;LON;ALTI;AAAAMMJJ;RR;QRR;TN;QTN;HTN;QHTN;TX;QTX;TM;QTM;TNTXM;QTNTXM;FFM;QFFM;FXY;QFXY;"
    "DXY;QDXY\n";
inline const std::string kMfOtherHeader =
    "NUM_POSTE;NOM_USUEL;LAT;LON;ALTI;AAAAMMJJ;PMERM;QPMERM;INST;QINST; UV;QUV;SIGMA;QSIGMA;UM;QUM\n";

// A day's values as "value;quality", by column; a column not given takes
// its usual value.
using TMfValues = std::map<std::string, std::string>;

inline std::string MfDate(int year, int month, int day) {
    char text[40];
    std::snprintf(text, sizeof text, "%04d%02d%02d", year, month, day);
    return text;
}

inline std::string MfLine(const std::string& station, const std::string& name, const std::string& date,
                          const std::vector<std::string>& columns, const TMfValues& usual, const TMfValues& given) {
    std::string line = " " + station + ";" + name + ";48.821667;2.337833;75;" + date;
    for (const std::string& column : columns) {
        const auto found = given.find(column);
        line += ";" + (found != given.end() ? found->second : usual.at(column));
    }
    return line + "\n";
}

inline std::string MfBaseLine(const std::string& station, const std::string& name, const std::string& date,
                              const TMfValues& given = {}) {
    static const TMfValues usual{{"RR", "1.2;1"},  {"TN", "3.4;1"},  {"HTN", "620;9"},
                                 {"TX", "9.8;1"},  {"TM", "6.1;1"},  {"TNTXM", "6.6;1"},
                                 {"FFM", "4.0;1"}, {"FXY", "7.5;1"}, {"DXY", "200;1"}};
    return MfLine(station, name, date, {"RR", "TN", "HTN", "TX", "TM", "TNTXM", "FFM", "FXY", "DXY"}, usual, given);
}

inline std::string MfOtherLine(const std::string& station, const std::string& name, const std::string& date,
                               const TMfValues& given = {}) {
    static const TMfValues usual{
        {"PMERM", "1015.3;1"}, {"INST", "300;9"}, {"UV", ";"}, {"SIGMA", "50;9"}, {"UM", "80;1"}};
    return MfLine(station, name, date, {"PMERM", "INST", "UV", "SIGMA", "UM"}, usual, given);
}

// The lines of every day of a month (its length, or `last` days).
inline std::string MfMonth(bool base, const std::string& station, const std::string& name, int year, int month,
                           int last = 0) {
    std::string lines;
    const int length = last > 0 ? last : DaysInMonth(year, month);
    for (int day = 1; day <= length; ++day)
        lines += base ? MfBaseLine(station, name, MfDate(year, month, day))
                      : MfOtherLine(station, name, MfDate(year, month, day));
    return lines;
}

// `bytes` gzipped, with libarchive as the import reads them.
inline std::string Gzipped(const std::string& bytes) {
    archive* gz = archive_write_new();
    archive_write_set_format_raw(gz);
    archive_write_add_filter_gzip(gz);
    std::vector<char> out(bytes.size() + 4096);
    std::size_t used = 0;
    if (archive_write_open_memory(gz, out.data(), out.size(), &used) != ARCHIVE_OK)
        throw std::runtime_error("gzip");
    archive_entry* entry = archive_entry_new();
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_pathname(entry, "data");
    archive_write_header(gz, entry);
    archive_write_data(gz, bytes.data(), bytes.size());
    archive_entry_free(entry);
    archive_write_close(gz);
    archive_write_free(gz);
    return std::string(out.data(), used);
}
