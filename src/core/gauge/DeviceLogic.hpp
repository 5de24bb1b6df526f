#pragma once

#include "core/gauge/Gauge.hpp"
#include "core/gauge/StatsData.hpp"

#include <array>
#include <optional>
#include <string>

// Which screen the full-size device shows.
enum class Screen { gauge, stats, settings };

namespace DeviceLogic {

struct Nav {
    Screen screen = Screen::gauge;
    int statsPage = 0;
    int settingsSel = 0;
};

enum class Effect { None, Popout, ChangeSetting };

// What key `key` does on the current screen; `rowCount` is the number of setting rows.
Effect pressKey(Nav& nav, int key, int rowCount);

// One animation step of the shown gauge toward its target. Returns whether it moved.
bool easeGauge(double& display, double target, bool reduceMotion);
// One step of a key's light toward 1 (held) or 0. Returns whether it moved.
bool easeKey(double& level, bool held, bool reduceMotion);

// "Session 42 percent left, resets in 3 hours 25 minutes, weekly 80 percent left, live".
std::string accessibilityValue(const GaugeState& s);
// The same without its countdowns: when these words change, a screen reader is told the state
// again; a countdown that ticks on is not news.
std::string newsOf(const GaugeState& s);

// `first`, then `next` after `sep`, or after a space where `first` ends a sentence; `next` alone
// when `first` is empty.
std::string joined(const std::string& first, const char* sep, const std::string& next);

// What the three keys (left, middle, right) do on a screen, as they are spoken.
std::array<std::string, 3> keyNames(Screen screen);
// The keys and the screen tap from the keyboard, for assistive tools:
// "Left: Stats. Down: Settings. Right: Mini Player. Return: large print."
std::string keyboardHelp(Screen screen);
// What the screen shows besides the state, in words: the stats page's figures, or the selected
// setting ("Settings, Window: 5 hours"); nothing on the gauge screen.
std::string screenDescription(Screen screen, int statsPage, const StatsData& stats,
                              const std::string& settingSaid);

// The blink phase at a time: on in even 1/2.6-second steps; always on for reduced motion or a
// high-contrast theme, so a low tank does not flash.
bool blinkOn(double secondsSince1970, bool reduceMotion, bool a11y);

} // namespace DeviceLogic
