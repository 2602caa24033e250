/*
 * Turns menu choices and button presses into changes of one TProgramState and lines of text. A
 * constant table ties each menu to its state member by a member pointer, so one assignment serves
 * all four menus. The presses leave loading, formatting, drawing and forecasting to other
 * functions and pass the resulting lines to the TTextLines they are given.
 */
#include "view/FormActions.h"

#include <array>

#include "data/CodeTables.h"
#include "data/MonthFileLoader.h"
#include "forecast/RunForecast.h"
#include "view/RecordViewer.h"

namespace {

template <class Table> constexpr std::int32_t CountOf() {
    return static_cast<std::int32_t>(Table::Rows.size());
}

// A number without a row gives an empty view.
template <class Table> constexpr std::string_view FileCodeOf(std::int32_t number) {
    const auto* row = RowOf<Table>(number);
    return row ? row->FileCode : std::string_view{};
}

constexpr std::array<TMenuChoice, 4> kMenuChoices{{
    {"sky", "Etat du ciel hier", &TProgramState::YesterdaySky, CountOf<TSkyState>(), &MenuCaption<TSkyState>,
     &FileCodeOf<TSkyState>},
    {"direction", "Direction du vent hier", &TProgramState::YesterdayDirection, CountOf<TWindDirection>(),
     &MenuCaption<TWindDirection>, &FileCodeOf<TWindDirection>},
    {"speed", "Vitesse du vent hier", &TProgramState::YesterdaySpeed, CountOf<TWindSpeed>(), &MenuCaption<TWindSpeed>,
     &FileCodeOf<TWindSpeed>},
    {"month", "Mois actuel", &TProgramState::CurrentMonth, CountOf<TMonthNames>(), &MonthMenuCaption, &MonthFileName},
}};

} // namespace

std::span<const TMenuChoice> MenuChoices() {
    return kMenuChoices;
}

void ChooseMenuItem(TProgramState& state, const TMenuChoice& choice, std::int32_t number) {
    state.*choice.Member = number;
}

void PressLoad(TProgramState& state, const std::string& directory) {
    LoadMonthFile(state, directory);
}

void PressNext(TProgramState& state, std::string_view decimalSeparator, TTextLines& lines) {
    // Formatting also moves the cursor, so it is called once per press, even when the cursor names
    // no slot.
    const TRecordLines record = FormatNextRecord(state, decimalSeparator);
    if (record.Record)
        lines.Add(*record.Record);
    lines.Add(record.Choices);
}

void PressForecast(TProgramState& state, TCanvas& canvas, TRandomSource& random, std::string_view decimalSeparator,
                   TTextLines& lines) {
    DrawTemperatureChart(state, canvas);
    // Cleared before the forecast runs, so one that throws does not leave the previous report on
    // show.
    lines.Clear();
    const TForecastReport report = RunForecast(state, random, decimalSeparator);
    for (const std::string& line : report.Lines)
        lines.Add(line);
}
