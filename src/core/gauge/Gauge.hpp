#pragma once

// core/gauge: what the gauge shows: its state from a reload and the live reading, the readout,
// status line and dump report, the device's keys, rows and window places, formats and themes.

#include "core/gauge/Limits.hpp"
#include "core/gauge/Pace.hpp"
#include "core/service/LiveHold.hpp"
#include "core/service/LiveUsage.hpp"
#include "core/system/Time.hpp"
#include "core/usage/UsageReader.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// What every view draws.
struct GaugeState {
    double fraction = 1.0; // of the session allowance left, never negative
    int64_t used = 0;
    int64_t budget = 1'000'000;
    std::string plan = "PRO";
    std::optional<int64_t> resetSeconds;
    std::vector<std::pair<std::string, int64_t>> perModel; // labels, largest first
    bool live = false;
    std::optional<double> weekFraction;
    std::optional<int64_t> weekResetSeconds;
    bool logsUnreadable = false; // some logs are there but could not be read
    // Nothing known: no usage entry in any logs folder and no live reading. The figures above
    // are then placeholders that nothing may show as a reading.
    bool noData = false;
    std::vector<std::string> lookedIn; // the logs folders looked in, with noData
    std::string liveNote;     // why the figures are an estimate, when they are and it is known
    std::string liveUnshared; // why live readings cannot be shared with the other processes
    // Every limit of the live reading, and which of them binds (none without a reading).
    // `fraction` and `resetSeconds` above stay the session's: the device's needles show it.
    std::vector<GaugeLimit> limits;
    std::optional<size_t> binding;
    std::optional<ExtraUsage> extra;
    // Where the live figures came from and how old they are.
    LiveSource liveFrom = LiveSource::none;
    std::optional<int64_t> liveAgeSeconds;
    Pace pace;

    // The binding limit when it is not the session; none while the session binds.
    const GaugeLimit* otherBinding() const {
        if (!binding || *binding >= limits.size()) return nullptr;
        const GaugeLimit& l = limits[*binding];
        return l.kind == LimitKind::session ? nullptr : &l;
    }
    // What the tank shows: the binding limit's fraction left and countdown.
    double tankFraction() const { return otherBinding() ? otherBinding()->fraction : fraction; }
    std::optional<int64_t> tankResetSeconds() const {
        return otherBinding() ? otherBinding()->resetSeconds : resetSeconds;
    }

    bool operator==(const GaugeState&) const = default;
};

namespace Gauge {

constexpr double kLiveTimeoutSeconds = 12;
// Below this fraction left the tank is low: the icon, the device and the status line warn.
constexpr double kLowFraction = 0.16;
// A reset time further ahead than this is no reset time the service means: shown as unknown.
constexpr int64_t kLongestResetSeconds = 8 * 24 * 3600;

// A live utilisation in percent as the fraction left, within 0 and 1.
double fractionLeft(double utilization);
// Seconds to a live reset time; none when it lies in the past or further ahead than any
// window.
std::optional<int64_t> liveResetSeconds(TimePoint t, TimePoint now);

// "claude-" removed, upper case, then OPUS / SONNET / HAIKU / FABLE, else the first six
// characters.
std::string modelLabel(const std::string& model);

// The state for a block (as judged at the last reload), a held live reading, the budget
// setting and the plan's name, at `now`. The fractions left are within 0 to 1 whatever the
// figures; a live reset time in the past or more than eight days ahead is unknown; a block's
// countdown is never longer than its window. The binding limit is judged with `modelInUse`
// when given (Claude Code names it), else with the model of the block's latest entry.
GaugeState compute(const std::optional<UsageBlock>& block, const std::optional<LiveUsage>& live,
                   int64_t budgetSetting, const std::string& planName, TimePoint now,
                   const std::string& modelInUse = {});

} // namespace Gauge

namespace Refill {

enum class Action {
    None,           // leave everything as it is
    Schedule,       // schedule the notification `after` from now, marker = `marker`
    RemoveAndClear, // the setting is off: remove any pending one, marker = none (the epoch)
    Clear,          // refilled: marker = none
};

struct Decision {
    Action action = Action::None;
    std::chrono::seconds after{0};
    TimePoint marker{};
    bool operator==(const Decision&) const = default;
};

constexpr const char* kIdentifier = "refill";
constexpr const char* kTitle = "Your Claude tokens are back";
constexpr const char* kBody = "The session limit just reset \u2014 you're topped up again.";
// scheduledFor: the marker of the notification scheduled last, the epoch for none.
Decision check(const GaugeState& s, bool notifyOnReset, TimePoint scheduledFor, TimePoint now);

} // namespace Refill
