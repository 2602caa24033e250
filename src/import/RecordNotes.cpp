/*
 * Compares the first and last day of an assembled record with the widest span of its source
 * series, and words a French note for each end that falls short. Dates travel as YYYYMMDD
 * integers, so plain comparison follows the calendar, and become text only inside a note. Both
 * ends of each day list are taken as its earliest and latest day, so the lists must be in date
 * order.
 */
#include "import/RecordNotes.h"

#include <algorithm>
#include <cstdint>

#include "import/FieldText.h"

namespace {

std::string DateOf(std::int32_t date) {
    // 20250307 splits into 2025, 202503 % 100 = 3, and 7.
    return FormatDate(date / 10000, date / 100 % 100, date % 100);
}

std::int32_t DateOf(const TStationDay& day) {
    return day.Year * 10000 + day.Month * 100 + day.Day;
}

// "CC (nébulosité)", several joined by ", ".
std::string Elements(const std::vector<const TEcadSeries*>& series) {
    std::string text;
    for (const TEcadSeries* one : series) {
        if (!text.empty())
            text += ", ";
        text += std::string(one->Element->Name) + " (" + std::string(one->Element->French) + ")";
    }
    return text;
}

} // namespace

std::vector<std::string> EcadPeriodNotes(const std::vector<TEcadSeries>& series, const TStationRecord& record) {
    std::vector<std::string> notes;
    if (record.Days.empty())
        return notes;
    std::vector<const TEcadSeries*> needed;
    std::int32_t filesFirst = INT32_MAX;
    std::int32_t filesLast = 0;
    for (const TEcadSeries& one : series) {
        // Skipped before front(), back() and Element are used below, which need a day and an
        // element.
        if (one.Days.empty() || one.Element == nullptr)
            continue;
        // Optional elements widen this span too, though only needed ones can be named as the
        // cause.
        filesFirst = std::min(filesFirst, one.Days.front().Date);
        filesLast = std::max(filesLast, one.Days.back().Date);
        if (one.Element->Needed)
            needed.push_back(&one);
    }
    const std::int32_t first = DateOf(record.Days.front());
    const std::int32_t last = DateOf(record.Days.back());
    // Past here both searches have at least one candidate, so their starting values never reach a
    // note.
    if (needed.empty())
        return notes;
    if (first > filesFirst) {
        std::int32_t latest = 0;
        for (const TEcadSeries* one : needed)
            latest = std::max(latest, one->Days.front().Date);
        // Ties are all named: two series starting on the latest date give the plural verb.
        std::vector<const TEcadSeries*> cutting;
        for (const TEcadSeries* one : needed)
            if (one->Days.front().Date == latest)
                cutting.push_back(one);
        notes.push_back("Premier jour du relevé : " + DateOf(first) + ", et non " + DateOf(filesFirst) +
                        " où commencent les fichiers : " + Elements(cutting) +
                        (cutting.size() == 1 ? " ne commence" : " ne commencent") + " que le " + DateOf(latest) + ".");
    }
    if (last < filesLast) {
        std::int32_t earliest = INT32_MAX;
        for (const TEcadSeries* one : needed)
            earliest = std::min(earliest, one->Days.back().Date);
        std::vector<const TEcadSeries*> cutting;
        for (const TEcadSeries* one : needed)
            if (one->Days.back().Date == earliest)
                cutting.push_back(one);
        notes.push_back("Dernier jour du relevé : " + DateOf(last) + ", et non " + DateOf(filesLast) +
                        " où finissent les fichiers : " + Elements(cutting) +
                        (cutting.size() == 1 ? " finit" : " finissent") + " le " + DateOf(earliest) + ".");
    }
    return notes;
}
