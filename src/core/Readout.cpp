/*
 * Turns a GaugeState into a compact text and a worded one, both rounding through pct so their
 * percentages agree.
 */
#include "core/Readout.hpp"

#include "core/Format.hpp"

#include <cmath>
#include <cstdio>

namespace {

long long pct(double f) {
    return static_cast<long long>(std::round(f * 100));
}

} // namespace

namespace Readout {

std::string shortClock(int64_t s) {
    char buf[64];
    // Minutes and seconds below an hour, hours and minutes from there: 3599 gives "59:59" and 3600
    // gives "1:00".
    if (s < 3600)
        std::snprintf(buf, sizeof buf, "%lld:%02lld", static_cast<long long>(s / 60),
                      static_cast<long long>(s % 60));
    else
        std::snprintf(buf, sizeof buf, "%lld:%02lld", static_cast<long long>(s / 3600),
                      static_cast<long long>((s % 3600) / 60));
    return buf;
}

std::string percentReadout(const GaugeState& s, bool menuWeekly) {
    // The rounded figure decides: a fraction of 0.004 becomes 0 and shows the countdown, or "0%"
    // when no reset time is known.
    const long long p = pct(s.fraction);
    std::string t =
        p > 0 || !s.resetSeconds ? std::to_string(p) + "%" : "\u21bb" + shortClock(*s.resetSeconds);
    if (menuWeekly && s.weekFraction) t += " \u00b7 " + std::to_string(pct(*s.weekFraction)) + "%";
    return t;
}

std::string a11yReadout(const GaugeState& s) {
    std::string t = "Session " + std::to_string(pct(s.fraction)) + " percent left";
    if (s.resetSeconds) t += ", resets in " + fmtLong(*s.resetSeconds);
    if (s.weekFraction) t += ", weekly " + std::to_string(pct(*s.weekFraction)) + " percent left";
    return t;
}

} // namespace Readout
