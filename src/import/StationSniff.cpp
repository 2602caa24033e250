/*
 * Tells a station file's format from its first bytes: the ECA&D header is tried first, and KNMI's
 * column line only once that header is ruled out or the bytes have reached kSniffMostBytes.
 */
#include "import/StationSniff.h"

#include "import/FieldText.h"
#include "import/KnmiReader.h"

namespace {

// KNMI's column line among the first lines: "#", blanks, "STN,YYYYMMDD,".
bool HasKnmiColumnLine(std::string_view bytes) {
    std::size_t at = 0;
    std::string_view line;
    while (at < kEcadHeaderLimit && NextLine(bytes, at, line))
        if (IsKnmiColumnLine(line))
            return true;
    return false;
}

} // namespace

TStationSniff SniffStationFile(std::string_view firstBytes, bool whole, const std::string& shown) {
    TStationSniff sniff;
    const TEcadHeaderState state = ReadEcadHeader(firstBytes, whole, shown, sniff.Ecad);
    if (state == TEcadHeaderState::Found) {
        sniff.Format = TStationFormat::Ecad;
        return sniff;
    }
    // At kSniffMostBytes a header still asking for more counts as not found, so a caller that
    // keeps lengthening the prefix gets a final answer.
    if (state == TEcadHeaderState::NeedMore && firstBytes.size() < kSniffMostBytes) {
        sniff.Format = TStationFormat::NeedMore;
        return sniff;
    }
    sniff.Format = HasKnmiColumnLine(firstBytes) ? TStationFormat::Knmi : TStationFormat::None;
    return sniff;
}

bool IsGzipStart(std::string_view firstBytes) {
    return firstBytes.size() >= 3 && static_cast<unsigned char>(firstBytes[0]) == 0x1f &&
           static_cast<unsigned char>(firstBytes[1]) == 0x8b && firstBytes[2] == 8;
}
