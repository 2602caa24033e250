#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "forecast/ForecastReport.h"

// Tomorrow's forecast from the record's last day, as the archive window
// shows it, kept in the archive's cache (DOSSIER/.cache/demain.txt) under the
// state of the files it was made from: the window opens on it at once, before
// the archive is read, and the forecast made again once it is read replaces
// it when it differs. A state that does not match, or a file that does not
// check out, is a miss.

// What the window shows of a forecast: the report's lines and the figures
// its charts draw.
struct TShownForecast {
    TArchiveForecastReport Report;
    TCalendarDate Date;    // the day forecast
    TCalendarDate Evening; // the evening it starts from
    // By code, index 0 unused, as TAnalogueForecast has them.
    std::array<double, 9> Direction{};
    std::array<double, 5> Speed{};
    std::array<double, 5> Sky{};
    std::int32_t DirectionCode = 0;
    std::int32_t SpeedCode = 0;
    std::int32_t SkyCode = 0;
    std::string CacheFault; // why the learned models were not kept, if so

    friend bool operator==(const TShownForecast&, const TShownForecast&) = default;
};

TShownForecast ShownForecastOf(const TDayArchive& days, const TArchiveForecast& made, std::string_view separator,
                               TEveningOrigin origin);

// The state of the record a forecast of the archive at `folder` reads, with
// `context` (the method, the decimal separator: whatever else its text
// depends on) and the program's version: every entry of the folder and the
// twelve month files of each of its folders, by their identity, size and
// times. Nothing when it cannot be told for sure: the folder cannot be
// listed, or a file changed in the last two seconds (a file system's clock
// may not tell two writes that close apart).
std::optional<std::string> ArchiveFilesState(const std::filesystem::path& folder, std::string_view context);
// The state of the learned models' cache file, which the forecast reads or
// writes: the program writes each version whole under a new name, so that
// its identity tells it at once. A forecast is kept under the record's state
// before it was read and this one after the forecast was made.
std::string ModelsState(const std::filesystem::path& folder);

// The forecast kept for `state`, if the cache holds one that checks out.
std::optional<TShownForecast> ReadOpeningForecast(const std::filesystem::path& folder, const std::string& state);
// Keeps `shown` for `state`, when the cache can be written (never through a
// link in its place); a text that the file's lines cannot hold is not kept.
void WriteOpeningForecast(const std::filesystem::path& folder, const std::string& state, const TShownForecast& shown);

// The file's text, and its reading back (nothing unless every line checks
// out and the state is `state`).
std::optional<std::string> OpeningForecastText(const std::string& state, const TShownForecast& shown);
std::optional<TShownForecast> ParseOpeningForecast(std::string_view text, const std::string& state);
