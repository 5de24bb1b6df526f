/*
 * Turns the limits of a live reading into what the gauge shows and picks the one that holds the
 * user back. `of` makes one entry for each limit and keeps the reading's order, so an index into
 * its result fits the reading's own list too, and `binding` answers with such an index. Whether a
 * limit is spent is judged by the rounded percentage, so the choice agrees with the figure on the
 * screen.
 */
#include "core/gauge/Limits.hpp"

#include "core/gauge/Format.hpp"
#include "core/gauge/Gauge.hpp"
#include "core/usage/Utf8.hpp"

#include <algorithm>
#include <cctype>
#include <tuple>
#include <utility>

namespace {

std::string upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

// An unknown kind's name as words: "weekly_oauth_apps" -> "Weekly oauth apps".
std::string words(std::string s) {
    std::replace(s.begin(), s.end(), '_', ' ');
    if (!s.empty()) s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
    return s;
}

// The first word of a name, at most ten bytes, for the text beside the icon.
std::string firstWord(const std::string& s) {
    const std::string w = s.substr(0, s.find(' '));
    return w.substr(0, Utf8::prefixBytes(w, 10));
}

// The limit's name and its short form beside the icon.
std::pair<std::string, std::string> names(const LiveLimit& l) {
    switch (l.kind) {
    case LimitKind::session:
        return {"Session", ""};
    case LimitKind::week:
        return {"Weekly", "W"};
    case LimitKind::modelWeek:
        return {l.name + " weekly", firstWord(l.name)};
    case LimitKind::other:
        break;
    }
    std::string name = words(l.name);
    // The underscores must be spaces by now, as firstWord cuts at the first space:
    // "weekly_oauth_apps" becomes "Weekly oauth apps" and its short form "Weekly".
    std::string shortName = firstWord(name);
    return {std::move(name), std::move(shortName)};
}

} // namespace

namespace Limits {

const char* kindName(LimitKind kind) {
    switch (kind) {
    case LimitKind::session:
        return "session";
    case LimitKind::week:
        return "week";
    case LimitKind::modelWeek:
        return "model_week";
    case LimitKind::other:
        break;
    }
    return "other";
}

std::vector<GaugeLimit> of(const LiveUsage& live, TimePoint now) {
    std::vector<GaugeLimit> out;
    for (const LiveLimit& l : live.limits) {
        GaugeLimit g;
        g.kind = l.kind;
        std::tie(g.name, g.shortName) = names(l);
        g.fraction = Gauge::fractionLeft(l.utilization);
        g.resetSeconds = Gauge::liveResetSeconds(l.resetsAt, now);
        // The time is carried over only when the seconds were accepted, so the two are set or
        // empty together.
        if (g.resetSeconds) g.resetsAt = l.resetsAt;
        g.active = l.active;
        g.severity = l.severity;
        out.push_back(std::move(g));
    }
    return out;
}

bool spent(const GaugeLimit& l) {
    return Format::roundedPercent(l.fraction) == "0";
}

std::optional<size_t> binding(const std::vector<GaugeLimit>& limits,
                              const std::string& modelInUse) {
    // The service's mark beats the figures, whatever the limit's kind; with several marked, the
    // first in the list is taken.
    for (size_t i = 0; i < limits.size(); ++i)
        if (limits[i].active) return i;
    const std::string family = modelInUse.empty() ? std::string() : Gauge::modelLabel(modelInUse);
    // Limits of kind `other` do not compete on figures. An empty family has to be ruled out, since
    // find would match it in every name. Only the limit's name is upper-cased here, so the match
    // relies on modelLabel giving capitals.
    const auto counts = [&](const GaugeLimit& l) {
        if (l.kind == LimitKind::session || l.kind == LimitKind::week) return true;
        return l.kind == LimitKind::modelWeek && !family.empty() &&
               upper(l.name).find(family) != std::string::npos;
    };
    std::optional<size_t> best;
    for (size_t i = 0; i < limits.size(); ++i) {
        const GaugeLimit& l = limits[i];
        if (!counts(l)) continue;
        if (!best) {
            best = i;
            continue;
        }
        const GaugeLimit& b = limits[*best];
        // The list is in kind order, so the session and then the week win ties.
        if (spent(l) && spent(b)) {
            // With the session back in 3600 s and the week in 86400 s, the week binds, because the
            // session's refill alone would not let the user go on. An unknown reset counts as 0.
            if (l.resetSeconds.value_or(0) > b.resetSeconds.value_or(0)) best = i;
        } else if (l.fraction < b.fraction) {
            best = i;
        }
    }
    return best;
}

} // namespace Limits
