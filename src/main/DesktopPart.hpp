#pragma once

// Every mode but --dump and --version lives in a module of its own, so that reading the logs
// starts without loading the toolkit's and the network's libraries.
namespace DesktopPart {

// The module's file name, and the name of its entry below.
constexpr const char* kFile = "libdramwell-desktop.so";
constexpr const char* kEntry = "dramwell_desktop_main";

// Loads the module from beside this program (or where it is installed) and runs the mode the
// command line names there. Returns the exit status; 1, said on stderr, when it cannot load.
int run(int argc, char** argv);

} // namespace DesktopPart

// The module's entry: runs the mode the command line names and returns the exit status.
extern "C" __attribute__((visibility("default"))) int dramwell_desktop_main(int argc, char** argv);
