#include "core/settings/SettingKeys.hpp"

#include "core/settings/Store.hpp"

#include <algorithm>
#include <cmath>

namespace {

template <class T> T same(T v) {
    return v;
}

template <class T, T value> T fixed(const Store&) {
    return value;
}

} // namespace

namespace Settings {

using enum SettingScope;

const SettingKey<std::string> planID{{SettingId::planID, "planID", Model},
                                     [](const Store&) { return std::string("auto"); },
                                     same<std::string>};

// Follows the plan in force when nothing is stored; the store takes it once, at start-up.
const SettingKey<int64_t> budget{{SettingId::budget, "budget", Model},
                                 [](const Store& s) { return s.plan().budget; },
                                 [](int64_t v) { return std::max<int64_t>(v, 1); }};

const SettingKey<double> windowHours{{SettingId::windowHours, "windowHours", Model},
                                     [](const Store&) { return 5.0; },
                                     [](double v) {
                                         if (!std::isfinite(v)) return 5.0;
                                         return std::clamp(v, 1.0 / 60, 24.0 * 365);
                                     }};

const SettingKey<bool> includeCacheReads{
    {SettingId::includeCacheReads, "cacheReads", Model}, fixed<bool, false>, same<bool>};

const SettingKey<std::string> themeID{{SettingId::themeID, "themeID", Model},
                                      [](const Store&) { return std::string(kDefaultThemeId); },
                                      same<std::string>};

const SettingKey<std::string> projectsPath{
    {SettingId::projectsPath, "projectsPath", Model},
    [](const Store& s) { return s.locations().projectsFolder; },
    same<std::string>};

// The longest period a timer takes is 2^31 - 1 ms.
const SettingKey<double> refreshSeconds{{SettingId::refreshSeconds, "refreshSeconds", Model},
                                        [](const Store&) { return 15.0; },
                                        [](double v) {
                                            if (std::isnan(v)) return 3.0;
                                            return std::clamp(v, 3.0, 2147483.0);
                                        }};

const SettingKey<bool> menuWeekly{
    {SettingId::menuWeekly, "menuWeekly", Model}, fixed<bool, false>, same<bool>};

const SettingKey<bool> largePrint{
    {SettingId::largePrint, "largePrint", View}, fixed<bool, false>, same<bool>};

const SettingKey<bool> notifyOnReset{
    {SettingId::notifyOnReset, "notifyOnReset", Model}, fixed<bool, false>, same<bool>};

const SettingKey<bool> miniOpen{
    {SettingId::miniOpen, "miniOpen", State}, fixed<bool, false>, same<bool>};

const SettingKey<std::optional<double>> miniX{{SettingId::miniX, "miniX", State},
                                              [](const Store&) { return std::optional<double>(); },
                                              same<std::optional<double>>};

const SettingKey<std::optional<double>> miniY{{SettingId::miniY, "miniY", State},
                                              [](const Store&) { return std::optional<double>(); },
                                              same<std::optional<double>>};

const SettingKey<TimePoint> refillAt{{SettingId::refillAt, "notify.scheduledFor", State},
                                     [](const Store&) { return TimePoint(); },
                                     same<TimePoint>};

const SettingKey<TimePoint> limitRefillAt{
    {SettingId::limitRefillAt, "notify.limitScheduledFor", State},
    [](const Store&) { return TimePoint(); },
    same<TimePoint>};

const SettingKey<std::string> limitRefillName{
    {SettingId::limitRefillName, "notify.limitName", State},
    [](const Store&) { return std::string(); },
    same<std::string>};

const SettingKey<std::string> liveSource{
    {SettingId::liveSource, "liveSource", Model},
    [](const Store&) { return std::string("auto"); },
    [](std::string v) { return v == "claude-code" || v == "endpoint" ? v : std::string("auto"); }};

const SettingKey<std::string> apiBaseURL{
    {SettingId::apiBaseURL, "apiBaseURL", State},
    [](const Store&) { return std::string(kDefaultApiBaseURL); },
    same<std::string>};

} // namespace Settings
