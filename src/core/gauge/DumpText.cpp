/*
 * Writes the dump report in a fixed order, with lines for the span, lines set aside and entries
 * ahead only when there is something to tell. The overload for entries gathers the figures itself
 * and hands them to the other one, so both share their wording; it leaves setAside at its default.
 * Without a block the report ends at "no block".
 */
#include "core/gauge/DumpText.hpp"

#include "core/gauge/Format.hpp"
#include "core/gauge/Gauge.hpp"
#include "core/usage/BlockWalk.hpp"

#include <algorithm>

std::vector<std::string> dumpText(const DumpFigures& f, TimePoint now) {
    std::vector<std::string> lines;
    lines.push_back("entries parsed: " + std::to_string(f.entries));
    if (f.first && f.last)
        lines.push_back("span: " + Time::formatUTC(*f.first) + " \u2192 " +
                        Time::formatUTC(*f.last));
    lines.push_back("lifetime tokens: " + std::to_string(f.lifetime));
    if (f.setAside.any()) lines.push_back(std::string("set aside: ").append(f.setAside.describe()));
    if (f.ahead)
        lines.push_back("ahead of now: " + std::to_string(f.ahead) +
                        " entries dated over 5 minutes from now, left out of the block");
    if (!f.block) {
        lines.push_back("no block");
        return lines;
    }
    const UsageBlock& block = *f.block;
    lines.push_back("current block: used=" + std::to_string(block.used) + " active=" +
                    (block.isActive ? "true" : "false") + " start=" + Time::formatUTC(block.start) +
                    " end=" + Time::formatUTC(block.end));
    // Not held at zero: for a block that ended 90 seconds before now the line reads "-90s".
    const int64_t ms = Time::toMillis(block.end) - Time::toMillis(now);
    lines.push_back("resets in: " + std::to_string(ms / 1000) + "s");
    for (const auto& [model, tokens] : UsageReader::sortedByTokens(block.perModel))
        lines.push_back("  " + model + ": " + std::to_string(tokens));
    return lines;
}

std::vector<std::string> dumpText(const std::vector<UsageEntry>& entries, TimePoint now) {
    DumpFigures f;
    f.entries = entries.size();
    // The two ends are the span only because the entries come sorted by date.
    if (!entries.empty()) f.first = entries.front().date, f.last = entries.back().date;
    uint64_t lifetime = 0; // wraps like a 64-bit signed sum, without undefined behaviour
    for (const auto& e : entries) lifetime += static_cast<uint64_t>(e.tokens);
    f.lifetime = static_cast<int64_t>(lifetime);
    f.block = UsageReader::currentBlock(entries, 5, now);
    const int64_t horizon = BlockWalk::horizonMs(now);
    // Each comparison adds 1 for an entry past the horizon; one exactly on it is not counted.
    for (const auto& e : entries) f.ahead += Time::toMillis(e.date) > horizon;
    return dumpText(f, now);
}
