#pragma once

#include "core/gauge/Limits.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The numbers behind the gauge, for the statistics screen.
struct StatsData {
    double fraction = 1;
    int64_t used = 0;
    int64_t budget = 1;
    int64_t today = 0;
    int64_t lifetime = 0;
    std::string plan;
    std::optional<int64_t> resetSeconds;
    int64_t windowHours = 5;
    bool cache = false;
    std::vector<std::pair<std::string, int64_t>> perModel;
    bool live = false;
    std::optional<double> weekFraction;
    std::optional<int64_t> weekResetSeconds;
    std::vector<GaugeLimit> limits; // every limit of the live reading
    std::optional<size_t> binding;
};

// The stats screen's pages: two of figures, the legend, and the limits.
constexpr int kStatsPages = 4;
// The models a page names, as many as the screen has lines for.
constexpr size_t kStatsModels = 2;

// What a stats page shows, in words for a screen reader: "Stats, page 1 of 4, live. Session 62
// percent left, 9.4 million tokens left, …". Countdowns are left out, so that the words do not
// change every minute; the device's spoken state says when the session resets.
std::string spokenStats(const StatsData& d, int page);
