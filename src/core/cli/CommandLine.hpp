#pragma once

// core/cli: the command line: which mode a run is, the options each mode takes, and the help
// text, all decided before anything starts.

#include "core/report/Report.hpp"
#include "core/settings/SettingKeys.hpp"

#include <optional>
#include <string>
#include <vector>

namespace CommandLine {

enum class Mode { Help, Version, Render, Icon, Report, Status, LiveTest, Dump, Launch, Error };

// What "--render" draws.
struct RenderOptions {
    enum class Screen { gauge, stats, settings };
    std::string out; // the PNG's path: the argument after "--render", whatever it is
    std::string theme = Settings::kDefaultThemeId;
    double frac = 0.62; // from 0 to 1
    bool compact = false;
    bool live = false;
    bool large = false;
    Screen screen = Screen::gauge;
    int page = 0; // with the stats screen
    int sel = 0;  // with the settings screen
    std::optional<int> press;
    double flash = 1; // from 0 to 1, with press
};

// What "--report" prints.
struct ReportRequest {
    ReportOptions options;
    bool json = false;
    std::string timeZone; // an IANA zone's name; "" for the local one
    std::string chart;    // a PNG to draw the periods into (daily, weekly, monthly)
    std::string theme;    // the chart's theme; "" for the one in the settings
    bool noCost = false;  // the table and JSON without costs
};

struct Choice {
    Mode mode = Mode::Launch;
    std::string error;                 // with Mode::Error: the fault, naming the word at fault
    std::string iconPath;              // with Mode::Icon
    std::vector<double> iconFractions; // with Mode::Icon: each from 0 to 1
    std::string iconPanel = "white";   // with Mode::Icon: white, light or dark
    bool json = false;                 // with Mode::Status: "--json"
    bool watch = false;                // with Mode::Status: "--watch"
    std::string format;                // with Mode::Status: "--format"'s template
    RenderOptions render;              // with Mode::Render
    ReportRequest report;              // with Mode::Report
};

// Reads the whole command line (the program path first, not looked at). Every argument must be
// a known switch or the value that one takes: a word it does not know, a switch given twice, a
// missing or malformed value, or an option of a mode that is not chosen makes Mode::Error.
// Of several modes the first of this order wins: "--help" or "-h", "--version", "--render",
// "--icon", "--report", "--status" (or its "--json" and "--watch" alone), "--live-test",
// "--dump"; with no
// argument at all, the tray application.
Choice choose(const std::vector<std::string>& args);

// The line after an error: "Try 'dramwell --help'."
constexpr const char* kTryHelp = "Try 'dramwell --help'.";

// What --help prints.
std::string usage();

} // namespace CommandLine
