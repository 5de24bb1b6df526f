#pragma once

#include "core/gauge/Gauge.hpp"

#include <string>
#include <vector>

namespace Readout {

constexpr const char* kNoLogs = "No Claude Code logs found";

// The text beside the tray icon: "62%", "↻2:34" for an empty tank with a known reset, and
// " · 96%" after it for the week when menuWeekly is on and a week reading exists; "--" when
// nothing is known.
std::string percentReadout(const GaugeState& s, bool menuWeekly);
// "Session 62 percent left, resets in 2H 34M, weekly 96 percent left".
std::string a11yReadout(const GaugeState& s);
// A readout at least as wide as any percentReadout gives (panels keep the room for it).
std::string widestReadout(bool menuWeekly);
// The tray icon's tooltip: "Dramwell", the readout, the spoken description, why the figures
// are an estimate, "some logs unreadable". When nothing is known: "Dramwell", "No Claude Code
// logs found" and the folders looked in.
std::vector<std::string> tooltipLines(const GaugeState& s, bool menuWeekly);
// Minutes and seconds under an hour, hours and minutes from an hour on.
std::string shortClock(int64_t seconds);

} // namespace Readout
