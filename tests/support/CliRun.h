#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "app/Cli.h"
#include "support/TextLines.h"

// previsions-cli run in process, as `previsions-cli ARGUMENTS...`: its exit
// status and what it wrote on each stream, whole and as lines.
struct TCliRun {
    int Status = -1;
    std::string Out;
    std::string Err;
    std::vector<std::string> OutLines;
    std::vector<std::string> ErrLines;
};

inline TCliRun RunCliCommand(const std::vector<std::string>& arguments) {
    std::ostringstream out;
    std::ostringstream err;
    TCliRun run;
    run.Status = RunCli(arguments, out, err);
    run.Out = out.str();
    run.Err = err.str();
    run.OutLines = SplitLines(run.Out);
    run.ErrLines = SplitLines(run.Err);
    return run;
}
