#pragma once

#include "core/cli/CommandLine.hpp"

// "--status": the gauge as one line for a status bar, plain, as JSON or by a template, once or
// (watch) again whenever it changes. Asks the running tray application when there is one;
// otherwise works the state out from the logs and the settings, asking the endpoint at most
// once per 30 s. Run once, it reads what Claude Code writes on standard input: with Claude
// Code's own figures it needs neither the tray nor the logs. Needs no display. Returns the
// exit status.
int runStatus(int argc, char** argv, const CommandLine::Choice& choice);
