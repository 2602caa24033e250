#pragma once

#include <cstdint>

#include "forecast/Analogues.h"

// Settings a forecast by analogues can be worked by hand with: a window of
// one day, the distance on the codes alone (one per sector, one per speed or
// sky code), the given number of analogues of equal weight, nothing of
// persistence mixed in.
inline TAnalogueSettings CodesOnlySettings(std::int32_t analogues) {
    TAnalogueSettings settings;
    settings.WindowDays = 1;
    settings.AnalogueCount = analogues;
    settings.PreviousDayShare = 0.0;
    settings.DirectionWeight = 1.0;
    settings.WindWeight = 1.0;
    settings.SkyWeight = 1.0;
    settings.TemperatureWeight = 0.0;
    settings.HumidityWeight = 0.0;
    settings.RainWeight = 0.0;
    settings.UseAuxFields = false;
    settings.WeighByDistance = false;
    settings.PersistenceShare = 0.0;
    return settings;
}
