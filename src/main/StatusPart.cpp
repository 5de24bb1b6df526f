// The status part's entry: "--status" with only the bus and the network loaded.
#include "DesktopPart.hpp"
#include "Status.hpp"

#include "core/system/Note.hpp"
#include "core/system/StdOut.hpp"

#include <string>
#include <vector>

int dramwell_status_main(int argc, char** argv) {
    const CommandLine::Choice choice =
        CommandLine::choose(std::vector<std::string>(argv, argv + argc));
    return StdOut::close(runGuarded([&] { return runStatus(argc, argv, choice); }));
}
