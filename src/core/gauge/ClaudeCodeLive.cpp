/*
 * Passes the status line's rate limits to the live cache. Both refusals come first, so input
 * without limits or the "endpoint" setting leaves that cache untouched.
 */
#include "core/gauge/ClaudeCodeLive.hpp"

#include "core/service/LiveCache.hpp"
#include "core/settings/Store.hpp"

std::optional<ClaudeCodeLive> ClaudeCodeLive::take(const ClaudeCodeStatus& input,
                                                   const Store& store, const Clock& clock) {
    if (!input.rateLimits) return std::nullopt;
    const std::string source = store.get(Settings::liveSource);
    if (source == "endpoint") return std::nullopt;
    return ClaudeCodeLive{
        LiveCache::takeClaudeCode(store.locations().liveCache, *input.rateLimits, clock.steady()),
        source == "auto"};
}
