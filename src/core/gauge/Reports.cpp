/*
 * Builds the lines of two plain text reports, one of the figures read from the logs and one of a
 * live reading. The form of dumpReport that takes entries boils them down to a DumpFigures and
 * hands that to the other form, so both print alike. The live report prints each window's raw
 * figures, and shownAs adds a bracketed note where Gauge::compute makes something else of them.
 * The time is passed in as `now` throughout.
 */
#include "core/gauge/Reports.hpp"

#include "core/gauge/Format.hpp"
#include "core/gauge/Gauge.hpp"

#include <algorithm>

std::vector<std::string> dumpReport(const DumpFigures& f, TimePoint now) {
    std::vector<std::string> lines;
    lines.push_back("entries parsed: " + std::to_string(f.entries));
    if (f.first && f.last)
        lines.push_back("span: " + Time::formatUTC(*f.first) + " \u2192 " +
                        Time::formatUTC(*f.last));
    lines.push_back("lifetime tokens: " + std::to_string(f.lifetime));
    if (!f.block) {
        lines.push_back("no block");
        return lines;
    }
    const UsageBlock& block = *f.block;
    lines.push_back("current block: used=" + std::to_string(block.used) + " active=" +
                    (block.isActive ? "true" : "false") + " start=" + Time::formatUTC(block.start) +
                    " end=" + Time::formatUTC(block.end));
    // Whole seconds, truncated toward zero; a block that ended 2500 ms ago prints as -2s.
    const int64_t ms = Time::toMillis(block.end) - Time::toMillis(now);
    lines.push_back("resets in: " + std::to_string(ms / 1000) + "s");
    for (const auto& [model, tokens] : UsageReader::sortedByTokens(block.perModel))
        lines.push_back("  " + model + ": " + std::to_string(tokens));
    return lines;
}

std::vector<std::string> dumpReport(const std::vector<UsageEntry>& entries, TimePoint now) {
    DumpFigures f;
    f.entries = entries.size();
    // The span is taken from the ends of the list, not searched for, so the entries must come in
    // date order.
    if (!entries.empty()) f.first = entries.front().date, f.last = entries.back().date;
    uint64_t lifetime = 0; // wraps like a 64-bit signed sum, without undefined behaviour
    for (const auto& e : entries) lifetime += static_cast<uint64_t>(e.tokens);
    f.lifetime = static_cast<int64_t>(lifetime);
    // The window here is a fixed 5 hours, whatever window length the settings hold.
    f.block = UsageReader::currentBlock(entries, 5, now);
    return dumpReport(f, now);
}

namespace {

// 100 x max(0, 1 - utilization / 100), rounded half away from zero.
std::string percentLeft(double utilization) {
    // Only the lower end is held: 130 used gives 0, while -10 used gives 110, which shownAs can
    // then set against the gauge's own figure.
    return Format::roundedInteger(100.0 * std::max(0.0, 1.0 - utilization / 100.0));
}

std::string secondsUntil(TimePoint t, TimePoint now) {
    return std::to_string((Time::toMillis(t) - Time::toMillis(now)) / 1000);
}

// What the gauge makes of a window where that differs from the raw figures: the fraction left
// within 0 and 100 %, a reset time it cannot believe as unknown.
std::string shownAs(const LiveWindow& w, TimePoint now) {
    // The window is put in the session's place of an otherwise empty reading, so that a weekly
    // window goes through the same computation as a session.
    LiveUsage one;
    one.session = w;
    const GaugeState g = Gauge::compute(std::nullopt, one, 1, "", now);
    std::vector<std::string> notes;
    const std::string shown = Format::roundedPercent(g.fraction);
    // Compared as rounded text, so a difference too small to change the printed figure adds no
    // note.
    if (shown != percentLeft(w.utilization)) notes.push_back(shown + "% left");
    if (!g.resetSeconds) notes.push_back("reset unknown");
    std::string out;
    // The first note opens the bracket and later ones follow a comma, as in " [shown: 100% left,
    // reset unknown]"; without notes the result stays empty.
    for (const auto& n : notes) out += (out.empty() ? " [shown: " : ", ") + n;
    return out.empty() ? out : out + "]";
}

} // namespace

std::vector<std::string> liveTestReport(const std::optional<LiveUsage>& live, TimePoint now,
                                        const std::string& cause) {
    if (!live) {
        std::vector<std::string> lines{
            "\u2717 live fetch failed (token missing/expired or offline)"};
        if (!cause.empty()) lines.push_back("cause: " + cause);
        return lines;
    }
    std::vector<std::string> lines;
    if (const auto& s = live->session)
        lines.push_back("SESSION: " + percentLeft(s->utilization) + "% left, resets in " +
                        secondsUntil(s->resetsAt, now) + "s (" +
                        Format::shortestDecimal(s->utilization) + "% used)" + shownAs(*s, now));
    if (const auto& w = live->week)
        lines.push_back("WEEK: " + percentLeft(w->utilization) + "% left, resets in " +
                        secondsUntil(w->resetsAt, now) + "s" + shownAs(*w, now));
    // Printed for any reading that arrived, even one with neither a session nor a week in it.
    lines.push_back("\u2713 live connection works");
    return lines;
}
