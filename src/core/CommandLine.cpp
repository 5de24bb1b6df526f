/*
 * Picks the program's mode from its arguments and holds the help text. choose tests the modes in a
 * fixed order and returns at the first that fits, so the order of the tests decides and not the
 * order of the arguments. If none fits, the mode stays as a new Choice has it.
 */
#include "core/CommandLine.hpp"

#include <algorithm>

namespace CommandLine {

Choice choose(const std::vector<std::string>& args) {
    auto has = [&](const char* s) { return std::find(args.begin(), args.end(), s) != args.end(); };
    Choice c;
    // Tested first, so "--status --help" prints the help.
    if (has("--help") || has("-h")) {
        c.mode = Mode::Help;
        return c;
    }
    if (has("--version")) {
        c.mode = Mode::Version;
        return c;
    }
    // Only the mode is chosen here; the options that go with it are not read.
    if (has("--render")) {
        c.mode = Mode::Render;
        return c;
    }
    const auto icon = std::find(args.begin(), args.end(), "--icon");
    if (icon != args.end()) {
        const size_t k = static_cast<size_t>(icon - args.begin());
        // Both values must follow. For "--icon a.png 0.5" k is 0 and 2 < 3 holds; without the
        // fractions 2 < 2 fails, and the search goes on with the modes below.
        if (k + 2 < args.size()) {
            c.mode = Mode::Icon;
            c.iconPath = args[k + 1];
            c.iconFractions = args[k + 2];
            return c;
        }
    }
    // Its modifiers alone mean the status line too: "--json --watch" in a bar's config.
    if (has("--status") || has("--json") || has("--watch")) {
        c.mode = Mode::Status;
        c.json = has("--json");
        c.watch = has("--watch");
        return c;
    }
    // If both are given, --live-test wins.
    if (has("--live-test"))
        c.mode = Mode::LiveTest;
    else if (has("--dump"))
        c.mode = Mode::Dump;
    return c;
}

std::string usage() {
    // A raw string, printed with its line breaks and spaces as they stand here. A closing
    // parenthesis directly followed by a double quote would end it. The modes listed must match
    // the ones choose tests.
    return R"(Usage: dramwell [MODE]

Without a mode, dramwell is the tray application: a fuel gauge for Claude Code usage in the
system tray, with the device in a popup and a mini player. A second start opens the running
one's popup. Any argument that is not one of the modes below also starts the tray application.

Modes (none needs a display):
  --status [--json] [--watch]
                     print the gauge as one line for a status bar: the readout beside the
                     icon, or with --json one JSON object (text, tooltip, class, percentage,
                     alt); --watch keeps running and prints a line whenever it changes, and
                     ends with status 1 when its output goes away. --json or --watch alone
                     imply --status. Asks the running tray application when there is one.
  --dump             print what the logs under ~/.claude/projects hold
  --live-test        ask the usage endpoint once and print the session and week readings
  --icon OUT.png FRACTIONS
                     write a sheet of tray icons for a comma-separated list of fractions
  --render OUT.png [--theme ID] [--frac F] [--compact] [--live] [--screen stats|settings]
           [--page N] [--sel N] [--press N] [--flash F] [--large]
                     write a preview of the device
  -h, --help         print this help
  --version          print the version
)";
}

} // namespace CommandLine
