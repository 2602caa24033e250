#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "import/ByteStreams.h"
#include "import/StationInputs.h"
#include "import/StationRecord.h"

// Météo-France's daily climatological files (meteo.data.gouv.fr, Licence
// Ouverte 2.0): one pair of files a department and a period,
// Q_DD_période_RR-T-Vent.csv.gz (rain, temperatures, wind) and
// Q_DD_période_autres-parametres.csv.gz (pressure, sunshine, humidity, ...),
// gzipped or not. A header line of column names, then one line a station and
// a day, ";"-separated, blanks around fields ignored: NUM_POSTE (8 digits),
// NOM_USUEL, LAT, LON, ALTI, AAAAMMJJ, then each value followed by its
// quality code (RR;QRR;TN;QTN;...): 0 protected, 1 validated, 9 filtered,
// 2 doubtful. A department's files hold all its stations, so a file is read
// as a stream and only the chosen station's days are kept.

inline constexpr std::string_view kMeteoFranceSource = "Météo-France";

// The two kinds of the pair, told by their header line.
enum class TMeteoFranceKind : std::uint8_t { Base, Other };

// What a file's first bytes say of it.
enum class TMeteoFranceSniff : std::uint8_t {
    No,      // not Météo-France's
    Base,    // a RR-T-Vent file
    Other,   // an autres-parametres file
    Unknown, // Météo-France's header line, but neither kind of the pair
};

// Looks at the first bytes of a file, as text (a gzipped file's once
// inflated): its first line is Météo-France's when it starts
// "NUM_POSTE;NOM_USUEL;".
TMeteoFranceSniff SniffMeteoFrance(std::string_view firstBytes);

// The fields of one kind the import takes, in the order of a kept day's
// values.
inline constexpr std::array<std::string_view, 8> kMeteoFranceBaseFields{"RR",    "TN",  "TX",  "TM",
                                                                        "TNTXM", "FFM", "FXY", "DXY"};
inline constexpr std::array<std::string_view, 4> kMeteoFranceOtherFields{"PMERM", "INST", "SIGMA", "UM"};

// The files of one import, read one after the other; then the chosen
// station's record.
class TMeteoFranceFiles {
public:
    // `station`: the station asked for; none: the files must hold one.
    TMeteoFranceFiles(std::optional<std::int32_t> station, const std::atomic<bool>* cancel);

    // Reads the file at `path` when it is Météo-France's, and says so;
    // false, having read its first bytes only, otherwise. Raises
    // TStationFileError for a file that cannot be read or a fault in it.
    bool ReadFile(const std::string& path);
    // The same for a stream whose first bytes are `firstBytes` (which
    // `rest` does not give again), named `shown` in messages. A gzipped
    // stream is read on to see its first inflated bytes: one that is not
    // Météo-France's is then spent.
    bool ReadStream(std::string_view firstBytes, const TByteReader& rest, const std::string& shown);

    // The first file read, "" while none.
    const std::string& FirstFile() const { return FirstFile_; }

    // The chosen station's record from every file read, checked: raises
    // TStationFileError (naming `shownInputs`) where no station is chosen
    // among several, the one asked for is in none, one kind of the pair
    // lacks it, it lacks a value no month can do without, or the two kinds'
    // periods do not meet; and where a day is given twice with different
    // values, naming both files.
    TStationInputs Result(const std::string& shownInputs);

    struct TDay {
        std::int32_t Date = 0; // AAAAMMJJ
        std::int32_t Line = 0;
        std::uint16_t File = 0;
        std::uint16_t Measured = 0; // bit k: field k taken
        std::uint16_t Doubtful = 0; // bit k: field k of quality 2, not taken
        std::array<std::int32_t, 8> Values{};
        bool SameValues(const TDay& other) const {
            return Measured == other.Measured && Doubtful == other.Doubtful && Values == other.Values;
        }
    };

private:
    struct TFile {
        std::string Shown;
        TMeteoFranceKind Kind = TMeteoFranceKind::Base;
        std::size_t Days = 0; // of the chosen station
        std::int32_t FirstDate = 0;
    };
    struct TPlace {
        std::int32_t Date = 0;
        TMeteoFranceKind Kind = TMeteoFranceKind::Other;
        std::string Name, Latitude, Longitude, Altitude;
    };

    bool ReadText(std::string_view firstBytes, const TByteReader& whole, const std::string& shown);
    void ReadLines(TMeteoFranceKind kind, const TByteReader& bytes, const std::string& shown);
    [[noreturn]] void Refuse(const std::string& shownInputs, const std::string& fault) const;
    std::string StationList() const;

    std::optional<std::int32_t> Asked_;
    const std::atomic<bool>* Cancel_;
    std::string FirstFile_;
    std::vector<TFile> Files_;
    std::map<std::int32_t, std::string> Stations_; // every station seen, with its name
    std::optional<std::int32_t> Kept_;             // the station whose days are kept
    bool Several_ = false;                         // none asked for, and more than one seen
    std::vector<TDay> Base_;
    std::vector<TDay> Other_;
    std::optional<TPlace> Place_;
};

// What the month files' fields are made of, for station.txt.
std::vector<std::string> MeteoFranceConventions();

// NUM_POSTE as Météo-France writes it: 8 digits, departments 01 to 09
// beginning with 0.
std::string MeteoFranceStation(std::int32_t number);
