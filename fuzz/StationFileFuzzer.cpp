// Arbitrary bytes as a station file of every format the import reads.
//
// As a KNMI daily station file. Whatever the bytes: the
// reader ends (no crash, no hang) with a record or a TStationFileError and
// nothing else; a tab at the end of every line (a blank, which the fast
// reader of KNMI's usual lines leaves to the general one) changes neither
// the record nor the refusal; a record accepted gives month files that the
// program's own loader reads back with one record per day, the planned days
// and codes; and the same file with one data line corrupted is refused
// naming that line.
//
// As an ECA&D element file: a series or a TStationFileError naming the file
// on one line, nothing else; a series accepted has its dates in increasing
// order, each a real date; and one of its data lines made bad is refused
// naming that line.
//
// As Météo-France's daily files: the bytes up to a second header line as
// one file, the rest as another (so that a pair can be made), each plain or
// gzipped; read, then the station's record taken, or a TStationFileError
// naming the file on one line, nothing else. A record accepted has its
// days in increasing order, each a real date, and gives month files that
// the loader reads back.
//
// As a zip (when they start as one): read in memory by the import's zip
// source, every entry inflated (to 1 MB at most) and read as either format;
// a damaged zip is refused naming it, never read past its end (the address
// sanitizer watches).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "data/ByteSource.h"
#include "data/Calendar.h"
#include "data/Errors.h"
#include "data/MonthFileLoader.h"
#include "data/ProgramState.h"
#include "import/EcadReader.h"
#include "import/Import.h"
#include "import/KnmiReader.h"
#include "import/MeteoFranceReader.h"
#include "import/ZipSource.h"

namespace {

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "station file fuzzer: %s\n", what.c_str());
    std::abort();
}

// The record of the bytes, or nothing when they are refused; the line of
// the refusal in `refusedLine`, its message in `refusal`.
bool Parse(std::string_view bytes, TStationRecord& record, int& refusedLine, std::string* refusal = nullptr) {
    try {
        record = ParseKnmiFile(bytes, "fuzz.txt");
        return true;
    } catch (const TStationFileError& error) {
        const std::string message = error.what();
        if (message.rfind("« fuzz.txt »", 0) != 0 || message.find('\n') != std::string::npos)
            Fail("a refusal that does not name the file on one line: " + message);
        refusedLine = error.Line();
        if (refusal)
            *refusal = message;
        return false;
    } catch (const std::exception& error) {
        Fail(std::string("the reader raised ") + error.what());
    }
}

// The bytes with a tab before every line end (before the CR of a CR LF).
std::string WithTabs(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size() + bytes.size() / 8 + 1);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n' && !(i > 0 && bytes[i - 1] == '\r'))
            text += '\t';
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            text += '\t';
        text += bytes[i];
    }
    // The last line without a line end: before its CR, which the reader
    // takes off as the start of a cut CR LF.
    if (!bytes.empty() && bytes.back() == '\r')
        text.insert(text.size() - 1, 1, '\t');
    else if (!bytes.empty() && bytes.back() != '\n')
        text += '\t';
    return text;
}

bool SameDays(const TStationRecord& a, const TStationRecord& b) {
    if (a.Station != b.Station || a.Days.size() != b.Days.size())
        return false;
    for (std::size_t i = 0; i < a.Days.size(); ++i) {
        const TStationDay& x = a.Days[i];
        const TStationDay& y = b.Days[i];
        if (x.Year != y.Year || x.Month != y.Month || x.Day != y.Day || x.Line != y.Line || x.Measured != y.Measured)
            return false;
        for (std::size_t k = 0; k < kStationColumnCount; ++k)
            if (x.Has(static_cast<TStationColumn>(k)) && x.Values[k] != y.Values[k])
                return false;
    }
    return true;
}

void CheckMonths(const TStationRecord& record) {
    const TImportPlan plan = PlanImport(record, {});
    for (const TMonthPlan& month : plan.Months) {
        const std::string where = std::to_string(month.Year) + "-" + std::to_string(month.Month);
        const std::string text = MonthFileText(month.Records);
        TProgramState state;
        TMemoryByteSource source(text);
        try {
            ReadMonthRecords(state, source);
        } catch (const std::exception& error) {
            Fail("month " + where + " does not load back: " + error.what());
        }
        const TMonthTable& table = state.MonthTable;
        int count = 0;
        for (int slot = 1; slot <= kSlotCount; ++slot)
            count += table.DirCode[slot] != 0 ? 1 : 0;
        if (count != static_cast<int>(month.Records.size()) || count < 1 ||
            count > DaysInMonth(month.Year, month.Month))
            Fail("month " + where + " loads back with " + std::to_string(count) + " records");
        for (int slot = 1; slot <= count; ++slot) {
            const TMonthRecord& r = month.Records[static_cast<std::size_t>(slot - 1)];
            if (r.Day != slot || table.Day[slot] != slot || table.DirCode[slot] != r.Direction ||
                table.SpeedCode[slot] != r.Speed || table.SkyCode[slot] != r.Sky || table.Aux1[slot] != r.Aux1)
                Fail("month " + where + ", record " + std::to_string(slot) + " loads back otherwise");
        }
    }
}

// One data line of an accepted file made bad in one of three ways: a
// letter in front of its station number, a field too many, a month 13.
void CheckCorruptedLine(std::string_view bytes, const TStationRecord& record, std::uint8_t choice) {
    if (record.Days.empty())
        return;
    const TStationDay& day = record.Days[choice % record.Days.size()];
    std::size_t start = 0;
    for (int line = 1; line < day.Line; ++line)
        start = bytes.find('\n', start) + 1;
    std::size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos)
        end = bytes.size();
    if (end > start && bytes[end - 1] == '\r')
        --end;
    std::string corrupted(bytes);
    switch (choice / 64 % 3) {
    case 0:
        corrupted.insert(start, "a");
        break;
    case 1:
        corrupted.insert(end, ",1");
        break;
    default: {
        // The date is the second field; its month becomes 13.
        const std::size_t comma = corrupted.find(',', start);
        const std::string date = std::to_string(day.Year * 10000 + 1300 + day.Day);
        const std::size_t next = corrupted.find(',', comma + 1);
        corrupted.replace(comma + 1, (next == std::string::npos || next > end ? end : next) - comma - 1, date);
        break;
    }
    }
    TStationRecord ignored;
    int refusedLine = -1;
    if (Parse(corrupted, ignored, refusedLine))
        Fail("line " + std::to_string(day.Line) + " corrupted, the file is still accepted");
    if (refusedLine != day.Line)
        Fail("line " + std::to_string(day.Line) + " corrupted, the refusal names line " + std::to_string(refusedLine));
}

// Whether the message names `file` on one line.
void CheckRefusal(const TStationFileError& error, const std::string& file) {
    const std::string message = error.what();
    if (message.rfind("« " + file + " »", 0) != 0 || message.find('\n') != std::string::npos)
        Fail("a refusal that does not name " + file + " on one line: " + message);
}

bool ParseEcad(std::string_view bytes, TEcadSeries& series, int& refusedLine) {
    try {
        series = ParseEcadFile(bytes, "fuzz.txt");
        return true;
    } catch (const TStationFileError& error) {
        CheckRefusal(error, "fuzz.txt");
        refusedLine = error.Line();
        return false;
    } catch (const std::exception& error) {
        Fail(std::string("the ECA&D reader raised ") + error.what());
    }
}

void CheckEcad(std::string_view bytes, std::uint8_t choice) {
    TEcadSeries series;
    int refusedLine = -1;
    if (!ParseEcad(bytes, series, refusedLine) || series.Days.empty())
        return;
    std::int32_t previous = 0;
    for (const TEcadDay& day : series.Days) {
        const std::int32_t month = day.Date / 100 % 100;
        if (day.Date <= previous || month < 1 || month > 12 || day.Date % 100 < 1 ||
            day.Date % 100 > DaysInMonth(day.Date / 10000, month))
            Fail("an ECA&D series accepted with the date " + std::to_string(day.Date));
        previous = day.Date;
    }
    // A letter before the line's first field: no integer any more.
    const TEcadDay& day = series.Days[choice % series.Days.size()];
    std::size_t start = 0;
    for (int line = 1; line < day.Line; ++line)
        start = bytes.find('\n', start) + 1;
    std::string corrupted(bytes);
    corrupted.insert(start, "x");
    TEcadSeries ignored;
    refusedLine = -1;
    if (ParseEcad(corrupted, ignored, refusedLine))
        Fail("ECA&D line " + std::to_string(day.Line) + " corrupted, the file is still accepted");
    if (refusedLine != day.Line)
        Fail("ECA&D line " + std::to_string(day.Line) + " corrupted, the refusal names line " +
             std::to_string(refusedLine));
}

void CheckMeteoFrance(std::string_view bytes) {
    // A second header line, at a line's start, begins the second file.
    std::size_t second = bytes.find("\nNUM_POSTE;", 1);
    second = second == std::string_view::npos ? bytes.size() : second + 1;
    const std::string_view files[] = {bytes.substr(0, second), bytes.substr(second)};
    const std::string names[] = {"fuzz-1.csv", "fuzz-2.csv"};
    const TByteReader none = [](char*, std::size_t) { return std::size_t{0}; };
    TMeteoFranceFiles read(std::nullopt, nullptr);
    bool any = false;
    try {
        for (int k = 0; k < 2; ++k) {
            if (files[k].empty())
                continue;
            try {
                any = read.ReadStream(files[k], none, names[k]) || any;
            } catch (const TStationFileError& error) {
                CheckRefusal(error, names[k]);
                return;
            }
        }
        if (!any)
            return;
        const TStationInputs inputs = read.Result("fuzz");
        const TStationRecord& record = inputs.Record;
        for (std::size_t i = 0; i < record.Days.size(); ++i) {
            const TStationDay& day = record.Days[i];
            const std::int32_t date = day.Year * 10000 + day.Month * 100 + day.Day;
            const TStationDay* before = i > 0 ? &record.Days[i - 1] : nullptr;
            if (day.Month < 1 || day.Month > 12 || day.Day < 1 || day.Day > DaysInMonth(day.Year, day.Month) ||
                (before && date <= before->Year * 10000 + before->Month * 100 + before->Day))
                Fail("a Météo-France record accepted with the date " + std::to_string(date));
        }
        CheckMonths(record);
    } catch (const TStationFileError& error) {
        const std::string message = error.what();
        if (message.rfind("« fuzz", 0) != 0 || message.find('\n') != std::string::npos)
            Fail("a Météo-France refusal that does not name the files on one line: " + message);
    } catch (const std::exception& error) {
        Fail(std::string("the Météo-France reader raised ") + error.what());
    }
}

void CheckZip(std::string_view bytes) {
    try {
        ReadZipBytes(bytes, "fuzz.zip", [](TZipEntry& entry) {
            const std::string text(entry.Prefix(std::size_t{1} << 20));
            try {
                TEcadHeader header;
                if (ReadEcadHeader(text, true, entry.Shown(), header) == TEcadHeaderState::Found)
                    ParseEcadFile(text, entry.Shown());
                else
                    ParseKnmiFile(text, entry.Shown());
            } catch (const TStationFileError& error) {
                CheckRefusal(error, entry.Shown());
            }
        });
    } catch (const TStationFileError& error) {
        const std::string message = error.what();
        if (message.rfind("« fuzz.zip", 0) != 0 || message.find('\n') != std::string::npos)
            Fail("a refusal of a zip that does not name it on one line: " + message);
    } catch (const std::exception& error) {
        Fail(std::string("the zip source raised ") + error.what());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (IsZipStart(bytes)) {
        CheckZip(bytes);
        return 0;
    }
    CheckEcad(bytes, size > 0 ? data[size - 1] : 0);
    CheckMeteoFrance(bytes);
    TStationRecord record;
    int refusedLine = -1;
    std::string refusal;
    const bool accepted = Parse(bytes, record, refusedLine, &refusal);

    TStationRecord tabbed;
    int tabbedLine = -1;
    std::string tabbedRefusal;
    if (Parse(WithTabs(bytes), tabbed, tabbedLine, &tabbedRefusal) != accepted)
        Fail("a tab at the end of every line changed whether the file is accepted");
    if (accepted ? !SameDays(record, tabbed) : refusal != tabbedRefusal)
        Fail("a tab at the end of every line changed the outcome: " + refusal + " / " + tabbedRefusal);
    if (!accepted)
        return 0;
    CheckMonths(record);
    CheckCorruptedLine(bytes, record, size > 0 ? data[size - 1] : 0);
    return 0;
}
