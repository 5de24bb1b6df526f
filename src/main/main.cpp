#include "core/CommandLine.hpp"
#include "core/DumpReport.hpp"
#include "core/Paths.hpp"
#include "core/UsageReader.hpp"

#include <cstdio>
#include <string>
#include <vector>

namespace {

void printLine(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
}

int runDump() {
    const auto entries = UsageReader::load(Paths::claudeProjects(), true);
    for (const auto& line : dumpReport(entries, Time::now())) printLine(line);
    std::fflush(stdout);
    return 0;
}

int notYet(const char* what) {
    printLine(std::string("dramwell: ") + what + " is not available yet");
    std::fflush(stdout);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv, argv + argc);
    const CommandLine::Choice choice = CommandLine::choose(args);
    switch (choice.mode) {
    case CommandLine::Mode::Render:
        return notYet("--render");
    case CommandLine::Mode::Icon:
        return notYet("--icon");
    case CommandLine::Mode::LiveTest:
        return notYet("--live-test");
    case CommandLine::Mode::Dump:
        return runDump();
    case CommandLine::Mode::Launch:
        return notYet("the tray application");
    }
    return 0;
}
