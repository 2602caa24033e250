#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "data/ProgramState.h"

// What one press of "visualisation données pour la prévision" shows: the
// record at the cursor (absent when the cursor names no slot: before the
// first load, or past slot 31) and yesterday's three choices, sky first.
struct TRecordLines {
    std::optional<std::string> Record; // UTF-8
    std::string Choices;
};

// Formats the record at RecordCursor and moves the cursor on by one.
TRecordLines FormatNextRecord(TProgramState& state, std::string_view decimalSeparator);
