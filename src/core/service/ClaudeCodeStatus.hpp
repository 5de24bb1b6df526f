#pragma once

#include "core/service/LiveUsage.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

// What Claude Code hands its status-line command on standard input, at every redraw: one JSON
// object. Every field may be absent; "rate_limits" (the plan's session and week, as the
// service told Claude Code) is there only for subscribers, after the session's first answer.
struct ClaudeCodeStatus {
    std::optional<LiveUsage> rateLimits; // the session and the week
    std::string modelId, modelName;      // "claude-opus-4-6", "Opus 4.6"
    std::optional<double> contextUsed;   // percent of the context window used
    std::optional<double> costUSD;       // this session's cost so far
    std::string sessionId, transcriptPath, currentDir, projectDir;

    // The input, when it is one JSON object; a field of the wrong type counts as absent.
    static std::optional<ClaudeCodeStatus> parse(std::string_view text);

    // Standard input as Claude Code writes it: nothing from a terminal; else what comes within
    // `wait` (never longer, whether or not the writer closes its end), nothing when it is more
    // than `limit` bytes. The bytes read, to hand on.
    static std::string readInput(int fd, std::chrono::milliseconds wait, size_t limit);
    static constexpr size_t kInputLimit = 64 << 10;
    static constexpr std::chrono::milliseconds kInputWait{50};
};
