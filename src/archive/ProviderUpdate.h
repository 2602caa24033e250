#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/Errors.h"
#include "import/Import.h"

// An archive's record brought up to date from the provider that station.txt
// names. KNMI: its daily data service is asked for the days from the first
// day of the archive's last month (so that a month in progress grows) to
// yesterday, and its answer goes through the same import as
// `previsions-cli import` (months from their first day, a month that grew
// replaced, nothing half-written, station.txt, complements.csv). ECA&D and
// Météo-France have no such service: nothing is asked, nothing touched, and
// the report says where the station's files are downloaded.
//
// Every fault leaves the archive exactly as it was: the answer is received
// whole, then read and checked whole, before the import stages anything.

// KNMI's daily data service, unless PREVISIONS_KNMI_URL gives another
// address (a mirror, a test server on http://127.0.0.1:PORT/...).
inline constexpr std::string_view kKnmiServiceUrl = "https://www.daggegevens.knmi.nl/klimatologie/daggegevens";
inline constexpr const char* kKnmiUrlVariable = "PREVISIONS_KNMI_URL";
// The seconds without a byte after which a request gives up (60 unless set,
// 1 to 3600).
inline constexpr const char* kStallVariable = "PREVISIONS_HTTP_STALL_SECONDS";
inline constexpr long kConnectSeconds = 15;
inline constexpr long kStallSeconds = 60;
// The columns asked of the service: those the import reads.
inline constexpr std::string_view kKnmiServiceColumns = "DDVEC:FG:TG:TN:TX:SQ:RH:NG:UG:PG";

struct TUpdateDate {
    std::int32_t Year = 0;
    std::int32_t Month = 0;
    std::int32_t Day = 0;
    auto operator<=>(const TUpdateDate&) const = default;
};

struct TUpdateProgress {
    enum class TStage { Fetching, Importing };
    TStage Stage = TStage::Fetching;
    // Fetching: bytes received and announced (0: not announced); Importing:
    // the import's steps done and in all.
    std::size_t Done = 0;
    std::size_t Total = 0;
};

struct TUpdateOptions {
    // Months of the archive that differ from what the answer gives (values
    // the provider corrected since) are replaced rather than refused.
    bool Force = false;
    // Called on the updating thread.
    std::function<void(const TUpdateProgress&)> Progress;
    // Set from another thread or a signal handler: the update stops within a
    // second, before anything is put in place.
    const std::atomic<bool>* Cancel = nullptr;
};

enum class TUpdateOutcome {
    Imported,   // days fetched, month files written or grown
    NothingNew, // no day after the archive's last one, or none that makes a month file; nothing written
    NoService,  // the source has no service: nothing asked
};

struct TUpdateResult {
    TUpdateOutcome Outcome = TUpdateOutcome::NothingNew;
    std::string Source;
    std::int32_t Station = 0;
    TUpdateDate ArchiveLastDay;
    bool Asked = false; // the service was asked
    std::string Url;
    TUpdateDate AskedFirst;
    TUpdateDate AskedLast;
    std::size_t DaysFetched = 0;
    std::optional<TUpdateDate> FirstFetched;
    std::optional<TUpdateDate> LastFetched;
    // The days between the archive's last day and the answer's first later
    // one, when there are some.
    std::optional<TUpdateDate> GapFirst;
    std::optional<TUpdateDate> GapLast;
    std::optional<TImportSummary> Import;
    std::vector<std::string> Lines; // the report, French, for the user
};

// An update that could not be done; what() is French, naming the archive or
// the address, and the archive was not touched.
class TUpdateError : public TProgramError {
public:
    enum class TKind {
        Archive,   // the archive cannot be read, or has no station.txt
        Setting,   // PREVISIONS_HTTP_STALL_SECONDS is not a number of seconds
        Network,   // no answer: no network, a name that does not resolve, a service that stopped answering
        Http,      // an HTTP error (4xx, 5xx)
        Answer,    // an answer that is not the days asked
        Cancelled, // Cancel was set before the import began
    };
    TUpdateError(TKind kind, const std::string& message) : TProgramError(message), Kind_(kind) {}
    TKind Kind() const { return Kind_; }

private:
    TKind Kind_;
};

// The address asked: PREVISIONS_KNMI_URL when set and not empty, else
// kKnmiServiceUrl.
std::string KnmiServiceUrl();

// Brings the archive at `archive` up to date. Raises TUpdateError for a
// fault before the import, and the import's own TImportError (Existing,
// Write, ReadBack, Cancelled) for one during it.
TUpdateResult UpdateFromProvider(const std::string& archive, const TUpdateOptions& options = {});
