#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// Exit statuses of previsions-cli.
inline constexpr int kCliSuccess = 0;      // every action succeeded
inline constexpr int kCliActionFailed = 1; // at least one action failed; the others still ran
inline constexpr int kCliUsageError = 2;   // the command line is wrong; no action ran

// Runs previsions-cli on its arguments (UTF-8, without the program name):
// replays the window's actions in order on one program state that starts all
// zero, as the window does at its start. What the window would append to its
// text boxes goes to `out`, one line each, flushed after every action; the
// text of the error box of a failing action goes to `err` as one line, and
// the replay goes on. Returns the exit status.
int RunCli(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);
