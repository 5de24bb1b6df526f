/*
 * Puts a gauge state into words for the tray label, the spoken description and the tooltip. A
 * limit other than the session that binds takes over the label and leads the spoken text. The
 * tooltip reuses the label, then lists the limits or, when there are none, falls back on the
 * spoken text. Two more functions give sample texts, not real figures, for the room a label needs.
 */
#include "core/gauge/Readout.hpp"

#include "core/gauge/Format.hpp"
#include "core/system/ClaudeDirs.hpp"

#include <cmath>
#include <cstdio>

namespace Readout {

std::string shortClock(int64_t s) {
    char buf[64];
    // The same form changes its unit at the hour: 3599 s gives "59:59" and 3600 s gives "1:00".
    // The casts make the arguments match %lld where int64_t is another type.
    if (s < 3600)
        std::snprintf(buf, sizeof buf, "%lld:%02lld", static_cast<long long>(s / 60),
                      static_cast<long long>(s % 60));
    else
        std::snprintf(buf, sizeof buf, "%lld:%02lld", static_cast<long long>(s / 3600),
                      static_cast<long long>((s % 3600) / 60));
    return buf;
}

namespace {

// "Fable 12%", or "Fable 0% · 3D 4H" when it is spent and its refill is known.
std::string bindingReadout(const GaugeLimit& b) {
    std::string t = b.shortName + " " + Format::roundedPercent(b.fraction) + "%";
    if (Limits::spent(b) && b.resetSeconds) t += " \u00b7 " + fmtLong(*b.resetSeconds);
    return t;
}

// "Fable weekly: 0% left, resets in 3 days 4 hours".
std::string limitLine(const GaugeLimit& l) {
    std::string t = l.name + ": " + Format::roundedPercent(l.fraction) + "% left";
    if (l.resetSeconds) t += ", resets in " + spokenDuration(*l.resetSeconds);
    return t;
}

// 12.5, or 50 for a whole number.
std::string figure(double v) {
    return v == std::trunc(v) ? Format::roundedInteger(v) : Format::shortestDecimal(v);
}

// "Live from Claude Code, 4 s ago".
std::string sourceLine(const GaugeState& s) {
    std::string t =
        s.liveFrom == LiveSource::claudeCode ? "Live from Claude Code" : "Live from the service";
    if (s.liveAgeSeconds) {
        const int64_t a = std::max<int64_t>(0, *s.liveAgeSeconds);
        // Minutes are cut, not rounded, so 119 s reads "1 min ago"; a negative age has been raised
        // to 0 above.
        t += ", " + (a < 60 ? std::to_string(a) + " s" : std::to_string(a / 60) + " min") + " ago";
    }
    return t;
}

std::string extraLine(const ExtraUsage& e) {
    std::string t = "Extra usage on";
    // Each part appears only when the reading has it; all three give "Extra usage on: 12.5 credits
    // used of 50 a month (25%)".
    if (e.usedCredits) t += ": " + figure(*e.usedCredits) + " credits used";
    if (e.monthlyLimit) t += " of " + figure(*e.monthlyLimit) + " a month";
    if (e.utilization) t += " (" + Format::roundedInteger(*e.utilization) + "%)";
    return t;
}

} // namespace

std::string percentReadout(const GaugeState& s, bool menuWeekly) {
    if (s.noData) return "--";
    if (const GaugeLimit* b = s.otherBinding()) return bindingReadout(*b);
    // The countdown replaces the percentage only when the share rounds to 0 and a reset is known:
    // 0.004 with 9240 s to go shows the arrow and 2:34, while 0.006 still counts as some left.
    // Without a known reset the percentage stays.
    const bool someLeft = std::round(s.fraction * 100) > 0;
    std::string t = someLeft || !s.resetSeconds ? Format::roundedPercent(s.fraction) + "%"
                                                : "\u21bb" + shortClock(*s.resetSeconds);
    if (menuWeekly && s.weekFraction)
        t += " \u00b7 " + Format::roundedPercent(*s.weekFraction) + "%";
    return t;
}

std::string a11yReadout(const GaugeState& s) {
    if (s.noData) return kNoLogs;
    std::string t;
    const GaugeLimit* b = s.otherBinding();
    if (b) {
        t = b->name + " " + Format::roundedPercent(b->fraction) + " percent left";
        if (b->resetSeconds) t += ", resets in " + spokenDuration(*b->resetSeconds);
        t += ", ";
    }
    t += "Session " + Format::roundedPercent(s.fraction) + " percent left";
    if (s.resetSeconds) t += ", resets in " + spokenDuration(*s.resetSeconds);
    // A binding week has been read out at the start already, so it is left out here and not spoken
    // twice.
    if (s.weekFraction && !(b && b->kind == LimitKind::week))
        t += ", weekly " + Format::roundedPercent(*s.weekFraction) + " percent left";
    return t;
}

std::string widestReadout(bool menuWeekly) {
    // The arrow with four digits is longer than "100%", so the countdown form sets the width. From
    // one hour to 9:59 the clock needs a digit less.
    return menuWeekly ? "\u21bb59:59 \u00b7 100%" : "\u21bb59:59";
}

std::string labelGuide(const GaugeState& s, bool menuWeekly) {
    // bindingReadout adds a time only to a spent limit, so "100%" and a time do not really occur
    // together. Joining them keeps enough room for either form, and "6D 23H" is the longest time
    // short of a full week.
    if (const GaugeLimit* b = s.otherBinding()) return b->shortName + " 100% \u00b7 6D 23H";
    return widestReadout(menuWeekly);
}

std::vector<std::string> tooltipLines(const GaugeState& s, bool menuWeekly) {
    std::vector<std::string> lines{"Dramwell"};
    if (s.noData) {
        lines.push_back(kNoLogs);
        lines.push_back("Looked in " + (s.lookedIn.empty() ? std::string("no folder")
                                                           : ClaudeDirs::join(s.lookedIn)));
    } else {
        lines.push_back(percentReadout(s, menuWeekly));
        if (s.limits.empty()) {
            lines.push_back(a11yReadout(s));
        } else {
            // Every limit, the binding one first.
            if (s.binding && *s.binding < s.limits.size())
                lines.push_back(limitLine(s.limits[*s.binding]) + " (binds)");
            // An index outside the list was passed over above and matches nothing here, so each
            // limit is still listed once.
            for (size_t i = 0; i < s.limits.size(); ++i)
                if (!s.binding || i != *s.binding) lines.push_back(limitLine(s.limits[i]));
            if (s.extra) lines.push_back(extraLine(*s.extra));
            if (s.liveFrom != LiveSource::none) lines.push_back(sourceLine(s));
        }
        // A limit that runs out before it refills, at the recent rate.
        for (const auto& [name, p] : {std::pair{"Session", s.pace.session}, {"Week", s.pace.week}})
            if (p && p->runsOutAt && *p->runsOutAt < p->refillsAt)
                lines.push_back(std::string(name) + " " + Paces::text(*p));
    }
    // These notes follow both branches, so the reason for a missing live reading also shows when
    // there are no figures at all.
    if (!s.live && !s.liveNote.empty()) lines.push_back(s.liveNote);
    if (!s.liveUnshared.empty()) lines.push_back("live readings not shared: " + s.liveUnshared);
    if (s.logsUnreadable) lines.push_back("some logs unreadable");
    return lines;
}

} // namespace Readout
