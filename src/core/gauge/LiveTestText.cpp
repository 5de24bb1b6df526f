/*
 * Builds the lines of the live test's report from one reading. Percentages and seconds come from
 * the raw utilization and reset time, and a bracketed note follows where the gauge would show
 * something else. Without a reading there is only the failure line and, when known, its cause. The
 * binding limit is chosen from the gauge's version of the limits, not from the raw ones.
 */
#include "core/gauge/LiveTestText.hpp"

#include "core/gauge/Format.hpp"
#include "core/gauge/Gauge.hpp"

#include <algorithm>

namespace {

// 100 x max(0, 1 - utilization / 100), rounded half away from zero.
std::string percentLeft(double utilization) {
    // Only the lower end is bounded: a utilization of 130 gives 0, while -5 gives 105, and shownAs
    // then adds the gauge's own figure.
    return Format::roundedInteger(100.0 * std::max(0.0, 1.0 - utilization / 100.0));
}

std::string secondsUntil(TimePoint t, TimePoint now) {
    // The division cuts toward zero, so 1999 ms gives 1. A reset that passed 5 s ago gives -5,
    // which stays in the report as a raw figure.
    return std::to_string((Time::toMillis(t) - Time::toMillis(now)) / 1000);
}

// What the gauge makes of a limit where that differs from the raw figures: the fraction left
// within 0 and 100 %, a reset time it cannot believe as unknown.
std::string shownAs(const LiveLimit& l, TimePoint now) {
    std::vector<std::string> notes;
    const std::string shown = Format::roundedPercent(Gauge::fractionLeft(l.utilization));
    // The rounded texts are compared, not the numbers, so a difference that rounding hides adds no
    // note.
    if (shown != percentLeft(l.utilization)) notes.push_back(shown + "% left");
    if (!Gauge::liveResetSeconds(l.resetsAt, now)) notes.push_back("reset unknown");
    std::string out;
    // The first note opens the bracket and a later one follows a comma, as in " [shown: 100% left,
    // reset unknown]".
    for (const auto& n : notes) out += (out.empty() ? " [shown: " : ", ") + n;
    return out.empty() ? out : out + "]";
}

std::string upper(std::string s) {
    // Changing only a to z leaves the bytes of other UTF-8 characters alone, whatever the locale.
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

std::string extraLine(const ExtraUsage& e) {
    std::string t = "EXTRA USAGE: on";
    if (e.usedCredits) t += ", " + Format::shortestDecimal(*e.usedCredits) + " credits used";
    if (e.monthlyLimit) t += " of " + Format::shortestDecimal(*e.monthlyLimit) + " a month";
    if (e.utilization) t += " (" + Format::shortestDecimal(*e.utilization) + "% used)";
    return t;
}

} // namespace

std::vector<std::string> liveTestText(const std::optional<LiveUsage>& live, TimePoint now,
                                      const std::string& cause, const std::string& modelInUse) {
    if (!live) {
        std::vector<std::string> lines{
            "\u2717 live fetch failed (token missing/expired or offline)"};
        if (!cause.empty()) lines.push_back("cause: " + cause);
        return lines;
    }
    std::vector<std::string> lines;
    if (const LiveLimit* s = live->session())
        lines.push_back("SESSION: " + percentLeft(s->utilization) + "% left, resets in " +
                        secondsUntil(s->resetsAt, now) + "s (" +
                        Format::shortestDecimal(s->utilization) + "% used)" + shownAs(*s, now));
    if (const LiveLimit* w = live->week())
        lines.push_back("WEEK: " + percentLeft(w->utilization) + "% left, resets in " +
                        secondsUntil(w->resetsAt, now) + "s" + shownAs(*w, now));
    const std::vector<GaugeLimit> shown = Limits::of(*live, now);
    for (size_t i = 0; i < live->limits.size(); ++i) {
        // The index i must mean the same limit in both lists: the raw figures come from the
        // reading, the name from `shown`. This holds as long as Limits::of leaves no limit out and
        // keeps the order.
        const LiveLimit& l = live->limits[i];
        if (l.kind == LimitKind::session || l.kind == LimitKind::week) continue;
        std::string t = upper(shown[i].name) + ": " + percentLeft(l.utilization) +
                        "% left, resets in " + secondsUntil(l.resetsAt, now) + "s (" +
                        Format::shortestDecimal(l.utilization) + "% used)" + shownAs(l, now);
        lines.push_back(t);
    }
    if (const auto b = Limits::binding(shown, modelInUse)) {
        // Limits::binding looks for a marked limit first, so an unmarked result means that none
        // was marked. The model is then named as well, because it decides which model's week may
        // compete.
        std::string why = shown[*b].active ? "marked active by the service" : "the least left";
        if (!shown[*b].active && !modelInUse.empty()) why += "; model in use: " + modelInUse;
        lines.push_back("BINDS: " + upper(shown[*b].name) + " (" + why + ")");
    }
    if (live->extra) lines.push_back(extraLine(*live->extra));
    lines.push_back("\u2713 live connection works");
    return lines;
}
