/*
 * Works out how fast a limit is used up and whether it runs out before its refill. Two sources
 * give a rate in share of the limit a second, the live samples and the logs, and each gives none
 * when its history is too thin. `window` sets that rate against the share left and the time to go,
 * and `text` puts the outcome into words.
 */
#include "core/gauge/Pace.hpp"

#include "core/gauge/Format.hpp"

#include <algorithm>
#include <cmath>

namespace Paces {

WindowPace window(double used, int64_t resetSeconds, int64_t windowSeconds,
                  std::optional<double> rate, TimePoint now) {
    WindowPace p;
    p.used = std::clamp(used, 0.0, 1.0);
    // Holding the time to go within the window keeps `gone` between 0 and 1. windowSeconds must be
    // above 0 for the division below.
    const int64_t left = std::clamp<int64_t>(resetSeconds, 0, windowSeconds);
    p.gone = 1.0 - static_cast<double>(left) / static_cast<double>(windowSeconds);
    p.at = now;
    p.refillsAt = now + std::chrono::seconds(left);
    if (rate && *rate > 0 && p.used < 1) {
        // With 0.8 used at 0.0001 a second, 0.2 / 0.0001 = 2000 s remain: with 3600 s to the
        // refill the time is set, with 1800 s it stays empty.
        const double secondsLeft = (1.0 - p.used) / *rate;
        if (secondsLeft < static_cast<double>(left))
            p.runsOutAt = now + std::chrono::seconds(std::llround(secondsLeft));
    }
    return p;
}

std::optional<double> recentRate(const std::vector<LiveHold::Sample>& samples, bool session,
                                 int64_t nowMs) {
    const auto figure = [&](const LiveHold::Sample& s) { return session ? s.session : s.week; };
    // The samples must run from oldest to newest: the search from the back finds the latest usable
    // one, the search from the front the earliest within 30 minutes.
    const LiveHold::Sample* last = nullptr;
    for (auto it = samples.rbegin(); it != samples.rend(); ++it)
        if (figure(*it) && it->atMs <= nowMs) {
            last = &*it;
            break;
        }
    if (!last) return std::nullopt;
    const LiveHold::Sample* first = nullptr;
    for (const LiveHold::Sample& s : samples)
        if (figure(s) && s.atMs >= nowMs - 30 * 60 * 1000) {
            first = &s;
            break;
        }
    if (!first || last->atMs - first->atMs < 5 * 60 * 1000) return std::nullopt;
    // From 20 to 26 percent in 600 s is 0.06 / 600 = 0.0001 a second. No change gives a rate of 0,
    // which `window` takes as not running out.
    const double change = (*figure(*last) - *figure(*first)) / 100.0;
    if (change < 0) return std::nullopt; // the window reset between
    return change / (static_cast<double>(last->atMs - first->atMs) / 1000.0);
}

std::optional<double> logsRate(const UsageBlock& block, int64_t budget, TimePoint now) {
    const double elapsed =
        static_cast<double>(Time::toMillis(now) - Time::toMillis(block.start)) / 1000.0;
    // The first minute gives no rate, since a few tokens over a second or two would look like a
    // very fast one. The budget test also guards the division.
    if (!block.isActive || budget <= 0 || block.used <= 0 || elapsed < 60) return std::nullopt;
    return static_cast<double>(block.used) / static_cast<double>(budget) / elapsed;
}

std::string text(const WindowPace& p) {
    if (p.runsOutAt)
        return "runs out " + Time::localClock(*p.runsOutAt, p.at) + ", refills " +
               Time::localClock(p.refillsAt, p.at);
    return Format::roundedPercent(p.used) + "% used, " + Format::roundedPercent(p.gone) +
           "% of the window gone";
}

} // namespace Paces
