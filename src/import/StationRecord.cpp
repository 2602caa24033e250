/*
 * Composes the French texts and exceptions with which an import refuses its input or stops, and
 * computes the bound on a record's dates. Each exception's message is complete when its base class
 * is built, and the lists a caller may query are moved in beside it. No state is kept between
 * calls.
 */
#include "import/StationRecord.h"

#include <ctime>
#include <utility>

namespace {

std::string StationFileMessage(const std::string& file, int line, const std::string& fault) {
    std::string text = QuotedName(file);
    if (line > 0)
        text += ", ligne " + std::to_string(line);
    return text + " : " + fault;
}

} // namespace

std::string QuotedName(std::string_view text) {
    std::string quoted = "« ";
    quoted += text;
    quoted += " »";
    return quoted;
}

TStationFileError::TStationFileError(const std::string& file, int line, const std::string& fault,
                                     std::vector<TFoundStation> stations)
    : TProgramError(StationFileMessage(file, line, fault)), Line_(line), Stations_(std::move(stations)) {}

TImportError::TImportError(TKind kind, const std::string& message, std::vector<std::string> inPlace,
                           std::vector<std::string> paths)
    : TProgramError(message), Kind_(kind), InPlace_(std::move(inPlace)), Paths_(std::move(paths)) {}

std::string StationFileTooLong() {
    // The shift turns bytes into whole mebibytes, 256 here, so the text follows the constant.
    return "plus de " + std::to_string(kStationFileCap >> 20) + " Mo : ce n'est pas un fichier de station";
}

std::string StationLineTooLong() {
    return "ligne de plus de " + std::to_string(kLongestStationLine >> 20) + " Mo : ce n'est pas un fichier de station";
}

void ThrowIfCancelled(const std::atomic<bool>* cancel) {
    // A null pointer means no cancellation. The text holds only before the first write.
    if (cancel != nullptr && cancel->load())
        throw TImportError(TImportError::TKind::Cancelled, "importation annulée : rien n'a été écrit ni remplacé");
}

std::int32_t LatestStationDate() {
    const std::time_t later = std::time(nullptr) + 2 * 24 * 60 * 60;
    std::tm utc{};
    ::gmtime_r(&later, &utc);
    // tm_year counts from 1900 and tm_mon from 0: 124, 2, 5 gives 20240305, and such integers
    // compare in date order.
    return (utc.tm_year + 1900) * 10000 + (utc.tm_mon + 1) * 100 + utc.tm_mday;
}
