#pragma once

#include "app/CliCommand.h"

// The commands of previsions-cli, one object each; Cli.cpp lists them.

// The window's actions, replayed: the form without a command name.
const TCliCommand& ReplayCommand();

// A KNMI daily station file turned into month files, one folder per year.
const TCliCommand& ImportCommand();

// The forecast by analogues of the day after an evening of an archive of years.
const TCliCommand& PrevisionCommand();

// The program's forecasts replayed on month files and scored against
// persistence and climatology.
const TCliCommand& BilanCommand();

// An archive's record brought up to date from its provider (KNMI's service).
const TCliCommand& UpdateCommand();
