/*
 * Puts each page of the statistics screen into one run of words for a screen reader. spokenStats
 * writes the page heading and then picks the body: the session figures, the source and lifetime, a
 * fixed legend, or the limits. The bodies take everything from the StatsData passed in and keep no
 * state.
 */
#include "core/gauge/StatsData.hpp"

#include "core/gauge/Format.hpp"

#include <algorithm>

namespace {

std::string left(double fraction) {
    return Format::roundedPercent(fraction) + " percent left";
}

std::string figures(const StatsData& d) {
    // The clamp keeps the product inside what int64_t holds, about 9.22e18, since converting a
    // larger double to it is undefined.
    const double tokensLeft =
        std::clamp(d.fraction * static_cast<double>(d.budget), -9.2e18, 9.2e18);
    std::string t = "Session " + left(d.fraction) + ", " +
                    spokenTokens(static_cast<int64_t>(tokensLeft)) + " tokens left";
    if (d.weekFraction) t += ", weekly " + left(*d.weekFraction);
    if (!d.plan.empty()) t += ", plan " + d.plan;
    t += ". This PC: " + spokenTokens(d.used) + " tokens in " + std::to_string(d.windowHours) +
         " hours, " + spokenTokens(d.today) + " in 24 hours. By model: ";
    if (d.perModel.empty()) return t + "idle.";
    // Names the first kStatsModels in the order given, so the caller decides which models are
    // heard.
    for (size_t i = 0; i < d.perModel.size() && i < kStatsModels; ++i)
        t += (i ? ", " : "") + d.perModel[i].first + " " + spokenTokens(d.perModel[i].second);
    return t + ".";
}

std::string limits(const StatsData& d) {
    if (d.limits.empty()) return "No live reading; the gauge estimates from local tokens.";
    std::string t = "Limits: ";
    for (size_t i = 0; i < d.limits.size(); ++i) {
        t += (i ? ", " : "") + d.limits[i].name + " " + left(d.limits[i].fraction);
        // An empty `binding` equals no index, so no limit is then said to bind.
        if (d.binding == i) t += ", binds";
    }
    return t + ".";
}

} // namespace

// `page` counts from 0 and is spoken from 1; a page outside 0 to 2 gets the limits.
std::string spokenStats(const StatsData& d, int page) {
    std::string t =
        "Stats, page " + std::to_string(page + 1) + " of " + std::to_string(kStatsPages);
    // The legend reads the same whatever the source, so its heading leaves the source out.
    if (page != 2) t += d.live ? ", live" : ", estimated";
    t += ". ";
    switch (page) {
    case 0:
        return t + figures(d);
    case 1:
        return t + "Source: " + (d.live ? "live usage" : "local logs") +
               ". This PC over about 30 days: " + spokenTokens(d.lifetime) +
               " tokens. Cache reads " + (d.cache ? "counted." : "not counted.");
    case 2:
        return t + "Legend: session, the 5 hour window; week, the 7 day window; live, real usage; "
                   "estimated, from local tokens; CLI, this PC only; percent, the fuel left.";
    default:
        return t + limits(d);
    }
}
