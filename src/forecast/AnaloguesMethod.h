#pragma once

#include <memory>

#include "forecast/Analogues.h"
#include "forecast/VerificationMethods.h"

// The forecast by analogues as a method of the bilan ("analogs"): the
// evening's month is found by its year and month in the archive, and the
// forecast reads the archive's days up to the evening, whatever the bilan
// scores. Its codes are the most probable ones; it states every code's
// probability and that of rain, measured by Brier against the frequencies
// of the same calendar month in the archive's earlier years (the days of the
// month up to the evening when no earlier year has that month). An evening
// that is not in the archive (a month whose year is unknown, a record beyond
// the month's last day) raises TProgramError, which leaves its month out for
// every method.
std::unique_ptr<const TVerificationMethod>
AnaloguesMethod(std::shared_ptr<const TDayArchive> archive,
                const TAnalogueSettings& settings = DefaultAnalogueSettings());
