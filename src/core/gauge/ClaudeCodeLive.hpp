#pragma once

#include "core/service/ClaudeCodeStatus.hpp"
#include "core/service/LiveHold.hpp"
#include "core/system/Clock.hpp"

#include <optional>

class Store;

// Claude Code's own figures, from its status line's input, taken into the hold every Dramwell
// process shares (with the core alone: no request is made here).
struct ClaudeCodeLive {
    LiveHold hold;            // as it stands with them
    bool askEndpoint = false; // liveSource "auto": the endpoint tells what only it knows

    // None when the input holds no figures or the settings want the endpoint's alone.
    static std::optional<ClaudeCodeLive> take(const ClaudeCodeStatus& input, const Store& store,
                                              const Clock& clock);
};
