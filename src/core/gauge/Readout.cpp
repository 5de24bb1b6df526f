#include "core/gauge/Readout.hpp"

#include "core/gauge/Format.hpp"
#include "core/system/ClaudeDirs.hpp"

#include <cmath>
#include <cstdio>

namespace Readout {

std::string shortClock(int64_t s) {
    char buf[64];
    if (s < 3600)
        std::snprintf(buf, sizeof buf, "%lld:%02lld", static_cast<long long>(s / 60),
                      static_cast<long long>(s % 60));
    else
        std::snprintf(buf, sizeof buf, "%lld:%02lld", static_cast<long long>(s / 3600),
                      static_cast<long long>((s % 3600) / 60));
    return buf;
}

std::string percentReadout(const GaugeState& s, bool menuWeekly) {
    if (s.noData) return "--";
    const bool someLeft = std::round(s.fraction * 100) > 0;
    std::string t = someLeft || !s.resetSeconds ? Format::roundedPercent(s.fraction) + "%"
                                                : "\u21bb" + shortClock(*s.resetSeconds);
    if (menuWeekly && s.weekFraction)
        t += " \u00b7 " + Format::roundedPercent(*s.weekFraction) + "%";
    return t;
}

std::string a11yReadout(const GaugeState& s) {
    if (s.noData) return kNoLogs;
    std::string t = "Session " + Format::roundedPercent(s.fraction) + " percent left";
    if (s.resetSeconds) t += ", resets in " + fmtLong(*s.resetSeconds);
    if (s.weekFraction)
        t += ", weekly " + Format::roundedPercent(*s.weekFraction) + " percent left";
    return t;
}

std::string widestReadout(bool menuWeekly) {
    return menuWeekly ? "\u21bb59:59 \u00b7 100%" : "\u21bb59:59";
}

std::vector<std::string> tooltipLines(const GaugeState& s, bool menuWeekly) {
    std::vector<std::string> lines{"Dramwell"};
    if (s.noData) {
        lines.push_back(kNoLogs);
        lines.push_back("Looked in " + (s.lookedIn.empty() ? std::string("no folder")
                                                           : ClaudeDirs::join(s.lookedIn)));
    } else {
        lines.push_back(percentReadout(s, menuWeekly));
        lines.push_back(a11yReadout(s));
    }
    if (!s.live && !s.liveNote.empty()) lines.push_back(s.liveNote);
    if (s.logsUnreadable) lines.push_back("some logs unreadable");
    return lines;
}

} // namespace Readout
