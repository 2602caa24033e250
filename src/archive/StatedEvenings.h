#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "forecast/Analogues.h"
#include "forecast/ArchiveForecast.h"

// The evenings the user tells, for the days the record does not hold yet
// (tonight, mostly): the forecast of tomorrow starts from them. They are kept
// in DOSSIER/soirs.csv, UTF-8 with LF line ends:
//
//     date,direction,vitesse,ciel,tmin,tmax,pluie,vent,nebulosite,tmoy,pression,humidite,insolation
//     2027-01-02,sud-ouest,mo,co,3.5,8,0.4,,,,1012.5,,
//
// one line an evening, in increasing date order, each date once, an empty
// field for a value not given. The record is the truth where it has the
// day: a line whose date the month files hold stays in the file and is not
// used.

// One evening as the user told it. The first seven values are always given.
struct TStatedEvening {
    TCalendarDate Date;
    std::int32_t Direction = 0; // 1..8; 0 calm (no direction)
    std::int32_t Speed = 0;     // 1..4
    std::int32_t Sky = 0;       // 1..4
    double TempMin = 0.0;       // degrees C
    double TempMax = 0.0;
    double Rain = 0.0;                 // mm
    std::optional<double> Wind;        // the day's mean wind, km/h
    std::optional<std::int32_t> Cloud; // oktas 0..8
    std::optional<double> TempMean;    // degrees C
    std::optional<double> Pressure;    // hPa at sea level
    std::optional<double> Humidity;    // %
    std::optional<double> Sunshine;    // hours
    friend bool operator==(const TStatedEvening&, const TStatedEvening&) = default;
};

// What is wrong with a stated evening: the field at fault ("tmin"; empty
// when the fault is no field's) and the whole French message, which names
// the field and the value.
struct TStatedEveningFault {
    std::string Field;
    std::string Message;
};

// "date=2027-01-02 direction=sud-ouest vitesse=mo ciel=co tmin=3,5 …": the
// fields separated by spaces, each CHAMP=VALEUR once. The date is `today`
// when not given. Values are read as the replay reads its choices (number,
// file code or name, case and accents aside; "calme" for no direction) and
// with "." or "," before the decimals.
std::variant<TStatedEvening, TStatedEveningFault> ParseStatedEvening(std::string_view text, const TCalendarDate& today);

// The day the methods read for it: a value not given is missing (see
// TArchiveDay); the mean wind and the humidity rounded to the unit the
// month files keep. The sunshine has no place there.
TArchiveDay DayOfStatedEvening(const TStatedEvening& evening);

// The file's name in the archive's folder: kArchiveStatedEveningsFile.
std::filesystem::path StatedEveningsFile(const std::filesystem::path& archive);

// The file's text for these evenings, in the order given.
std::string StatedEveningsText(const std::vector<TStatedEvening>& evenings);

// The evenings of a soirs.csv text; `file` names it in the error, a
// TProgramError that names the line and what is wrong with it.
std::vector<TStatedEvening> ParseStatedEvenings(std::string_view text, const std::string& file);

// The evenings of DOSSIER/soirs.csv: none when the file is absent. A file
// that is no regular file, is too large, cannot be read or is malformed is a
// TProgramError naming it.
std::vector<TStatedEvening> ReadStatedEvenings(const std::filesystem::path& archive);

struct TKeptEvenings {
    bool Replaced = false;                // an evening of the same date was there
    std::vector<TStatedEvening> Evenings; // the file's evenings, this one among them
};

// Keeps `evening` in DOSSIER/soirs.csv under the archive's lock (the
// import's, so that an import and a stated evening never cross): the file
// read again there, the line of the same date replaced or the line put in
// its place, the whole written beside it and renamed over it. A file that
// cannot be read is never rewritten: its TProgramError is raised; an archive
// that cannot be written raises the import's TImportError.
TKeptEvenings KeepStatedEvening(const std::filesystem::path& archive, const TStatedEvening& evening);

// The forecast from a stated evening, and the days its report reads.
struct TStatedForecast {
    // The archive's days with the stated evening among them: the analogues'
    // days, which the report's lines are written from.
    TDayArchive Days;
    TArchiveForecast Made; // its Forecast.Evening indexes Days
};

// The forecast of the day after `evening` by `method`, from the archive's
// `days` (with their complements; the evening's date is not one of them).
// The analogues compare the evening with the archive's evenings, every year
// up to it, its day before counting where the record has it. The learned
// method reads the models fitted on the record's days before the evening
// (the archive's cache in `folder`, fitted and kept there when it does not
// hold them), and for its days before the evening, the record's days or
// else the `earlier` stated evenings of those dates.
TStatedForecast ForecastOfStatedEvening(const std::filesystem::path& folder, const TDayArchive& days,
                                        const std::vector<TStatedEvening>& earlier, const TStatedEvening& evening,
                                        TForecastMethod method);
