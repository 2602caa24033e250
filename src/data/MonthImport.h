#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/Errors.h"
#include "data/StationFile.h"

// Turns a station's daily record into month files, one folder per year:
// FOLDER/YYYY/janvier.dbf ... decembre.dbf, each the same text a user would
// type, so that the window and the command line read them as they are.

// One record of a month file, as numbers. The reals are kept in tenths, as
// the station gives them, and written with one decimal.
struct TMonthRecord {
    std::int32_t Day = 0;
    std::int32_t Aux1 = 0; // mean wind speed, km/h
    std::int32_t Aux2 = 0; // mean relative humidity, %
    std::int32_t Aux3 = 0; // mean cloud cover, oktas
    std::int32_t Aux4 = 0; // mean temperature, tenths of °C
    std::int32_t TempMax = 0;
    std::int32_t TempMin = 0;
    std::int32_t Direction = 0; // TWindDirection number
    std::int32_t Speed = 0;     // TWindSpeed number
    std::int32_t Sky = 0;       // TSkyState number
    std::int32_t Sun = 0;       // sunshine, tenths of an hour
    std::int32_t Rain = 0;      // tenths of mm
    bool Calm = false;          // the direction was taken from another day
};

// A month that will be written.
struct TMonthPlan {
    std::int32_t Year = 0;
    std::int32_t Month = 0;
    std::vector<TMonthRecord> Records;
};

// A month of the range that is not written, and why, in French ("jours 1 à
// 11 absents ; jour 15 sans NG").
struct TMonthLeftOut {
    std::int32_t Year = 0;
    std::int32_t Month = 0;
    std::string Reason;
};

struct TImportPlan {
    std::vector<TMonthPlan> Months;
    std::vector<TMonthLeftOut> LeftOut;
};

// The years to import, both ends included; none given: every year.
struct TImportOptions {
    std::optional<std::int32_t> FirstYear;
    std::optional<std::int32_t> LastYear;
    bool Force = false; // replace month files that are already there
};

// Which months of the record are written, and their records. The months
// considered run from the record's first month to its last, cut to the
// years asked for. A month is written when its days 1 to L are all there
// with every needed value, L being its length, or for the record's last
// month its last day present (a month in progress is a month file too).
TImportPlan PlanImport(const TStationRecord& record, const TImportOptions& options);

// The text of a month file: one line per record, fields separated by one
// blank, LF after each, ASCII.
std::string MonthFileText(const std::vector<TMonthRecord>& records);

struct TWrittenMonth {
    std::int32_t Year = 0;
    std::int32_t Month = 0;
    std::int32_t Days = 0;
    std::string Path;
};

struct TImportSummary {
    std::string StationFile;
    std::int32_t Station = 0;
    std::size_t DayCount = 0;
    std::optional<TStationDay> FirstDay;
    std::optional<TStationDay> LastDay;
    std::string OutFolder;
    std::vector<TWrittenMonth> Written;
    std::vector<TMonthLeftOut> LeftOut;
    int CalmDays = 0; // among the days written

    // Every month of the range was written.
    bool Complete() const { return LeftOut.empty() && !Written.empty(); }
};

// An import that stopped before the end, with nothing of the month files
// written in a half state: a file the import would write is already there
// (and no Force), the writing failed (the system's reason in the message),
// or a file read back with the program's own loader differs from what was
// written.
class TImportError : public TProgramError {
public:
    enum class TKind { Existing, Write, ReadBack };
    TImportError(TKind kind, const std::string& message, std::vector<std::string> inPlace = {});
    TKind Kind() const { return Kind_; }
    // The month files already renamed into place when it stopped.
    const std::vector<std::string>& InPlace() const { return InPlace_; }

private:
    TKind Kind_;
    std::vector<std::string> InPlace_;
};

// Reads and checks the whole station file (TStationFileError), checks that
// no file to write is there already (unless options.Force), then writes every
// month of the plan: each to a temporary file in a staging folder inside its
// year folder, read back with LoadMonthFile; once every month is staged, all
// are flushed to the disk, and only then each is renamed over its name. So an
// import that fails or is interrupted leaves every month file as it was or
// complete.
TImportSummary ImportStationFile(const std::string& stationFile, const std::string& outFolder,
                                 const TImportOptions& options);

// The summary in French, one line per element, for the user.
std::vector<std::string> ImportSummaryLines(const TImportSummary& summary);
