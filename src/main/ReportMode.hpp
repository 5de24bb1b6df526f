#pragma once

#include "core/cli/CommandLine.hpp"

#include <functional>
#include <optional>
#include <string>

// Draws a report's periods into a PNG: an error message when the file cannot be written.
using ChartWriter = std::function<std::optional<std::string>(
    const Report& report, const std::string& path, const std::string& themeId)>;

// --report: reads the logs once and prints the table or JSON; with a chart writer and a path,
// draws the chart too. The exit status.
int runReport(const CommandLine::ReportRequest& request, const ChartWriter& chart = {});
