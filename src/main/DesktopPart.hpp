#pragma once

// Every mode but --dump, --version and the reports lives in a module of its own, so that
// reading the logs starts without loading the toolkit's and the network's libraries. A status
// line has one of its own, with only the bus and the network: it runs at every prompt.
namespace DesktopPart {

// A module's file name, and the name of its entry.
struct Module {
    const char* file;
    const char* entry;
};
constexpr Module kDesktop{"libdramwell-desktop.so", "dramwell_desktop_main"};
constexpr Module kStatus{"libdramwell-status.so", "dramwell_status_main"};

// Loads the module from beside this program (or where it is installed) and runs the mode the
// command line names there. Returns the exit status; 1, said on stderr, when it cannot load.
int run(int argc, char** argv, const Module& module = kDesktop);

} // namespace DesktopPart

// The modules' entries: each runs the mode the command line names and returns the exit status.
extern "C" __attribute__((visibility("default"))) int dramwell_desktop_main(int argc, char** argv);
extern "C" __attribute__((visibility("default"))) int dramwell_status_main(int argc, char** argv);
