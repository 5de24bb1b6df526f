/*
 * Turns the stored settings into the rows of the settings screen and steps a chosen setting to its
 * next value. The rows carry no identity of their own: changeSetting knows a setting by its
 * position in the list settingRows builds, so the two must keep the same order. Both use
 * autoTankSuggestion, one to show the suggested tank and the other to store it, so what is applied
 * matches what was shown for the same gauge state. Changes go straight into the Store, and the
 * rows have to be built again to show them.
 */
#include "core/gauge/SettingRows.hpp"

#include "core/gauge/Format.hpp"
#include "core/gauge/Theme.hpp"
#include "core/settings/Store.hpp"

#include <algorithm>
#include <cmath>

namespace {

// Must stay in ascending order: changeSetting walks up it to find where the current budget stands.
// The same holds for kWindow below.
const std::vector<int64_t> kTank = {1000000,  2000000,  5000000,  10000000,  20000000,
                                    30000000, 50000000, 80000000, 120000000, 200000000};
const std::vector<double> kWindow = {1, 2, 3, 4, 5, 6, 8, 12, 24};

// "auto" comes first, so it is also the place a stored id that matches no plan falls back to in
// changeSetting.
std::vector<std::string> planList() {
    std::vector<std::string> ids = {"auto"};
    for (const Plan& p : Plan::all()) ids.push_back(p.id);
    return ids;
}

std::string onOff(bool v) {
    return v ? "ON" : "OFF";
}

// Changes ASCII letters only; the bytes of other UTF-8 characters pass through whole. The unsigned
// char parameter keeps those bytes from turning negative.
std::string upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    });
    return s;
}

// Whole hours of a window, truncated toward zero.
std::string hours(double h) {
    return std::to_string(static_cast<long long>(h)) + "H";
}

// Truncates as hours does, so the spoken row agrees with the shown one: 1.5 gives "1 hour".
std::string spokenHours(double h) {
    const long long n = static_cast<long long>(h);
    return std::to_string(n) + (n == 1 ? " hour" : " hours");
}

std::string spokenOnOff(bool v) {
    return v ? "on" : "off";
}

} // namespace

namespace SettingRows {

// Divides the tokens counted locally by the share of the limit the live reading says is used. With
// 9,000,000 used and 0.62 left, the share is 0.38, the quotient about 23.7 million, and the
// suggestion 24,000,000.
std::optional<int64_t> autoTankSuggestion(const GaugeState& s) {
    if (!s.live || s.used <= 0 || s.fraction >= 1) return std::nullopt;
    // A fraction below zero counts as a tank wholly used, so the suggestion is then the used
    // tokens themselves, rounded.
    const double c = s.fraction < 0 ? 1.0 : 1.0 - s.fraction;
    // With 3 % or less used the divisor is so small that a slight error in the reading would swing
    // the result widely.
    if (s.fraction >= 0 && c <= 0.03) return std::nullopt;
    const double e = std::round(static_cast<double>(s.used) / c / 1e6) * 1e6;
    // The lower bound also catches a quotient that rounded to zero: 200,000 becomes 0 and then
    // 1,000,000.
    return static_cast<int64_t>(std::clamp(e, 1e6, 5e8));
}

std::vector<SettingRow> settingRows(const Store& store, const GaugeState& state) {
    const auto suggestion = autoTankSuggestion(state);
    const bool autoPlan = store.get(Settings::planID) == "auto";
    const int64_t tank = store.get(Settings::budget);
    const double window = store.get(Settings::windowHours);
    const bool cache = store.get(Settings::includeCacheReads),
               weekly = store.get(Settings::menuWeekly),
               notify = store.get(Settings::notifyOnReset), large = store.get(Settings::largePrint);
    const std::string theme = Theme::by(store.get(Settings::themeID)).name;
    // The order is the index changeSetting switches on, so a row added or moved here needs its
    // case changed too. The third member marks TANK and WINDOW as rows that matter only to the
    // estimate.
    std::vector<SettingRow> rows = {
        {"PLAN", (autoPlan ? "AUTO " : "") + store.plan().name, false,
         "Plan: " + std::string(autoPlan ? "automatic, " : "") + store.plan().name},
        {"TANK", fmtTokens(tank), true, "Tank: " + spokenTokens(tank) + " tokens"},
        {"AUTO TANK", suggestion ? fmtTokens(*suggestion) : (state.live ? "LOW USE" : "NO LIVE"),
         false,
         "Auto tank: " + (suggestion   ? spokenTokens(*suggestion) + " tokens"
                          : state.live ? std::string("low use")
                                       : std::string("no live reading"))},
        {"WINDOW", hours(window), true, "Window: " + spokenHours(window)},
        {"CACHE", onOff(cache), false, "Cache reads: " + spokenOnOff(cache)},
        {"MENU 7D", onOff(weekly), false, "Weekly in the menu: " + spokenOnOff(weekly)},
        {"NOTIFY", onOff(notify), false, "Notify on refill: " + spokenOnOff(notify)},
        {"BIG TEXT", onOff(large), false, "Large print: " + spokenOnOff(large)},
        {"THEME", upper(theme), false, "Theme: " + theme},
    };
    // What the screen marks "EST" while live.
    for (SettingRow& r : rows)
        if (r.estOnly && state.live) r.said += ", for the estimate only";
    return rows;
}

void changeSetting(Store& store, const GaugeState& state, int index,
                   const std::function<void()>& requestAuth) {
    switch (index) {
    case 0: {
        const auto list = planList();
        const auto it = std::find(list.begin(), list.end(), store.get(Settings::planID));
        // An id not in the list counts as "auto", so the next step goes to the first plan.
        const size_t p = it == list.end() ? 0 : static_cast<size_t>(it - list.begin());
        store.set(Settings::planID, list[(p + 1) % list.size()]);
        // Read after the new plan is stored, so the tank becomes that plan's budget; a tank set by
        // hand is replaced.
        store.set(Settings::budget, store.plan().budget);
        break;
    }
    case 1: {
        // Stops at the first size not below the budget, or at the last one. 10,000,000 moves on to
        // 20,000,000, and 200,000,000 or more wraps round to 1,000,000.
        size_t j = 0;
        while (j + 1 < kTank.size() && kTank[j] < store.get(Settings::budget)) ++j;
        store.set(Settings::budget, j + 1 < kTank.size() ? kTank[j + 1] : kTank.front());
        break;
    }
    case 2:
        // Without a suggestion the budget stays as it is.
        if (const auto s = autoTankSuggestion(state)) store.set(Settings::budget, *s);
        break;
    case 3: {
        size_t i = 0;
        while (i < kWindow.size() && kWindow[i] < store.get(Settings::windowHours)) ++i;
        // A window of 5 moves to 6 and 24 wraps to 1, while a stored 30 is taken as 1 and so moves
        // to 2.
        if (i == kWindow.size()) i = 0; // above every entry: counts as the first
        store.set(Settings::windowHours, i + 1 < kWindow.size() ? kWindow[i + 1] : kWindow.front());
        break;
    }
    case 4:
        store.set(Settings::includeCacheReads, !store.get(Settings::includeCacheReads));
        break;
    case 5:
        store.set(Settings::menuWeekly, !store.get(Settings::menuWeekly));
        break;
    case 6:
        store.set(Settings::notifyOnReset, !store.get(Settings::notifyOnReset));
        // Reads the setting after the flip, so the request runs on turning on and not on turning
        // off; an empty function is skipped.
        if (store.get(Settings::notifyOnReset) && requestAuth) requestAuth();
        break;
    case 7:
        store.set(Settings::largePrint, !store.get(Settings::largePrint));
        break;
    case 8: {
        const auto& all = Theme::all();
        // A stored theme id that matches none leaves this at 0, so the step goes on from the first
        // theme.
        size_t p = 0;
        for (size_t k = 0; k < all.size(); ++k)
            if (all[k].id == store.get(Settings::themeID)) {
                p = k;
                break;
            }
        store.set(Settings::themeID, all[(p + 1) % all.size()].id);
        break;
    }
    default:
        break;
    }
}

} // namespace SettingRows
