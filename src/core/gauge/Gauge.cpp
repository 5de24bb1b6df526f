/*
 * Builds the gauge's state from the local usage block and the live reading, and decides what to do
 * about the refill notification. compute takes used tokens and models from an active block, and
 * limits from the live reading. A live session limit sets the fraction and countdown; failing that
 * an active block gives an estimate against the budget, and with neither the tank is full.
 * Refill::check works from the resulting fraction and countdown and only returns a decision, so
 * the caller must act on it and keep the marker.
 */
#include "core/gauge/Gauge.hpp"

#include "core/usage/Utf8.hpp"

#include <algorithm>
#include <cmath>

namespace {

int64_t secondsUntil(TimePoint t, TimePoint now) {
    return std::max<int64_t>(0, (Time::toMillis(t) - Time::toMillis(now)) / 1000);
}

} // namespace

namespace Gauge {

double fractionLeft(double utilization) {
    return std::clamp(1.0 - utilization / 100.0, 0.0, 1.0);
}

std::optional<int64_t> liveResetSeconds(TimePoint t, TimePoint now) {
    const int64_t ms = Time::toMillis(t) - Time::toMillis(now);
    // Tested in milliseconds, before dividing: a reset 500 ms ago is unknown, where the division
    // would have made it 0 seconds.
    if (ms < 0 || ms > Gauge::kLongestResetSeconds * 1000) return std::nullopt;
    return ms / 1000;
}

std::string modelLabel(const std::string& model) {
    std::string s = model;
    for (size_t p; (p = s.find("claude-")) != std::string::npos;) s.erase(p, 7);
    // Raises ASCII letters only, leaving the bytes of UTF-8 sequences intact. "claude-opus-4" is
    // "OPUS-4" here and becomes "OPUS" below.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    });
    for (const char* name : {"OPUS", "SONNET", "HAIKU", "FABLE"})
        if (s.find(name) != std::string::npos) return name;
    // Six characters, not six bytes: never cut a UTF-8 sequence.
    return s.substr(0, Utf8::prefixBytes(s, 6));
}

GaugeState compute(const std::optional<UsageBlock>& block, const std::optional<LiveUsage>& live,
                   int64_t budgetSetting, const std::string& planName, TimePoint now,
                   const std::string& modelInUse) {
    GaugeState s;
    // At least 1, because the estimate below divides by it.
    s.budget = std::max<int64_t>(budgetSetting, 1);
    s.plan = planName;
    s.used = 0;
    const bool active = block && block->isActive;
    if (active) {
        s.used = block->used;
        for (const auto& [model, tokens] : UsageReader::sortedByTokens(block->perModel))
            s.perModel.emplace_back(modelLabel(model), tokens);
    }
    if (live && !live->limits.empty()) {
        s.live = true;
        s.limits = Limits::of(*live, now);
        // The block's last model serves even when the block is no longer active.
        s.binding = Limits::binding(s.limits, !modelInUse.empty() ? modelInUse
                                              : block             ? block->lastModel
                                                                  : std::string());
        s.extra = live->extra;
        if (const LiveLimit* week = live->week()) {
            s.weekFraction = fractionLeft(week->utilization);
            s.weekResetSeconds = liveResetSeconds(week->resetsAt, now);
        }
    }
    // A reading can have limits but no session among them; the fraction then comes from the block,
    // or stays full, while `live` remains true.
    if (const LiveLimit* session = live ? live->session() : nullptr) {
        s.fraction = fractionLeft(session->utilization);
        s.resetSeconds = liveResetSeconds(session->resetsAt, now);
    } else if (active) {
        // 250,000 used of a 1,000,000 budget leaves 0.75; use beyond the budget is held at 0.
        s.fraction =
            std::clamp(1.0 - static_cast<double>(s.used) / static_cast<double>(s.budget), 0.0, 1.0);
        // With the clock behind the logs the block lies ahead: it counts from now.
        const int64_t window = (Time::toMillis(block->end) - Time::toMillis(block->start)) / 1000;
        s.resetSeconds = std::min(secondsUntil(block->end, now), std::max<int64_t>(window, 0));
    } else {
        s.fraction = 1.0;
    }
    return s;
}

} // namespace Gauge

namespace Refill {

Decision check(const GaugeState& s, bool notifyOnReset, TimePoint scheduledFor, TimePoint now) {
    using std::chrono::seconds;
    if (!notifyOnReset) return {Action::RemoveAndClear, seconds(0), TimePoint()};
    // Scheduling needs 0.15 or less left and clearing needs more than 0.5. Between them nothing
    // changes, so small swings do not disturb a pending notification.
    if (s.fraction <= 0.15 && s.resetSeconds && *s.resetSeconds > 60) {
        const seconds after(*s.resetSeconds);
        const TimePoint target = now + after;
        const auto apart = target > scheduledFor ? target - scheduledFor : scheduledFor - target;
        // The target is now plus whole seconds, so it shifts a little between checks. A pending
        // one within 60 seconds of it stands; without this, such shifts would reschedule it again
        // and again.
        if (scheduledFor > now && apart <= seconds(60)) return {};
        return {Action::Schedule, after, target};
    }
    if (s.fraction > 0.5) return {Action::Clear, seconds(0), TimePoint()};
    return {};
}

} // namespace Refill
