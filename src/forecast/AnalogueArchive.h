#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "data/Complements.h"
#include "data/MonthArchive.h"
#include "forecast/Analogues.h"

// The dated days of loaded month files, for the forecast by analogues. Slot
// k of the month file of year folder Y and month M is the day Y-M-k, as the
// import writes them.

enum class TSkipCause {
    NoYearNumber,       // the folder's name is no year from 1 to 9999
    RepeatedMonth,      // the same month of the same year came from an earlier folder
    ImplausibleValue,   // a value beyond 1e6 in magnitude
    MoreRecordsThanDays // the records beyond the month's last day are left out, the others kept
};

struct TSkippedMonth {
    std::size_t MonthIndex = 0; // into TMonthArchive::Months
    TSkipCause Cause = TSkipCause::NoYearNumber;
};

struct TAnalogueArchive {
    TDayArchive Days;
    std::vector<TSkippedMonth> Skipped; // in the order of the months
};

// Slot `slot` of a loaded month table as the day `date`.
TArchiveDay ArchiveDayOf(const TMonthTable& table, std::int32_t slot, const TCalendarDate& date);

// Why a month is left out, in French, to follow the file's name.
std::string SkipCauseText(TSkipCause cause);

// The days of every month of `months` that can be dated, in date order.
TAnalogueArchive AnalogueArchiveOf(const TMonthArchive& months);

// The archive's days with the values of complements.csv that fall on them
// (the air pressure); a complement of a day the archive does not hold is
// left aside, as is a day without a value.
TDayArchive WithComplements(const TDayArchive& archive, const std::vector<TComplementDay>& complements);
