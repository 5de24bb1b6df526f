#pragma once

#include "core/service/LiveHold.hpp"
#include "core/system/Time.hpp"
#include "core/usage/UsageReader.hpp"

#include <optional>
#include <vector>

// How fast a limit is going: the share of its window gone against the share of it used, and,
// at the recent rate, when it runs out if that comes before it refills.
struct WindowPace {
    double gone = 0; // of the window, 0 to 1
    double used = 0; // of the limit, 0 to 1
    TimePoint at;    // when this was worked out
    TimePoint refillsAt;
    std::optional<TimePoint> runsOutAt; // only when before the refill
    bool operator==(const WindowPace&) const = default;
};

struct Pace {
    std::optional<WindowPace> session, week;
    bool operator==(const Pace&) const = default;
};

namespace Paces {

constexpr int64_t kSessionSeconds = 5 * 3600, kWeekSeconds = 7 * 86400;

// One window: `used` (0 to 1) now, `resetSeconds` to go of `windowSeconds`; the rate in used
// share a second, when known.
WindowPace window(double used, int64_t resetSeconds, int64_t windowSeconds,
                  std::optional<double> ratePerSecond, TimePoint now);

// The rate of one figure (percent used) over the last 30 minutes of the samples (at least 5
// minutes of them), in share a second; none without enough history or when it fell (a reset).
std::optional<double> recentRate(const std::vector<LiveHold::Sample>& samples, bool session,
                                 int64_t nowSteadyMs);

// The logs' rate within the block: its tokens over the time since it began, against the
// budget, in share a second.
std::optional<double> logsRate(const UsageBlock& block, int64_t budget, TimePoint now);

// "runs out 15:40, refills 16:00", or "29% used, 42% of the window gone".
std::string text(const WindowPace& p);

} // namespace Paces
