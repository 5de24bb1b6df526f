/*
 * Holds the device's behaviour as functions that keep nothing between calls. A key press changes
 * the caller's Nav and returns any effect left for the caller to carry out; the easing steps move
 * a value the caller owns, so an animation runs only as long as it is stepped. The text builders
 * put the state, keys and screens into words, with newsOf and accessibilityValue sharing one
 * wording.
 */
#include "core/gauge/DeviceLogic.hpp"

#include "core/gauge/Readout.hpp"

#include <cmath>

namespace DeviceLogic {

Effect pressKey(Nav& nav, int key, int rowCount) {
    switch (nav.screen) {
    case Screen::gauge:
        if (key == 0) {
            nav.screen = Screen::stats;
            // Entering a screen starts it at its first page or row; the place left earlier is not
            // kept.
            nav.statsPage = 0;
        } else if (key == 1) {
            nav.screen = Screen::settings;
            nav.settingsSel = 0;
        } else if (key == 2) {
            return Effect::Popout;
        }
        break;
    case Screen::stats:
        if (key == 0)
            nav.screen = Screen::gauge;
        else if (key == 1)
            nav.statsPage = (nav.statsPage + 1) % kStatsPages;
        else if (key == 2)
            return Effect::Popout;
        break;
    // With no rows the selection stays put, since the modulo would divide by zero. With 4 rows,
    // row 3 wraps to row 0.
    case Screen::settings:
        if (key == 0)
            nav.screen = Screen::gauge;
        else if (key == 1 && rowCount > 0)
            nav.settingsSel = (nav.settingsSel + 1) % rowCount;
        else if (key == 2)
            return Effect::ChangeSetting;
        break;
    }
    return Effect::None;
}

bool easeGauge(double& display, double target, bool reduceMotion) {
    // Each step covers 18% of the distance left: from 0 toward 1 it shows 0.18, then 0.3276. That
    // alone would only creep closer, so within 0.001, or with reduced motion, the value snaps to
    // the target and the next call returns false.
    if (!reduceMotion && std::fabs(target - display) > 0.001) {
        display += (target - display) * 0.18;
        return true;
    }
    if (display != target) {
        display = target;
        return true;
    }
    return false;
}

bool easeKey(double& level, bool held, bool reduceMotion) {
    const double target = held ? 1.0 : 0.0;
    if (level == target) return false;
    if (reduceMotion || std::fabs(target - level) <= 0.004) {
        level = target;
        return true;
    }
    // A held key lights fast and a released one fades slowly: the first step takes 0 to 0.55, or 1
    // to 0.86.
    level += (target - level) * (target > level ? 0.55 : 0.14);
    return true;
}

std::string accessibilityValue(const GaugeState& s) {
    return Readout::a11yReadout(s) + (s.live ? ", live" : ", estimated");
}

std::string newsOf(const GaugeState& s) {
    // The countdowns are cleared in a copy, so the caller's state keeps them.
    GaugeState still = s;
    still.resetSeconds.reset();
    for (GaugeLimit& l : still.limits) l.resetSeconds.reset();
    return accessibilityValue(still);
}

std::string joined(const std::string& first, const char* sep, const std::string& next) {
    if (first.empty()) return next;
    return first + (first.back() == '.' ? " " : sep) + next;
}

std::array<std::string, 3> keyNames(Screen screen) {
    switch (screen) {
    case Screen::stats:
        return {"Gauge", "Next Page", "Mini Player"};
    case Screen::settings:
        return {"Gauge", "Next Setting", "Change Setting"};
    case Screen::gauge:
        break;
    }
    return {"Stats", "Settings", "Mini Player"};
}

std::string keyboardHelp(Screen screen) {
    const auto names = keyNames(screen);
    std::string help = "Left: " + names[0] + ". Down: " + names[1] + ". Right: " + names[2] + ".";
    if (screen == Screen::gauge) help += " Return: large print.";
    return help;
}

std::string screenDescription(Screen screen, int statsPage, const StatsData& stats,
                              const std::string& settingSaid) {
    switch (screen) {
    case Screen::stats:
        return spokenStats(stats, statsPage);
    case Screen::settings:
        return "Settings, " + settingSaid;
    case Screen::gauge:
        break;
    }
    return "";
}

bool blinkOn(double seconds, bool reduceMotion, bool a11y) {
    if (reduceMotion || a11y) return true;
    // At 0.3 seconds the product is 0.78, step 0, so on; at 0.5 it is 1.3, step 1, so off.
    return static_cast<long long>(seconds * 2.6) % 2 == 0;
}

} // namespace DeviceLogic
