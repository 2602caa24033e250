#pragma once

#include "app/CliCommand.h"

// The commands of previsions-cli, one object each; Cli.cpp lists them.

// The window's actions, replayed: the form without a command name.
const TCliCommand& ReplayCommand();
