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
// - .cache/: what windows and commands keep to go faster. A failure to
//   write there is silent and harmless, and a read-only archive works.
// Nothing else is written into an archive, and every reader of one skips
// its hidden entries (names starting with a dot).

inline constexpr std::string_view kArchiveStationFile = "station.txt";
inline constexpr std::string_view kArchiveComplementsFile = "complements.csv";
inline constexpr std::string_view kArchiveCacheFolder = ".cache";

// A name that readers of an archive pass over: staging of an import, the
// cache, a desktop's own files.
bool IsHiddenName(std::string_view name);

struct TArchiveLeftOut {
    std::int32_t Year = 0;
    std::int32_t Month = 0;
    std::string Reason; // French, as the import's summary gives it
    bool operator==(const TArchiveLeftOut&) const = default;
};

// station.txt: UTF-8 lines "clé = valeur", in this order:
//   station = 269
//   nom = LELYSTAD                (only when the source names the station)
//   source = KNMI
//   fichier = etmgeg_269.txt      (the files imported, their names only)
//   premier jour = 1990-01-01
//   dernier jour = 2026-06-25
//   importé le = 2026-12-22
//   mois laissé de côté = 1990-02 : jours 1 et 2 sans NG   (one line a month)
// Dates are AAAA-MM-JJ, so that their text sorts as the dates do.
struct TArchiveStation {
    std::int32_t Number = 0;
    std::string Name;
    std::string Source;
    std::string File;
    std::string FirstDay;
    std::string LastDay;
    std::string ImportedOn;
    std::vector<TArchiveLeftOut> LeftOut; // by date

    bool operator==(const TArchiveStation&) const = default;
};

std::string ArchiveStationText(const TArchiveStation& station);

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
