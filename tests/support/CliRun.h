#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "app/Cli.h"

// previsions-cli run in process, as `previsions-cli ARGUMENTS...`: its exit
// status and what it wrote on each stream.
struct TCliRun {
    int Status = -1;
    std::string Out;
    std::string Err;
};

inline TCliRun RunCliCommand(const std::vector<std::string>& arguments) {
    std::ostringstream out;
    std::ostringstream err;
    TCliRun run;
    run.Status = RunCli(arguments, out, err);
    run.Out = out.str();
    run.Err = err.str();
    return run;
}
