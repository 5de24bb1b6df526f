#include "core/gauge/LimitNotice.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace LimitNotice {

namespace {

// The spent limit to tell of: the binding one when it is spent, else the first spent one; only
// with a refill far enough ahead to be worth a notice.
const GaugeLimit* spentOne(const GaugeState& s) {
    const auto tellable = [](const GaugeLimit& l) {
        return l.kind != LimitKind::session && Limits::spent(l) && l.resetSeconds &&
               *l.resetSeconds > 60;
    };
    if (const GaugeLimit* b = s.otherBinding(); b && tellable(*b)) return b;
    for (const GaugeLimit& l : s.limits)
        if (tellable(l)) return &l;
    return nullptr;
}

} // namespace

Decision check(const GaugeState& s, bool notifyOnReset, TimePoint marker, TimePoint now) {
    using std::chrono::seconds;
    if (!notifyOnReset) return {Action::RemoveAndClear, {}, seconds(0), TimePoint()};
    if (const GaugeLimit* l = spentOne(s)) {
        const seconds after(*l->resetSeconds);
        const TimePoint target = now + after;
        const auto apart = target > marker ? target - marker : marker - target;
        if (marker > now && apart <= seconds(60)) return {};
        return {Action::Announce, l->name, after, target};
    }
    // Refilled: only a live reading can say so, and only when every such limit is over half.
    const bool allBack = s.live && std::all_of(s.limits.begin(), s.limits.end(), [](const auto& l) {
                             return l.kind == LimitKind::session || l.fraction > 0.5;
                         });
    if (allBack) return {Action::Clear, {}, seconds(0), TimePoint()};
    return {};
}

std::string reachedText(const std::string& name, TimePoint refillAt) {
    return name + " limit reached \u2014 refills " + Time::localDayAndClock(refillAt);
}

std::string refilledBody(const std::string& name) {
    return "The " + name + " limit just reset \u2014 you're topped up again.";
}

} // namespace LimitNotice
