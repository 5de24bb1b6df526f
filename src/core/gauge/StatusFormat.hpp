#pragma once

#include "core/gauge/Gauge.hpp"
#include "core/service/ClaudeCodeStatus.hpp"

#include <optional>
#include <string>
#include <string_view>

// A status line made to measure: a template with named fields ("{session} · {week}"), and the
// line Claude Code's status bar gets by default.
namespace StatusFormat {

// The fields: {session} {week} (percent left), {session_reset} {week_reset} (time until the
// refill), {binding} (the limit that binds, named), {model}, {context} (context used),
// {cost} (this session's), {pace}, {source}.
constexpr const char* kFields[] = {"session", "week",    "session_reset", "week_reset", "binding",
                                   "model",   "context", "cost",          "pace",       "source"};

// Why a template cannot be filled (an unknown field, a brace left open); none when it can.
std::optional<std::string> check(std::string_view tmpl);

// One field's text for a state and, when read, Claude Code's input; empty when it has none.
std::string field(std::string_view name, const GaugeState& s, const ClaudeCodeStatus* input);

// The template filled in. A field with no value prints nothing, and the separator before it
// (after it, for the first field shown) goes with it; text before the first field and after
// the last stays.
std::string render(std::string_view tmpl, const GaugeState& s, const ClaudeCodeStatus* input);

// Claude Code's line: the session and its refill, the week, the context used, and first the
// limit that binds when it is neither; each figure green, yellow or red by what is left.
// "S 71% ↻3H 25M · W 74% · ctx 42%"
std::string claudeCodeLine(const GaugeState& s, const ClaudeCodeStatus& input, bool color);

} // namespace StatusFormat
