#include "core/Gauge.hpp"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

namespace {

TimePoint at(const char* iso) {
    return *Time::parseTimestamp(iso);
}
// Goes through milliseconds so that fractions of a second survive: 4000.9 becomes 4000900 ms,
// which lets the cases show that countdowns are cut down to whole seconds.
TimePoint plus(TimePoint t, double seconds) {
    return Time::fromMillis(Time::toMillis(t) + static_cast<int64_t>(seconds * 1000));
}

const TimePoint kNow = at("2025-06-01T12:00:00Z");

// The window is fixed at 10:00 to 15:00, so at kNow, 12:00, an active block has three hours or
// 10800 seconds left. Without a perModel map all tokens go to one Opus model.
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

LiveUsage live(double session, double resetIn, std::optional<double> week = std::nullopt) {
    LiveUsage l;
    l.session = LiveWindow{session, plus(kNow, resetIn)};
    // Three days, six hours and half a second ahead; the expected countdown is 280800, without the
    // half.
    if (week) l.week = LiveWindow{*week, plus(kNow, 280800.5)};
    return l;
}

TEST(GaugeLabels, Table) {
    // A known family name counts wherever it stands, as in my-opus-tune. Otherwise every "claude-"
    // is taken out, the rest is put in capitals and cut to six characters: unknown gives UNKNOW.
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
    for (const auto& c : cases) EXPECT_EQ(Gauge::modelLabel(c.model), c.label) << c.model;
}

TEST(GaugeCompute, LocalAndLiveStates) {
    const struct {
        const char* name;
        std::optional<UsageBlock> block;
        std::optional<LiveUsage> live;
        int64_t budget;
        GaugeState want;
    } cases[] = {
        {"nothing",
         std::nullopt,
         std::nullopt,
         15000000,
         {1.0, 0, 15000000, "PRO", std::nullopt, {}, false, std::nullopt, std::nullopt}},
        {"active block",
         block(12000000, true),
         std::nullopt,
         15000000,
         {1.0 - 12000000.0 / 15000000.0,
          12000000,
          15000000,
          "PRO",
          10800,
          {{"OPUS", 12000000}},
          false,
          std::nullopt,
          std::nullopt}},
        {"over budget",
         block(20000000, true),
         std::nullopt,
         15000000,
         {0.0,
          20000000,
          15000000,
          "PRO",
          10800,
          {{"OPUS", 20000000}},
          false,
          std::nullopt,
          std::nullopt}},
        {"budget 0 counts as 1",
         block(5, true),
         std::nullopt,
         0,
         {0.0, 5, 1, "PRO", 10800, {{"OPUS", 5}}, false, std::nullopt, std::nullopt}},
        {"inactive block is a full tank",
         block(5, false),
         std::nullopt,
         100,
         {1.0, 0, 100, "PRO", std::nullopt, {}, false, std::nullopt, std::nullopt}},
        {"live wins, local figures stay",
         block(12000000, true),
         live(37.5, 4000.9),
         15000000,
         {0.625,
          12000000,
          15000000,
          "PRO",
          4000,
          {{"OPUS", 12000000}},
          true,
          std::nullopt,
          std::nullopt}},
        {"live with week",
         std::nullopt,
         live(120, -5, 4),
         15000000,
         {0.0, 0, 15000000, "PRO", 0, {}, true, 0.96, 280800}},
        {"live below zero used",
         std::nullopt,
         live(-10, 10),
         15000000,
         {1.1, 0, 15000000, "PRO", 10, {}, true, std::nullopt, std::nullopt}},
    };
    for (const auto& c : cases) {
        const GaugeState s = Gauge::compute(c.block, c.live, c.budget, "PRO", kNow);
        EXPECT_NEAR(s.fraction, c.want.fraction, 1e-12) << c.name;
        GaugeState rest = s;
        rest.fraction = c.want.fraction;
        if (s.weekFraction && c.want.weekFraction) {
            EXPECT_NEAR(*s.weekFraction, *c.want.weekFraction, 1e-12) << c.name;
            rest.weekFraction = c.want.weekFraction;
        }
        EXPECT_EQ(rest, c.want) << c.name;
    }
}

TEST(GaugeCompute, PerModelLabelsLargestFirstWithoutMerging) {
    // Two model names share the label OPUS and stay separate rows. Sorting goes by tokens, so X
    // with 20 stands between them.
    const auto b = block(60, true, {{"claude-opus-4-1", 10}, {"claude-opus-4", 30}, {"x", 20}});
    const auto s = Gauge::compute(b, std::nullopt, 100, "MAX5", kNow);
    EXPECT_EQ(s.perModel, (std::vector<std::pair<std::string, int64_t>>{
                              {"OPUS", 30}, {"X", 20}, {"OPUS", 10}}));
    EXPECT_EQ(s.plan, "MAX5");
}

TEST(GaugeCompute, CountdownHoldsAtZeroPastTheEnd) {
    const auto b = block(10, true);
    // 1.5 seconds before the end are cut to 1. Half an hour after it the result is 0, not -1800,
    // although the block is still marked active.
    EXPECT_EQ(
        Gauge::compute(b, std::nullopt, 100, "PRO", at("2025-06-01T14:59:58.5Z")).resetSeconds, 1);
    EXPECT_EQ(Gauge::compute(b, std::nullopt, 100, "PRO", at("2025-06-01T15:30:00Z")).resetSeconds,
              0);
}

TEST(GaugeLive, TimelineOfSuccessThenFailures) {
    // Success at t = 0, then a reload every 15 s that fails.
    Gauge::LiveHold hold;
    const TimePoint t0 = kNow;
    EXPECT_TRUE(hold.wantLive(false, t0)); // never received: the distant past
    hold.apply(live(40, 3600), true, t0);
    ASSERT_TRUE(hold.reading);
    struct Row {
        double t;
        bool asks;
        bool held;
    };
    const Row rows[] = {{15, false, true}, {30, false, true},  {45, true, true},  {60, true, true},
                        {180, true, true}, {195, true, false}, {210, true, false}};
    for (const Row& r : rows) {
        const TimePoint now = plus(t0, r.t);
        const bool asks = hold.wantLive(false, now);
        EXPECT_EQ(asks, r.asks) << "t=" << r.t;
        hold.apply(std::nullopt, asks, now);
        EXPECT_EQ(hold.reading.has_value(), r.held) << "t=" << r.t;
    }
    EXPECT_TRUE(hold.wantLive(true, plus(t0, 1))); // forced
}

TEST(GaugeLive, AnswerWithoutSessionCountsAsFailure) {
    Gauge::LiveHold hold;
    hold.apply(live(40, 3600), true, kNow);
    LiveUsage weekOnly;
    weekOnly.week = LiveWindow{10, plus(kNow, 100)};
    hold.apply(weekOnly, true, plus(kNow, 200));
    EXPECT_FALSE(hold.reading);
    hold.apply(live(10, 5), true, plus(kNow, 300));
    ASSERT_TRUE(hold.reading);
    hold.apply(weekOnly, true, plus(kNow, 350)); // young reading stays
    EXPECT_EQ(hold.reading->session->utilization, 10);
    EXPECT_FALSE(hold.wantLive(false, plus(kNow, 330)));
}

// The last attempt's failure is kept to say why there is no reading; a success clears it.
TEST(GaugeLive, TheLastFailureIsKept) {
    Gauge::LiveHold hold;
    hold.apply(std::nullopt, true, kNow, LiveFailure::NoCredentials);
    EXPECT_EQ(hold.failure, LiveFailure::NoCredentials);
    hold.apply(std::nullopt, false, plus(kNow, 15), LiveFailure::None); // not asked: unchanged
    EXPECT_EQ(hold.failure, LiveFailure::NoCredentials);
    hold.apply(std::nullopt, true, plus(kNow, 30), LiveFailure::RateLimited);
    EXPECT_EQ(hold.failure, LiveFailure::RateLimited);
    hold.apply(live(40, 3600), true, plus(kNow, 60));
    EXPECT_EQ(hold.failure, LiveFailure::None);
}

// localDay gives the UTC moments of the local midnights around now. In Tokyo 20:00 UTC is already
// 05:00 on 2 June, so the day began at 15:00 UTC on the 1st. In New York the clocks go forward on
// 9 March 2025, so midnight moves from 05:00 to 04:00 UTC; adding 24 hours to the start would miss
// the end by an hour.
TEST(GaugeTotals, LocalCalendarDay) {
    // The day follows the user's zone, daylight-saving changes included.
    const struct {
        const char* tz;
        const char* now;
        const char* start;
        const char* end;
    } cases[] = {
        {"UTC", "2025-06-01T12:00:00Z", "2025-06-01T00:00:00Z", "2025-06-02T00:00:00Z"},
        {"Asia/Tokyo", "2025-06-01T20:00:00Z", "2025-06-01T15:00:00Z", "2025-06-02T15:00:00Z"},
        {"America/New_York", "2025-03-09T12:00:00Z", "2025-03-09T05:00:00Z",
         "2025-03-10T04:00:00Z"}, // 23-hour day
        {"America/New_York", "2025-06-01T03:00:00Z", "2025-05-31T04:00:00Z",
         "2025-06-01T04:00:00Z"},
    };
    const char* old = std::getenv("TZ");
    // Copied because setenv may invalidate the text getenv returned. Afterwards old serves only to
    // tell an unset TZ from an empty one, which mean different zones.
    const std::string saved = old ? old : "";
    for (const auto& c : cases) {
        setenv("TZ", c.tz, 1);
        tzset();
        const auto [start, end] = Gauge::localDay(at(c.now));
        EXPECT_EQ(start, at(c.start)) << c.tz << " " << c.now;
        EXPECT_EQ(end, at(c.end)) << c.tz << " " << c.now;
    }
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    // The C library must read TZ again, or later tests in this process could still run in the last
    // zone of the table.
    tzset();

    const std::vector<UsageEntry> entries = {
        {at("2025-05-31T23:59:59.999Z"), 1, "m"},
        {at("2025-06-01T00:00:00Z"), 2, "m"},
        {at("2025-06-01T23:59:59Z"), 4, "m"},
        {at("2025-06-02T00:00:00Z"), 8, "m"},
    };
    // The day includes its start and excludes its end: 2 + 4 = 6 fall inside, while the second
    // figure is the sum of all four, 15.
    EXPECT_EQ(Gauge::totals(entries, at("2025-06-01T00:00:00Z"), at("2025-06-02T00:00:00Z")),
              (Gauge::Totals{6, 15}));
}

TEST(RefillCheck, Decisions) {
    using A = Refill::Action;
    using std::chrono::seconds;
    const TimePoint now = Time::fromMillis(1'700'000'000'000);
    // A default TimePoint stands for "no marker", both as input and in the decisions that clear
    // it.
    const TimePoint none{};
    auto state = [](double f, std::optional<int64_t> reset) {
        GaugeState s;
        s.fraction = f;
        s.resetSeconds = reset;
        return s;
    };
    auto in = [&](int64_t s) { return now + seconds(s); };
    // A notice is scheduled at a fraction of 0.15 or less with more than 60 seconds to go, unless
    // the marker already lies within 60 seconds of the new reset time. So 3660 against a marker at
    // 3600 is left alone and 3661 schedules again. The marker is cleared only above 0.5; between
    // the two limits nothing happens, which keeps small swings from setting and clearing it in
    // turn. An empty Decision means no action.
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
    for (const auto& c : cases)
        EXPECT_EQ(Refill::check(c.s, c.on, c.marker, now), c.want) << c.name;
}

} // namespace
