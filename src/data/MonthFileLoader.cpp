#include "data/MonthFileLoader.h"
#include <stdexcept>

// Placeholder until the real implementation lands.
void LoadMonthFile(TProgramState&, const std::string&) {
    throw std::logic_error("not implemented");
}
std::size_t TMemoryByteSource::Read(char*, std::size_t) {
    throw std::logic_error("not implemented");
}
void ReadMonthRecords(TProgramState&, TByteSource&) {
    throw std::logic_error("not implemented");
}
