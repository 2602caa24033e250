#pragma once

#include <string>

// One row of a reader's table of faults: the file's text, the line the
// reader names (0: none) and the fault it says.
struct TReaderFault {
    const char* Name;
    std::string Text;
    int Line;
    std::string Fault;
};
