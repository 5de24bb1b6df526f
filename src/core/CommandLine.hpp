#pragma once

#include <string>
#include <vector>

namespace CommandLine {

enum class Mode { Render, Icon, LiveTest, Dump, Launch };

struct Choice {
    Mode mode = Mode::Launch;
    std::string iconPath;      // with Mode::Icon
    std::string iconFractions; // with Mode::Icon
};

// The first rule that applies wins: "--render" anywhere, then a complete "--icon" (its path and
// list directly after the first "--icon"), "--live-test", "--dump", else the launch. Switches
// match whole arguments exactly; the program path in front is compared like the rest.
Choice choose(const std::vector<std::string>& args);

} // namespace CommandLine
