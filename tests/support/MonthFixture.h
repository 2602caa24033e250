#pragma once

#include <cstdint>

#include "data/ProgramState.h"

// Small month tables written straight into the state, as a load would leave
// them: a slot with a record has its three codes in their tables, a slot
// without one keeps 0 everywhere.
struct TDayRecord {
    std::int32_t Direction = 1;
    std::int32_t Speed = 1;
    std::int32_t Sky = 1;
    double TempMin = 0.0;
    double TempMax = 0.0;
    double Rain = 0.0;
};

inline void SetRecord(TMonthTable& table, std::int32_t day, const TDayRecord& record) {
    table.Day[day] = day;
    table.DirCode[day] = record.Direction;
    table.SpeedCode[day] = record.Speed;
    table.SkyCode[day] = record.Sky;
    table.TempMin[day] = record.TempMin;
    table.TempMax[day] = record.TempMax;
    table.Rain[day] = record.Rain;
}

// Slots 1..count all hold the same record.
inline void FillRecords(TMonthTable& table, std::int32_t count, const TDayRecord& record) {
    for (std::int32_t day = 1; day <= count; ++day)
        SetRecord(table, day, record);
}
