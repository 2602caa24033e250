#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What an archive says of itself. An archive is a folder of year folders of
// month files (what previsions-cli import writes), with beside them:
// - station.txt: which station the months are of, written by each import;
// - complements.csv: daily values that month files cannot carry;
// - soirs.csv: the evenings the user stated, which the record does not hold;
// - .cache/: what windows and commands keep to go faster. A failure to
//   write there is silent and harmless, and a read-only archive works.
// Nothing else is written into an archive, and every reader of one skips
// its hidden entries (names starting with a dot).

inline constexpr std::string_view kArchiveStationFile = "station.txt";
inline constexpr std::string_view kArchiveComplementsFile = "complements.csv";
inline constexpr std::string_view kArchiveCacheFolder = ".cache";
inline constexpr std::string_view kArchiveStatedEveningsFile = "soirs.csv";

// A name that readers of an archive pass over: staging of an import, the
// cache, a desktop's own files.
bool IsHiddenName(std::string_view name);

// Months in a row left out of the archive for one reason: from Year-Month
// to LastYear-LastMonth, both included; LastYear 0: the one month.
struct TArchiveLeftOut {
    std::int32_t Year = 0;
    std::int32_t Month = 0;
    std::string Reason; // French, as the import's summary gives it
    std::int32_t LastYear = 0;
    std::int32_t LastMonth = 0;
    bool operator==(const TArchiveLeftOut&) const = default;

    // The run's months as year * 12 + month - 1, both ends included.
    std::int32_t FirstKey() const { return Year * 12 + Month - 1; }
    std::int32_t LastKey() const { return LastYear == 0 ? FirstKey() : LastYear * 12 + LastMonth - 1; }
    bool Holds(std::int32_t year, std::int32_t month) const {
        const std::int32_t key = year * 12 + month - 1;
        return key >= FirstKey() && key <= LastKey();
    }
};

// station.txt: UTF-8 lines "clé = valeur", in this order:
//   station = 269
//   nom = LELYSTAD                (only when the source names the station)
//   source = KNMI
//   fichier = etmgeg_269.txt      (the files imported, their names only)
//   latitude = 48.821667          (these three only when the source gives
//   longitude = 2.337833           them, as it writes them)
//   altitude = 75
//   premier jour = 1990-01-01
//   dernier jour = 2026-06-25
//   importé le = 2026-12-22
//   convention = pluie : …        (what a month file's field is made of,
//                                  where the source needs it said)
//   mois laissé de côté = 1990-02 : jours 1 et 2 sans nébulosité (NG)
//   mois laissés de côté = 1901-01 à 1950-12 : pas de nébulosité (CC)
// Dates are AAAA-MM-JJ, so that their text sorts as the dates do. Earlier
// versions wrote a line a month left out; either key reads either form.
struct TArchiveStation {
    std::int32_t Number = 0;
    std::string Name;
    std::string Source;
    std::string File;
    std::string Latitude;
    std::string Longitude;
    std::string Altitude;
    std::string FirstDay;
    std::string LastDay;
    std::string ImportedOn;
    std::vector<std::string> Conventions;
    std::vector<TArchiveLeftOut> LeftOut; // by date

    bool operator==(const TArchiveStation&) const = default;
};

std::string ArchiveStationText(const TArchiveStation& station);

// A station's number as its source writes it: Météo-France's NUM_POSTE of 8
// digits (departments 01 to 09 begin with 0), any other as it is.
std::string StationNumberText(std::int32_t number, std::string_view source);

// Reads the text of a station.txt; `fileName` names it in messages. Lines
// with another key are passed over (a later version may add some); blank
// lines too. Raises TProgramError, naming the file and the line, for a line
// without " = ", a station that is not a number, or a missing station.
TArchiveStation ParseArchiveStation(std::string_view text, const std::string& fileName);

// The most a station.txt may hold: a line for each month left out of ten
// thousand years, and more.
inline constexpr std::size_t kArchiveStationMaxBytes = 8u << 20;

// The station.txt of `archive`; none when the archive has none. Raises
// TProgramError when it is there but cannot be read or is malformed, or is
// not a regular file (a link, a FIFO, a device: none is followed, opened so
// that it blocks, nor read past kArchiveStationMaxBytes).
std::optional<TArchiveStation> ReadArchiveStation(const std::filesystem::path& archive);
