#pragma once

#include <string>
#include <vector>

#include "import/EcadReader.h"
#include "import/StationRecord.h"

// Why a record from ECA&D's element files is shorter than the files: its
// days are those that every needed element lists, so the element that
// starts last, or ends first, cuts it. One French line for each end cut,
// for the import's summary; none when the record spans the files.
std::vector<std::string> EcadPeriodNotes(const std::vector<TEcadSeries>& series, const TStationRecord& record);
