#pragma once

#include <string>
#include <vector>

namespace CommandLine {

enum class Mode { Help, Version, Render, Icon, Status, LiveTest, Dump, Launch };

struct Choice {
    Mode mode = Mode::Launch;
    std::string iconPath;      // with Mode::Icon
    std::string iconFractions; // with Mode::Icon
    bool json = false;         // with Mode::Status: "--json"
    bool watch = false;        // with Mode::Status: "--watch"
};

// The first rule that applies wins: "--help" or "-h", "--version", "--render" anywhere, then a
// complete "--icon" (its path and list directly after the first "--icon"), "--status",
// "--live-test", "--dump", else the launch. Switches match whole arguments exactly; the program
// path in front is compared like the rest.
Choice choose(const std::vector<std::string>& args);

// What --help prints.
std::string usage();

} // namespace CommandLine
