// Arbitrary bytes as an answer of KNMI's daily data service. Whatever the
// bytes, the reader ends (no crash, no hang) with a record or a
// TStationFileError naming the answer on one line, nothing else; a record
// accepted is of one station, its days real dates in increasing order, each
// value measured within the range the import takes it in; and the same
// answer followed by more bytes is refused.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <tuple>

#include "data/Calendar.h"
#include "import/KnmiServiceReader.h"

namespace {

constexpr const char* kName = "fuzz.json";

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "KNMI service fuzzer: %s\n", what.c_str());
    std::abort();
}

bool Parse(std::string_view bytes, TStationRecord& record, std::string& refusal) {
    try {
        record = ParseKnmiServiceAnswer(bytes, kName);
        return true;
    } catch (const TStationFileError& error) {
        refusal = error.what();
        if (refusal.rfind("« fuzz.json » : ", 0) != 0 || refusal.find('\n') != std::string::npos)
            Fail("a refusal that does not name the answer on one line: " + refusal);
        return false;
    }
}

bool InRange(TStationColumn column, std::int32_t value) {
    switch (column) {
    case TStationColumn::Ddvec:
        return value >= 0 && value <= 360;
    case TStationColumn::Fg:
        return value >= 0;
    case TStationColumn::Sq:
    case TStationColumn::Rh:
        return value >= -1;
    case TStationColumn::Ng:
        return value >= 0 && value <= 9;
    case TStationColumn::Ug:
        return value >= 0 && value <= 100;
    case TStationColumn::Pg:
        return value >= 8000 && value <= 11000;
    default:
        return true;
    }
}

void CheckRecord(const TStationRecord& record) {
    for (std::size_t i = 0; i < record.Days.size(); ++i) {
        const TStationDay& day = record.Days[i];
        if (day.Month < 1 || day.Month > 12 || day.Day < 1 || day.Day > DaysInMonth(day.Year, day.Month))
            Fail("a day that is no date");
        if (i > 0) {
            const TStationDay& before = record.Days[i - 1];
            if (std::tuple(day.Year, day.Month, day.Day) <= std::tuple(before.Year, before.Month, before.Day))
                Fail("days out of order");
        }
        for (std::size_t k = 0; k < kStationValueCount; ++k) {
            const auto column = static_cast<TStationColumn>(k);
            if (day.Has(column) && !InRange(column, day.Value(column)))
                Fail("a value outside its range accepted");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    TStationRecord record;
    std::string refusal;
    if (!Parse(bytes, record, refusal))
        return 0;
    CheckRecord(record);
    // An answer followed by anything but white space is no answer.
    if (Parse(std::string(bytes) + ",[]", record, refusal))
        Fail("an answer with bytes after its end accepted");
    return 0;
}
