#include "ui/RecordViewer.h"
#include <stdexcept>

// Placeholder until the real implementation lands.
TRecordLines FormatNextRecord(TProgramState&, std::string_view) {
    throw std::logic_error("not implemented");
}
