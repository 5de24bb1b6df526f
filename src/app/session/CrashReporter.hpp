#pragma once

#include <QString>

class QWidget;

// Keeps a report of a crash and offers it once at the next launch.
namespace CrashReporter {

// Installs the handlers, with this build's identity and the report in
// <XDG_DATA_HOME>/Dramwell. First thing at launch.
void install();

// The report waiting from a crash of an earlier run: read and removed. An empty file is not a
// report and stays. Empty when there is none.
QString takePending();

// Shows a pending report once, with "Copy Report" and "Dismiss". Main thread, after launch.
void presentPendingIfNeeded();

} // namespace CrashReporter
