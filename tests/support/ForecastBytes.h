#pragma once

#include <string>

#include "forecast/Analogues.h"

// Every number of a forecast that a method gives, byte for byte: two
// forecasts are the same when these are.
inline std::string ForecastBytes(const TAnalogueForecast& forecast) {
    std::string bytes;
    const auto put = [&](const auto& value) { bytes.append(reinterpret_cast<const char*>(&value), sizeof value); };
    put(forecast.Direction);
    put(forecast.Speed);
    put(forecast.Sky);
    put(forecast.DirectionCode);
    put(forecast.SpeedCode);
    put(forecast.SkyCode);
    put(forecast.TempMin);
    put(forecast.TempMax);
    put(forecast.RainProbability);
    return bytes;
}
