/*
 * Checks the sentences a screen reader gets for each page of the statistics. Every case starts
 * from a fresh sample(), alters it through its tweak and compares the whole text from spokenStats,
 * so any change of wording or punctuation shows up here. Pages are numbered from 0 in the code and
 * from 1 in the words.
 */
#include "core/gauge/StatsData.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace {

// The spoken figures follow from these: 0.625 left is said as 63 percent, 0.625 of the 15 million
// budget as 9.4 million tokens left, and the 5625000 used as 5.6 million. The live flag is not
// set, hence "estimated".
StatsData sample() {
    StatsData d;
    d.fraction = 0.625;
    d.budget = 15000000;
    d.used = 5625000;
    d.today = 999;
    d.lifetime = 42000000;
    d.plan = "PRO";
    d.resetSeconds = 4000;
    d.weekFraction = 0.87;
    d.weekResetSeconds = 190800;
    d.perModel = {{"OPUS", 3000000}, {"SONNET", 2600000}, {"HAIKU", 25000}};
    return d;
}

TEST(SpokenStats, EachPageInWords) {
    const struct {
        const char* name;
        int page;
        std::function<void(StatsData&)> tweak;
        const char* said;
    } cases[] = {
        {"figures, the models the screen has room for", 0, [](StatsData&) {},
         "Stats, page 1 of 4, estimated. Session 63 percent left, 9.4 million tokens left, weekly "
         "87 percent left, plan PRO. This PC: 5.6 million tokens in 5 hours, 999 in 24 hours. By "
         "model: OPUS 3 million, SONNET 2.6 million."},
        {"idle, no week, no plan, another window", 0,
         [](StatsData& d) {
             // Without a week or a plan, their whole clauses go, commas included, and an empty
             // model list is said as "idle". The tokens left stay at 9.4 million although used is
             // 0, since they come from the fraction and the budget.
             d.perModel.clear();
             d.weekFraction.reset();
             d.plan.clear();
             d.windowHours = 3;
             d.used = 0;
         },
         "Stats, page 1 of 4, estimated. Session 63 percent left, 9.4 million tokens left. This "
         "PC: 0 tokens in 3 hours, 999 in 24 hours. By model: idle."},
        {"source and 30 days", 1,
         [](StatsData& d) {
             d.live = true;
             d.cache = true;
         },
         "Stats, page 2 of 4, live. Source: live usage. This PC over about 30 days: 42 million "
         "tokens. Cache reads counted."},
        {"the legend", 2, [](StatsData&) {},
         "Stats, page 3 of 4. Legend: session, the 5 hour window; week, the 7 day window; live, "
         "real usage; estimated, from local tokens; CLI, this PC only; percent, the fuel left."},
        {"every limit, the binding one said", 3,
         [](StatsData& d) {
             d.live = true;
             GaugeLimit s, w;
             s.name = "Session";
             s.fraction = 0.71;
             w.name = "Fable weekly";
             w.fraction = 0.004;
             d.limits = {s, w};
             // An index into limits, so 1 puts "binds" after the second limit.
             d.binding = 1;
         },
         "Stats, page 4 of 4, live. Limits: Session 71 percent left, Fable weekly 0 percent left, "
         "binds."},
        {"no live reading", 3, [](StatsData&) {},
         "Stats, page 4 of 4, estimated. No live reading; the gauge estimates from local tokens."},
    };
    for (const auto& c : cases) {
        StatsData d = sample();
        c.tweak(d);
        EXPECT_EQ(spokenStats(d, c.page), c.said) << c.name;
    }
}

// The words stay the same as the countdowns tick, so nothing is read again every minute.
TEST(SpokenStats, CountdownsAreNotInTheWords) {
    // Both countdowns differ by one minute, enough to change them as fmtLong writes them: 1H 6M
    // against 1H 5M, and 2D 5H against 2D 4H.
    StatsData a = sample(), b = sample();
    b.resetSeconds = 3940;
    b.weekResetSeconds = 190740;
    for (int page = 0; page < kStatsPages; ++page)
        EXPECT_EQ(spokenStats(a, page), spokenStats(b, page)) << page;
}

} // namespace
