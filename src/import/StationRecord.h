#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/Errors.h"

// What every reader of a station's record gives the import: the station's
// days, each with the values a month file is made of, whatever the source
// (KNMI's daily file, ...). The names of the values are KNMI's columns.

// The values a month file is made of, besides the station and the date, in
// the order of the values of a TStationDay; then the daily values that month
// files have no field for and the archive keeps in complements.csv (PG, the
// daily mean sea-level air pressure in 0.1 hPa), which a record may lack.
enum class TStationColumn : std::uint8_t { Ddvec, Fg, Tg, Tn, Tx, Sq, Rh, Ng, Ug, Pg };
inline constexpr std::size_t kStationColumnCount = 9;
inline constexpr std::size_t kStationValueCount = 10;
inline constexpr std::string_view kPressureColumnName = "PG";
inline constexpr std::array<std::string_view, kStationColumnCount> kStationColumnNames{"DDVEC", "FG", "TG", "TN", "TX",
                                                                                       "SQ",    "RH", "NG", "UG"};

constexpr std::string_view StationColumnName(TStationColumn column) {
    return column == TStationColumn::Pg ? kPressureColumnName : kStationColumnNames[static_cast<std::size_t>(column)];
}

// One line of data: its date, where it was, and the needed values. A value
// not measured (a blank field) is absent: its bit in Measured is clear.
struct TStationDay {
    std::int32_t Year = 0;
    std::int32_t Month = 0;
    std::int32_t Day = 0;
    std::int32_t Line = 0; // 1-based line number in the file
    std::uint32_t Measured = 0;
    std::array<std::int32_t, kStationValueCount> Values{};

    bool Has(TStationColumn column) const { return (Measured >> static_cast<unsigned>(column) & 1u) != 0; }
    std::int32_t Value(TStationColumn column) const { return Values[static_cast<std::size_t>(column)]; }
};

// Where a record comes from, which says what its values are: the names its
// source gives them (messages name a value as the user's files do) and
// what the sky is made of. KNMI and ECA&D give the cloud cover (NG, CC) in
// oktas; Météo-France's daily files give none, and the column NG holds the
// sunshine as a share of the day's length (SIGMA, %) instead.
enum class TRecordSource : std::uint8_t { Knmi, Ecad, MeteoFrance };

// Every day of the file, in order of date (each strictly after the one
// before), all of one station.
struct TStationRecord {
    std::int32_t Station = 0;
    std::string Name; // the station's name, where the source gives it
    std::vector<TStationDay> Days;
    TRecordSource Source = TRecordSource::Knmi;
    // Where the station is, as its source writes it (Météo-France's LAT,
    // LON, ALTI); empty where the source does not give it.
    std::string Latitude;
    std::string Longitude;
    std::string Altitude;
};

// What the user asked of an import.
struct TImportOptions {
    // The years to import, both ends included; none given: every year.
    std::optional<std::int32_t> FirstYear;
    std::optional<std::int32_t> LastYear;
    // Replace month files that differ from what the import writes, and an
    // archive of another station.
    bool Force = false;
    // Which station to import when the inputs hold several (ECA&D's files
    // of many stations); none: the inputs must hold one.
    std::optional<std::int32_t> Station;
    // How far the import has gone, called on the importing thread.
    std::function<void(std::size_t done, std::size_t total)> Progress;
    // Set from another thread or a signal handler: the import stops at its
    // next step, leaving every month file as it was or complete.
    const std::atomic<bool>* Cancel = nullptr;
};

// A station of the inputs, as a refusal for want of a choice lists it.
struct TFoundStation {
    std::int32_t Number = 0;
    std::string Name; // empty where no file read gives it
};

// An input refused as a whole: what() is one French line naming the
// file, the line (when the fault is on one) and the fault.
class TStationFileError : public TProgramError {
public:
    // `line` 0: the fault is the file's as a whole (it cannot be read, it
    // has no column line).
    TStationFileError(const std::string& file, int line, const std::string& fault,
                      std::vector<TFoundStation> stations = {});
    int Line() const { return Line_; }
    // When the inputs hold several stations and none was chosen, or not the
    // one chosen (TImportOptions::Station): every station found, by number,
    // so that a caller can offer the choice. Empty otherwise.
    const std::vector<TFoundStation>& Stations() const { return Stations_; }

private:
    int Line_;
    std::vector<TFoundStation> Stations_;
};

// An import that stopped before the end, with nothing of the archive left
// in a half state:
// - Existing: month files the import would replace differ from what it
//   writes (and no Force); Paths() names them;
// - OtherStation: the archive's station.txt names another station (and no
//   Force);
// - Write: a write failed (the system's reason in the message), or a file
//   to replace is not a regular file;
// - ReadBack: a file read back with the program's own loader differs from
//   what was written;
// - Cancelled: Cancel was set (the user, or SIGINT, SIGTERM, SIGHUP);
// - Damaged: the archive's complements.csv does not read (and no Force),
//   kept as it is.
class TImportError : public TProgramError {
public:
    enum class TKind { Existing, OtherStation, Write, ReadBack, Cancelled, Damaged };
    TImportError(TKind kind, const std::string& message, std::vector<std::string> inPlace = {},
                 std::vector<std::string> paths = {});
    TKind Kind() const { return Kind_; }
    // The files already renamed into place when it stopped: complete.
    const std::vector<std::string>& InPlace() const { return InPlace_; }
    // The files the fault is about (Existing).
    const std::vector<std::string>& Paths() const { return Paths_; }

private:
    TKind Kind_;
    std::vector<std::string> InPlace_;
    std::vector<std::string> Paths_;
};

// The longest station file read, on the disk or in a zip: KNMI's longest
// record (De Bilt, from 1901) is some 15 MB, an ECA&D element file of two
// centuries 3 MB. Past it a file is no station's, and its days would no
// longer be bounded by the calendar.
inline constexpr std::size_t kStationFileCap = std::size_t{256} << 20;

// A file read as it comes: each call gives the next bytes, an empty view at
// its end. A view stays valid until the next call.
using TChunkReader = std::function<std::string_view()>;

// The fault of a file longer than that.
std::string StationFileTooLong();

// The longest line a station file read as it comes may hold: KNMI's are some
// 300 bytes, ECA&D's 40. A longer one is no line of a station file, and is
// not gathered further.
inline constexpr std::size_t kLongestStationLine = std::size_t{1} << 20;
std::string StationLineTooLong();

// The latest date a station's record can hold, YYYYMMDD: the day after
// tomorrow, in UTC, so that no time zone makes today's line one to come. A
// date after it is no observation (9999-12-31 at the end of a record would
// leave out every month between).
std::int32_t LatestStationDate();

// TImportError Cancelled when `cancel` is set.
void ThrowIfCancelled(const std::atomic<bool>* cancel);

// Text in « » quotes, as every message names a file or a value.
std::string QuotedName(std::string_view text);
