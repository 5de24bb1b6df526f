#pragma once

// "--status": the gauge as one line for a status bar, plain or as JSON, once or (watch) again
// whenever it changes. Asks the running tray application when there is one; otherwise works
// the state out from the logs and the settings, asking the endpoint at most once per 30 s.
// Needs no display. Returns the exit status.
int runStatus(int argc, char** argv, bool json, bool watch);
