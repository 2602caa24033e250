#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "app/CliCommand.h"

// Runs previsions-cli on its arguments (UTF-8, without the program name).
// A first argument that names a command runs that command on the others;
// otherwise the arguments are a replay of the window's actions. What the
// command writes goes to `out`, its errors to `err`; returns the exit status.
int RunCli(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);
