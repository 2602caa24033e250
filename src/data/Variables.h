#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// The day's variables that the program forecasts and scores, each named once
// for every output: the csv and json, the French tables and sentences, the
// picture's axes.
enum class TVariable : std::uint8_t { Direction, Sky, Speed, TempMin, TempMax, Rain };

// A code of a table (direction, sky, speed), a temperature in °C, or the
// rain, an amount in mm that the bilan scores as the event of 1 mm or more.
enum class TVariableKind : std::uint8_t { Code, Temperature, Amount };

struct TVariableInfo {
    TVariable Variable;
    std::string_view Key;        // csv and json: "direction", "sky", ...
    std::string_view Label;      // French, heading a block of the table
    std::string_view ShortLabel; // French, within a sentence or a table's row
    std::string_view AxisLabel;  // French, under the picture's bars
    std::string_view Unit;       // empty for a code
    TVariableKind Kind;
};

// In the order of TVariable, so that a variable is its own index.
inline constexpr std::array<TVariableInfo, 6> kVariableTable{{
    {TVariable::Direction, "direction", "direction", "direction", "direction", "", TVariableKind::Code},
    {TVariable::Sky, "sky", "état du ciel", "état du ciel", "ciel", "", TVariableKind::Code},
    {TVariable::Speed, "speed", "vitesse du vent", "vitesse du vent", "vitesse", "", TVariableKind::Code},
    {TVariable::TempMin, "tmin", "température minimale (°C)", "température minimale", "t° min", "°C",
     TVariableKind::Temperature},
    {TVariable::TempMax, "tmax", "température maximale (°C)", "température maximale", "t° max", "°C",
     TVariableKind::Temperature},
    {TVariable::Rain, "rain", "pluie de 1 mm ou plus", "pluie de 1 mm ou plus", "pluie", "mm", TVariableKind::Amount},
}};

constexpr const TVariableInfo& VariableInfo(TVariable variable) {
    return kVariableTable[static_cast<std::size_t>(variable)];
}

constexpr bool TableInEnumOrder() {
    for (std::size_t index = 0; index < kVariableTable.size(); ++index)
        if (static_cast<std::size_t>(kVariableTable[index].Variable) != index)
            return false;
    return true;
}
static_assert(TableInEnumOrder(), "kVariableTable lists the variables in the order of TVariable");

// "direction", "sky", "speed", "tmin", "tmax", "rain": the names of the csv
// and json.
constexpr std::string_view VariableName(TVariable variable) {
    return VariableInfo(variable).Key;
}
