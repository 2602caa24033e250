#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// Runs previsions-cli on its arguments (without the program name), writing
// to `out` and `err`; returns the exit status. (Placeholder until the CLI lands.)
int RunCli(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);
