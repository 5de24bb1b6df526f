#pragma once

#include "core/gauge/Gauge.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class Store;

// One line of the settings screen.
struct SettingRow {
    std::string label;
    std::string value;
    bool estOnly = false;  // matters only to the local estimate: marked while live
    std::string said = {}; // the row in words, as a screen reader reads it: "Window: 5 hours"

    bool operator==(const SettingRow&) const = default;
};

namespace SettingRows {

constexpr int kCount = 9;

// The nine rows for the store's settings and the device's gauge state.
std::vector<SettingRow> settingRows(const Store& store, const GaugeState& state);

// The tank that would make the local estimate agree with the live reading, in whole millions
// between 1,000,000 and 500,000,000; none without live use to go on.
std::optional<int64_t> autoTankSuggestion(const GaugeState& state);

// Moves the setting of row `index` to its next value. `requestAuth` runs when notifications
// are turned on. An index outside the rows changes nothing.
void changeSetting(Store& store, const GaugeState& state, int index,
                   const std::function<void()>& requestAuth);

} // namespace SettingRows
