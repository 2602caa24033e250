#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The daily values a month file has no field for, kept beside the year
// folders in DOSSIER/complements.csv. The text, UTF-8 with LF line ends:
//
//     date,pression
//     2024-01-01,1013.2
//     2024-01-02,
//
// one line a day in increasing date order, the daily mean sea-level air
// pressure in hPa with one decimal, an empty field when it was not measured.
// Its name is kArchiveComplementsFile of data/ArchiveStation.h.

struct TComplementDay {
    std::int32_t Year = 0;
    std::int32_t Month = 0;
    std::int32_t Day = 0;
    std::optional<double> Pressure; // hPa
};

// The file's text for these days, in the order given.
std::string ComplementsText(const std::vector<TComplementDay>& days);

// The days of a complements text; `file` names it in the error, a
// TProgramError that names the line and what is wrong with it.
std::vector<TComplementDay> ParseComplements(std::string_view text, const std::string& file);

// The most a complements.csv may hold: some 18 bytes a day, two million
// days. Anything longer is no file of the program's.
inline constexpr std::size_t kComplementsMaxBytes = 32u << 20;

// The days of DOSSIER/complements.csv: none when the file is absent; a
// TProgramError naming the file (and the line) when it cannot be read or is
// malformed, or is not a regular file (a link, a FIFO, a device: none is
// followed, opened so that it blocks, nor read past kComplementsMaxBytes).
std::vector<TComplementDay> ReadComplements(const std::filesystem::path& archive);
