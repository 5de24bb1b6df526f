#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The crash report: written by the handlers of a fatal signal or an uncaught exception into
// one file, which the next launch offers to the user. Everything the signal handler needs is
// prepared at installation, so the handler itself only formats into fixed buffers and calls
// write(2), rename(2) and backtrace_symbols_fd.
namespace CrashReport {

struct Identity {
    std::string version; // the program's version
    std::string build;   // the build's commit, "?" when unknown
    std::string system;  // the operating system and kernel
};

// Lines one and two of every report.
std::string header(const Identity& who);

// "Debian GNU/Linux 12 (bookworm), Linux 6.1.0-18-amd64": os-release's PRETTY_NAME (else
// NAME, else "Linux") and the kernel release.
std::string systemVersion(const std::string& osReleasePath = "/etc/os-release");

// SIGSEGV and its kin by name; "signal" for any other.
const char* signalName(int sig);

// The UTC date-time of epoch seconds as 2025-06-01T10:00:00Z into `out`, which holds at least
// 32 bytes; returns the length. Safe inside a signal handler.
size_t formatISO(int64_t epochSeconds, char* out);

// Creates `folder`, prepares the report at <folder>/last-crash.txt and installs the handlers:
// std::set_terminate, then SIGABRT, SIGILL, SIGSEGV, SIGBUS, SIGFPE and SIGTRAP on an
// alternate stack (so a stack overflow is reported too). Call once, early.
void install(const std::string& folder, const Identity& who);

// Where reports go; empty before install.
std::string reportPath();

// Writes a report of this kind now, replacing any earlier one (atomically).
void write(const char* kind, const char* reason);

} // namespace CrashReport
