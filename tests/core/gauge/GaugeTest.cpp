/*
 * Checks how Gauge::compute turns a local usage block, an optional live reading, a budget and a
 * given now into one GaugeState, and how Refill::check decides about a refill notice from such a
 * state. The helpers build blocks and limits around one fixed noon, so a countdown can be worked
 * out by hand. A live reading replaces the session's fraction and reset, while the used tokens and
 * the figures per model stay those of the block. Refill::check gets hand-made states, so its
 * thresholds are tested apart from compute.
 */
#include "core/gauge/Gauge.hpp"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

namespace {

// The parse result is dereferenced unchecked, so a literal passed here has to be a valid
// timestamp.
TimePoint at(const char* iso) {
    return *Time::parseTimestamp(iso);
}
// Goes through whole milliseconds, which lets a row ask for a reset such as 4000.9 s ahead and see
// the fraction dropped later.
TimePoint plus(TimePoint t, double seconds) {
    return Time::fromMillis(Time::toMillis(t) + static_cast<int64_t>(seconds * 1000));
}

const TimePoint kNow = at("2025-06-01T12:00:00Z");

// A window of five hours with kNow two hours into it, so the countdown at kNow is 3 h = 10800 s.
// With no perModel given, the whole use goes to one model, which becomes the single OPUS entry in
// the results.
UsageBlock block(int64_t used, bool active, std::map<std::string, int64_t> perModel = {}) {
    UsageBlock b;
    b.start = at("2025-06-01T10:00:00Z");
    b.end = at("2025-06-01T15:00:00Z");
    b.used = used;
    b.lastActivity = at("2025-06-01T11:30:00Z");
    b.perModel =
        perModel.empty() ? std::map<std::string, int64_t>{{"claude-opus-4", used}} : perModel;
    b.isActive = active;
    return b;
}

// The name stays empty here; compute supplies one, such as "Weekly" for a week.
LiveLimit limit(LimitKind kind, double used, double resetIn) {
    LiveLimit l;
    l.kind = kind;
    l.utilization = used;
    l.resetsAt = plus(kNow, resetIn);
    return l;
}

// The week's reset lies half a second past 280800 s, so a state that shows 280800 proves the
// countdown is cut and not rounded up.
LiveUsage live(double session, double resetIn, std::optional<double> week = std::nullopt) {
    LiveUsage l;
    l.limits.push_back(limit(LimitKind::session, session, resetIn));
    if (week) l.limits.push_back(limit(LimitKind::week, *week, 280800.5));
    return l;
}

TEST(GaugeLabels, Table) {
    const struct {
        const char* model;
        const char* label;
    } cases[] = {
        {"claude-sonnet-4-5", "SONNET"},
        {"claude-opus-4-1", "OPUS"},
        {"claude-haiku-4-5-20251001", "HAIKU"},
        {"claude-fable-1", "FABLE"},
        {"unknown", "UNKNOW"},
        {"gpt", "GPT"},
        {"claude-claude-x", "X"},
        {"Claude-x", "CLAUDE"}, // removal is case-sensitive
        {"my-opus-tune", "OPUS"},
        {"", ""},
    };
    // "unknown" shows the cut to six characters, and "claude-claude-x" that each "claude-" goes,
    // not just the first. A family name is found inside a longer one too, as in "my-opus-tune".
    for (const auto& c : cases) EXPECT_EQ(Gauge::modelLabel(c.model), c.label) << c.model;
}

// Leaves limits and binding empty, so a computed state must have both cleared before it can equal
// this one.
GaugeState want(double fraction, int64_t used, int64_t budget, std::optional<int64_t> reset,
                std::vector<std::pair<std::string, int64_t>> perModel, bool isLive,
                std::optional<double> week = std::nullopt,
                std::optional<int64_t> weekReset = std::nullopt) {
    GaugeState s;
    s.fraction = fraction;
    s.used = used;
    s.budget = budget;
    s.plan = "PRO";
    s.resetSeconds = reset;
    s.perModel = std::move(perModel);
    s.live = isLive;
    s.weekFraction = week;
    s.weekResetSeconds = weekReset;
    return s;
}

// The estimate is 1 - used / budget, held within 0 and 1: 12 of 15 million leaves 0.2, and 20 of
// 15 million would be -0.33 and becomes 0. A live utilisation is in percent, so 37.5 gives 0.625.
// A live reset counts only when it lies ahead by at most eight days (691200 s); one second more
// and the countdown is unknown, though the fraction is kept.
TEST(GaugeCompute, LocalAndLiveStates) {
    const auto none = std::nullopt;
    const struct {
        const char* name;
        std::optional<UsageBlock> block;
        std::optional<LiveUsage> live;
        int64_t budget;
        GaugeState want;
    } cases[] = {
        {"nothing", none, none, 15000000, want(1.0, 0, 15000000, none, {}, false)},
        {"active block", block(12000000, true), none, 15000000,
         want(1.0 - 12000000.0 / 15000000.0, 12000000, 15000000, 10800, {{"OPUS", 12000000}},
              false)},
        {"over budget", block(20000000, true), none, 15000000,
         want(0.0, 20000000, 15000000, 10800, {{"OPUS", 20000000}}, false)},
        {"below nothing used (odd logs) is a full tank", block(-5000000, true), none, 15000000,
         want(1.0, -5000000, 15000000, 10800, {{"OPUS", -5000000}}, false)},
        {"budget 0 counts as 1", block(5, true), none, 0,
         want(0.0, 5, 1, 10800, {{"OPUS", 5}}, false)},
        {"inactive block is a full tank", block(5, false), none, 100,
         want(1.0, 0, 100, none, {}, false)},
        {"live wins, local figures stay", block(12000000, true), live(37.5, 4000.9), 15000000,
         want(0.625, 12000000, 15000000, 4000, {{"OPUS", 12000000}}, true)},
        {"live with week, its session reset past: unknown", none, live(120, -5, 4), 15000000,
         want(0.0, 0, 15000000, none, {}, true, 0.96, 280800)},
        {"live below zero used is full, not more", none, live(-10, 10), 15000000,
         want(1.0, 0, 15000000, 10, {}, true)},
        {"a huge negative utilisation", none, live(-1e12, 10), 15000000,
         want(1.0, 0, 15000000, 10, {}, true)},
        {"a huge utilisation", none, live(1e12, 10), 15000000,
         want(0.0, 0, 15000000, 10, {}, true)},
        {"a reset more than eight days ahead is unknown", none, live(50, 8 * 86400 + 1), 15000000,
         want(0.5, 0, 15000000, none, {}, true)},
        {"eight days ahead still is one", none, live(50, 8 * 86400), 15000000,
         want(0.5, 0, 15000000, 8 * 86400, {}, true)},
    };
    for (const auto& c : cases) {
        const GaugeState s = Gauge::compute(c.block, c.live, c.budget, "PRO", kNow);
        EXPECT_NEAR(s.fraction, c.want.fraction, 1e-12) << c.name;
        // Fractions come from floating-point arithmetic and get a tolerance. The copy then takes
        // the expected value, so that the == below compares the other fields exactly.
        GaugeState rest = s;
        rest.fraction = c.want.fraction;
        // The limits have tests of their own.
        EXPECT_EQ(rest.limits.size(), c.live ? c.live->limits.size() : 0) << c.name;
        rest.limits.clear();
        rest.binding.reset();
        // If just one side has a week, nothing is copied and the comparison below fails, as it
        // should.
        if (s.weekFraction && c.want.weekFraction) {
            EXPECT_NEAR(*s.weekFraction, *c.want.weekFraction, 1e-12) << c.name;
            rest.weekFraction = c.want.weekFraction;
        }
        EXPECT_EQ(rest, c.want) << c.name;
    }
}

// The clock behind the logs puts the block ahead of now: its countdown is at most its window.
TEST(GaugeCompute, ABlockAheadOfTheClockCountsFromNow) {
    // At 08:00 the end is 7 h away, but the window is 5 h long, so the countdown stops at 18000 s.
    const auto b = block(10, true); // 10:00 to 15:00
    EXPECT_EQ(Gauge::compute(b, std::nullopt, 100, "PRO", at("2025-06-01T08:00:00Z")).resetSeconds,
              5 * 3600);
}

// A reading without a session (its window could not be read) is still live: the session falls
// back to the estimate, and the week it has binds.
TEST(GaugeCompute, AReadingWithoutASessionKeepsTheEstimateForIt) {
    // The block gives the session 1 - 3/15 = 0.8 with 3 h to go; the week has 0.3 left. The tank
    // therefore shows the week's fraction and its reset of 3600 s, while the session's own fields
    // keep the estimate.
    LiveUsage weekOnly;
    weekOnly.limits.push_back(limit(LimitKind::week, 70, 3600));
    const GaugeState s = Gauge::compute(block(3000000, true), weekOnly, 15000000, "PRO", kNow);
    EXPECT_TRUE(s.live);
    EXPECT_NEAR(s.fraction, 0.8, 1e-12);
    EXPECT_EQ(s.resetSeconds, 10800);
    // Fatal on failure, because the next line dereferences the result.
    ASSERT_TRUE(s.otherBinding());
    EXPECT_EQ(s.otherBinding()->name, "Weekly");
    EXPECT_NEAR(s.tankFraction(), 0.3, 1e-12);
    EXPECT_EQ(s.tankResetSeconds(), 3600);
}

TEST(GaugeCompute, PerModelLabelsLargestFirstWithoutMerging) {
    // Two model names share the label OPUS but stay separate entries. The map is ordered by name,
    // so the order 30, 20, 10 has to come from sorting by use.
    const auto b = block(60, true, {{"claude-opus-4-1", 10}, {"claude-opus-4", 30}, {"x", 20}});
    const auto s = Gauge::compute(b, std::nullopt, 100, "MAX5", kNow);
    EXPECT_EQ(s.perModel, (std::vector<std::pair<std::string, int64_t>>{
                              {"OPUS", 30}, {"X", 20}, {"OPUS", 10}}));
    EXPECT_EQ(s.plan, "MAX5");
}

TEST(GaugeCompute, CountdownHoldsAtZeroPastTheEnd) {
    // 1.5 s before the end gives 1, and half an hour past it gives 0. The block is still flagged
    // active there: compute goes by the flag, and the countdown does not turn negative as it does
    // in the text dump.
    const auto b = block(10, true);
    EXPECT_EQ(
        Gauge::compute(b, std::nullopt, 100, "PRO", at("2025-06-01T14:59:58.5Z")).resetSeconds, 1);
    EXPECT_EQ(Gauge::compute(b, std::nullopt, 100, "PRO", at("2025-06-01T15:30:00Z")).resetSeconds,
              0);
}

// A fraction of 0.15 or less asks for a notice and one above 0.5 clears the marker; between them
// nothing changes, so small swings cannot schedule and clear in turn. The countdown must exceed 60
// s. The marker holds the reset already scheduled for, and a new reset within 60 s of it counts as
// the same one, which absorbs small shifts between readings.
TEST(RefillCheck, Decisions) {
    using A = Refill::Action;
    using std::chrono::seconds;
    const TimePoint now = Time::fromMillis(1'700'000'000'000);
    // The epoch value stands for no marker, both in the input and in the decisions that clear it.
    const TimePoint none{};
    auto state = [](double f, std::optional<int64_t> reset) {
        GaugeState s;
        s.fraction = f;
        s.resetSeconds = reset;
        return s;
    };
    auto in = [&](int64_t s) { return now + seconds(s); };
    const struct {
        const char* name;
        GaugeState s;
        bool on;
        TimePoint marker;
        Refill::Decision want;
    } cases[] = {
        {"low, no marker", state(0.10, 3600), true, none, {A::Schedule, seconds(3600), in(3600)}},
        {"a second later", state(0.10, 3599), true, in(3600), {}},
        {"60 s apart is pending", state(0.10, 3660), true, in(3600), {}},
        {"61 s apart schedules",
         state(0.10, 3661),
         true,
         in(3600),
         {A::Schedule, seconds(3661), in(3661)}},
        {"marker in the past",
         state(0.10, 3600),
         true,
         in(-1),
         {A::Schedule, seconds(3600), in(3600)}},
        {"marker exactly now", state(0.10, 1), true, now, {}}, // too short anyway
        {"countdown 60", state(0.10, 60), true, none, {}},
        {"countdown 61", state(0.10, 61), true, none, {A::Schedule, seconds(61), in(61)}},
        {"no countdown", state(0.10, std::nullopt), true, none, {}},
        {"low at 0.15", state(0.15, 3600), true, none, {A::Schedule, seconds(3600), in(3600)}},
        {"between", state(0.3, 3600), true, in(99), {}},
        {"0.5 keeps the marker", state(0.5, 3600), true, in(99), {}},
        {"refilled", state(0.51, 3600), true, in(99), {A::Clear, seconds(0), none}},
        {"off", state(0.10, 3600), false, in(99), {A::RemoveAndClear, seconds(0), none}},
    };
    // An expected {} is the default Decision, meaning there is nothing to do.
    for (const auto& c : cases)
        EXPECT_EQ(Refill::check(c.s, c.on, c.marker, now), c.want) << c.name;
}

} // namespace
