#pragma once

#include "core/gauge/Gauge.hpp"

#include <string>
#include <vector>

namespace Readout {

constexpr const char* kNoLogs = "No Claude Code logs found";

// The text beside the tray icon: "62%", "↻2:34" for an empty tank with a known reset, and
// " · 96%" after it for the week when menuWeekly is on and a week reading exists; "--" when
// nothing is known. When a limit other than the session binds, that limit alone, named:
// "W 12%", "Fable 0% · 3D 4H" (spent, with the time until it refills).
std::string percentReadout(const GaugeState& s, bool menuWeekly);
// "Session 62 percent left, resets in 2H 34M, weekly 96 percent left", after the binding
// limit when another binds ("Fable weekly 0 percent left, resets in 3D 4H, Session ...").
std::string a11yReadout(const GaugeState& s);
// A readout at least as wide as any percentReadout gives while the session binds (panels keep
// the room for it).
std::string widestReadout(bool menuWeekly);
// The room to keep for the readout of this state: the widest of its kind.
std::string labelGuide(const GaugeState& s, bool menuWeekly);
// The tray icon's tooltip: "Dramwell", the readout, every limit of a live reading ("Session:
// 62% left, resets in 2H 34M", the binding one first and marked "(binds)") and extra usage, or
// without one the spoken description; why the figures are an estimate, "some logs unreadable". When
// nothing is known: "Dramwell", "No Claude Code logs found" and the folders looked in.
std::vector<std::string> tooltipLines(const GaugeState& s, bool menuWeekly);
// Minutes and seconds under an hour, hours and minutes from an hour on.
std::string shortClock(int64_t seconds);

} // namespace Readout
