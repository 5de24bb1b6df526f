#include "ClaudeCodeLine.hpp"
#include "DesktopPart.hpp"
#include "ReportMode.hpp"
#include "core/cli/CommandLine.hpp"
#include "core/gauge/DumpText.hpp"
#include "core/gauge/Readout.hpp"
#include "core/service/ClaudeCodeStatus.hpp"
#include "core/system/ClaudeDirs.hpp"
#include "core/system/Clock.hpp"
#include "core/system/Note.hpp"
#include "core/system/StdOut.hpp"
#include "core/system/Version.hpp"
#include "core/usage/UsageCache.hpp"

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

// The log dump runs here, with the core alone; every other mode is the desktop part's.
namespace {

int runDump() {
    // Through the cache the tray uses: its entries take 12 bytes each, and nothing is copied.
    // It and what its read freed are left for the process's end to take back: freeing a
    // million entries one by one, or trimming the heap, would only make the dump later.
    static UsageCache& cache = *new UsageCache;
    cache.setHandsBackMemory(false);
    const TimePoint now = Clock::system().now();
    const auto day = Time::localDay(now);
    // Claude Code's folders, whatever the settings say.
    const std::vector<std::string> folders = ClaudeDirs::projectsFolders();
    const UsageCache::Snapshot s = cache.reload(folders, true, 5, now, day.first, day.second);
    StdOut::lines(dumpText(
        {s.entries, s.first, s.last, s.totals.lifetime, s.block, s.ahead, s.setAside}, now));
    // Beside the report, not in it: where it looked, and that what it counts is what could be
    // read.
    const auto found = ClaudeDirs::distinctFolders(folders);
    if (found.empty())
        std::fprintf(stderr, "dramwell: %s; looked in %s\n", Readout::kNoLogs,
                     ClaudeDirs::join(folders).c_str());
    else
        std::fprintf(stderr, "dramwell: logs read from %s\n", ClaudeDirs::join(found).c_str());
    if (s.unreadable.count) std::fprintf(stderr, "dramwell: %s\n", s.unreadable.describe().c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    StdOut::holdDescriptors();
    const CommandLine::Choice choice =
        CommandLine::choose(std::vector<std::string>(argv, argv + argc));
    switch (choice.mode) {
    case CommandLine::Mode::Error:
        std::fprintf(stderr, "dramwell: %s\n%s\n", choice.error.c_str(), CommandLine::kTryHelp);
        return StdOut::close(2);
    case CommandLine::Mode::Version:
        if (*Version::commit())
            std::printf("dramwell %s (commit %s)\n", Version::number(), Version::commit());
        else
            std::printf("dramwell %s\n", Version::number());
        return StdOut::close(0);
    case CommandLine::Mode::Dump:
        return StdOut::close(runGuarded(runDump));
    case CommandLine::Mode::Report:
        if (choice.report.chart.empty())
            return StdOut::close(runGuarded([&] { return runReport(choice.report); }));
        break; // a chart is drawn by the desktop part
    case CommandLine::Mode::Status:
        if (!choice.watch) {
            const std::string input = ClaudeCodeStatus::readInput(
                STDIN_FILENO, ClaudeCodeStatus::kInputWait, ClaudeCodeStatus::kInputLimit);
            const auto done =
                runGuarded([&] { return printClaudeCodeLine(choice, input).value_or(-1); });
            if (done != -1) return StdOut::close(done);
            if (!::isatty(STDIN_FILENO)) serveInputAgain(input);
        }
        return DesktopPart::run(argc, argv, DesktopPart::kStatus); // which closes its output
    case CommandLine::Mode::LiveTest:
    case CommandLine::Mode::Help:
    case CommandLine::Mode::Render:
    case CommandLine::Mode::Icon:
    case CommandLine::Mode::Launch:
        break;
    }
    return DesktopPart::run(argc, argv); // which closes its own output
}
