#pragma once

#include "core/system/Time.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

class Store;

// Every key of the settings file, one row each: the name it has in the file, the type the
// program reads it as, its default and the range any value is brought into. Nothing else
// names a key or clamps a setting.

enum class SettingId {
    planID,
    budget,
    windowHours,
    includeCacheReads,
    themeID,
    projectsPath,
    refreshSeconds,
    menuWeekly,
    largePrint,
    notifyOnReset,
    miniOpen,
    miniX,
    miniY,
    refillAt,
    limitRefillAt,
    limitRefillName,
    liveSource,
    apiBaseURL,
};
constexpr int kSettingCount = static_cast<int>(SettingId::apiBaseURL) + 1;

// Who must hear of a change.
enum class SettingScope {
    Model, // what the gauge is computed from: the model reloads
    View,  // only how the device draws
    State, // remembered by the program itself (window place, pending notification, endpoint)
};

// What a change notice carries.
struct SettingInfo {
    SettingId id;
    const char* name; // the key in the file
    SettingScope scope;
};

template <class T> struct SettingKey : SettingInfo {
    using Type = T;
    T (*fallback)(const Store&); // when the key is absent or holds another type
    T (*bound)(T);               // brings any stored or assigned value into range
};

namespace Settings {

extern const SettingKey<std::string> planID;
extern const SettingKey<int64_t> budget;     // at least 1
extern const SettingKey<double> windowHours; // one minute to a year
extern const SettingKey<bool> includeCacheReads;
extern const SettingKey<std::string> themeID;
extern const SettingKey<std::string> projectsPath;
extern const SettingKey<double> refreshSeconds; // at least 3 s; not a number gives 3
extern const SettingKey<bool> menuWeekly;
extern const SettingKey<bool> largePrint;
extern const SettingKey<bool> notifyOnReset;
extern const SettingKey<bool> miniOpen;
extern const SettingKey<std::optional<double>> miniX; // none until the window was first moved
extern const SettingKey<std::optional<double>> miniY;
extern const SettingKey<TimePoint> refillAt; // a scheduled refill notice; the epoch for none
// The refill notice of a limit other than the session ("Fable weekly"), and its name.
extern const SettingKey<TimePoint> limitRefillAt;
extern const SettingKey<std::string> limitRefillName;
// Who is asked for live figures: "auto" (Claude Code's status line and the endpoint), "claude-code"
// (only what Claude Code hands its status line: no credentials read, no request made) or
// "endpoint" (only the endpoint). Anything else reads as "auto".
extern const SettingKey<std::string> liveSource;
extern const SettingKey<std::string> apiBaseURL;
// The theme of a device nobody has chosen one for.
constexpr const char* kDefaultThemeId = "clarity";
constexpr const char* kDefaultApiBaseURL = "https://api.anthropic.com";

// In load order: the budget's default needs the plan.
inline auto all() {
    return std::tie(planID, budget, windowHours, includeCacheReads, themeID, projectsPath,
                    refreshSeconds, menuWeekly, largePrint, notifyOnReset, miniOpen, miniX, miniY,
                    refillAt, limitRefillAt, limitRefillName, liveSource, apiBaseURL);
}

} // namespace Settings
