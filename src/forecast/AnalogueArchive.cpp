/*
 * Builds a day archive in date order from loaded month tables and notes each month left out or cut
 * short. Months without a usable year are set aside first, the others are sorted by date, and
 * their records are then dated by slot number. A separate step makes a new archive with the air
 * pressure of complements filled in.
 */
#include "forecast/AnalogueArchive.h"

#include <algorithm>

#include "data/Calendar.h"

// The slot is not checked here; AnalogueArchiveOf passes 1 up to the month's record count or
// length. Pressure is not set from the table, but by WithComplements.
TArchiveDay ArchiveDayOf(const TMonthTable& table, std::int32_t slot, const TCalendarDate& date) {
    TArchiveDay day;
    day.Date = date;
    day.DirCode = table.DirCode[slot];
    day.SpeedCode = table.SpeedCode[slot];
    day.SkyCode = table.SkyCode[slot];
    day.TempMin = table.TempMin[slot];
    day.TempMax = table.TempMax[slot];
    day.Rain = table.Rain[slot];
    day.Aux1 = table.Aux1[slot];
    day.Aux2 = table.Aux2[slot];
    day.Aux3 = table.Aux3[slot];
    day.Aux4 = table.Aux4[slot];
    return day;
}

std::string SkipCauseText(TSkipCause cause) {
    switch (cause) {
    case TSkipCause::NoYearNumber:
        return "le nom de son dossier n'est pas une année";
    case TSkipCause::RepeatedMonth:
        return "ce mois de cette année est déjà lu dans un autre dossier";
    case TSkipCause::ImplausibleValue:
        return "une valeur dépasse 1000000 en valeur absolue";
    case TSkipCause::MoreRecordsThanDays:
        return "plus d'enregistrements que de jours dans le mois (les jours en trop sont ignorés)";
    }
    return {};
}

TAnalogueArchive AnalogueArchiveOf(const TMonthArchive& months) {
    TAnalogueArchive result;
    // The months by date; a month given twice is kept from its first folder.
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < months.Months.size(); ++i) {
        const auto& year = months.YearOf(months.Months[i]).Year;
        // Testing 1 January checks the year alone, as that day exists in every year.
        if (!year || !IsValidDate({*year, 1, 1}))
            result.Skipped.push_back({i, TSkipCause::NoYearNumber});
        else
            order.push_back(i);
    }
    // Reads the year without a test, so it may be called only for indices in order, which all have
    // one.
    const auto key = [&](std::size_t i) {
        return std::pair{*months.YearOf(months.Months[i]).Year, months.Months[i].Month};
    };
    // The sort must be stable: copies of one month keep their loading order, so the first stays
    // ahead of the others.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return key(a) < key(b); });

    std::vector<TArchiveDay> days;
    for (std::size_t k = 0; k < order.size(); ++k) {
        const std::size_t i = order[k];
        const TArchiveMonth& month = months.Months[i];
        // Equal months are neighbours after the sort, so comparing with the previous one finds a
        // third copy as well as a second.
        if (k > 0 && key(order[k - 1]) == key(i)) {
            result.Skipped.push_back({i, TSkipCause::RepeatedMonth});
            continue;
        }
        const std::int32_t year = *months.YearOf(month).Year;
        const std::int32_t length = DaysInMonth(year, month.Month);
        // A table of 31 records for a 30-day month gives 30 days, and one of 20 records gives 20.
        const std::int32_t count = std::min(month.RecordCount, length);
        std::vector<TArchiveDay> monthDays;
        for (std::int32_t slot = 1; slot <= count; ++slot)
            monthDays.push_back(ArchiveDayOf(month.Table, slot, {year, month.Month, slot}));
        // One implausible day drops the whole month. Records beyond the month's end were cut off
        // before and are not tested. A month without records passes and adds no days.
        if (!std::all_of(monthDays.begin(), monthDays.end(), IsPlausibleDay)) {
            result.Skipped.push_back({i, TSkipCause::ImplausibleValue});
            continue;
        }
        // This month is listed in Skipped although its valid days are kept just below.
        if (month.RecordCount > length)
            result.Skipped.push_back({i, TSkipCause::MoreRecordsThanDays});
        days.insert(days.end(), monthDays.begin(), monthDays.end());
    }
    // The two loops add entries in different orders, so the order of loading is restored here. A
    // month has at most one entry, so no ties arise.
    std::sort(result.Skipped.begin(), result.Skipped.end(),
              [](const TSkippedMonth& a, const TSkippedMonth& b) { return a.MonthIndex < b.MonthIndex; });
    result.Days = TDayArchive(std::move(days));
    return result;
}

TDayArchive WithComplements(const TDayArchive& archive, const std::vector<TComplementDay>& complements) {
    std::vector<TArchiveDay> days = archive.Days();
    for (const TComplementDay& complement : complements) {
        const std::int32_t index = archive.IndexOf(TCalendarDate{complement.Year, complement.Month, complement.Day});
        // The index found in the archive is used on the copy of its days, so both must keep the
        // same order. If several complements fall on one day, the last with a pressure wins.
        if (index >= 0 && complement.Pressure)
            days[static_cast<std::size_t>(index)].Pressure = *complement.Pressure;
    }
    return TDayArchive(std::move(days));
}
