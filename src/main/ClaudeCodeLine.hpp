#pragma once

#include "core/cli/CommandLine.hpp"

#include <optional>
#include <string>

// Claude Code runs its status line at every redraw, several times a second. With its own
// figures on the input, the line is made from them and the hold every process shares, with the
// core alone: no toolkit, no logs, no request. None when more is needed (no figures on the
// input, live figures from the endpoint alone, the endpoint due for what only it tells): the
// desktop part then makes the line.
std::optional<int> printClaudeCodeLine(const CommandLine::Choice& choice, const std::string& input);

// Standard input replaced by `input`, for the desktop part to read as it was.
void serveInputAgain(const std::string& input);
