// Status lines made to measure, Claude Code's line, and the pace they tell.
#include "core/gauge/StatusFormat.hpp"
#include "core/gauge/StatusLine.hpp"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

const TimePoint kNow = *Time::parseTimestamp("2026-07-13T14:00:00Z");

GaugeState live(double session, int64_t reset, std::optional<double> week) {
    GaugeState s;
    s.live = true;
    s.liveFrom = LiveSource::claudeCode;
    s.fraction = session;
    s.resetSeconds = reset;
    s.weekFraction = week;
    if (week) s.weekResetSeconds = 3 * 86400;
    return s;
}

ClaudeCodeStatus input() {
    ClaudeCodeStatus in;
    in.modelId = "claude-opus-4-6";
    in.modelName = "Opus 4.6";
    in.contextUsed = 42.5;
    in.costUSD = 1.234;
    return in;
}

TEST(StatusFormat, FieldsAndTheSeparatorsOfEmptyOnesDropped) {
    const GaugeState s = live(0.71, 3 * 3600 + 25 * 60, 0.74);
    GaugeState noWeek = live(0.71, 3 * 3600 + 25 * 60, std::nullopt);
    GaugeState estimate = live(0.5, 600, std::nullopt);
    estimate.live = false;
    GaugeState nothing;
    nothing.noData = true;
    const ClaudeCodeStatus in = input();
    const struct {
        const char* tmpl;
        const GaugeState& s;
        const ClaudeCodeStatus* in;
        const char* want;
    } cases[] = {
        {"{session} \u00b7 {week}", s, nullptr, "71% \u00b7 74%"},
        {"{session} ({session_reset}) W {week} ({week_reset})", s, nullptr,
         "71% (3H 25M) W 74% (3D 0H)"},
        {"{model} | {context} | {cost} | {source}", s, &in, "Opus 4.6 | 43% | $1.23 | claude-code"},
        // A field without a value goes with the text before it...
        {"{session} \u00b7 {week} \u00b7 {context}", noWeek, &in, "71% \u00b7 43%"},
        {"[{session} - {week} | {model}]", noWeek, nullptr, "[71%]"},
        // ...or after it, when it is the first shown.
        {"{model} / {session}", s, nullptr, "71%"},
        {"{model} / {context} / {session}", s, nullptr, "71%"},
        {"fuel {session} {source}", estimate, nullptr, "fuel 50% estimate"},
        {"{session}{week}", nothing, nullptr, ""},
        {"no fields at all", s, nullptr, "no fields at all"},
        {"{binding}", s, nullptr, ""}, // none without the limits
    };
    for (const auto& c : cases)
        EXPECT_EQ(StatusFormat::render(c.tmpl, c.s, c.in), c.want) << c.tmpl;
    ClaudeCodeStatus idOnly;
    idOnly.modelId = "claude-fable-5";
    EXPECT_EQ(StatusFormat::field("model", s, &idOnly), "claude-fable-5");
}

TEST(StatusFormat, TemplatesThatCannotBeFilledAreNamed) {
    EXPECT_FALSE(StatusFormat::check("{session} {week} {session_reset} {week_reset} {binding} "
                                     "{model} {context} {cost} {pace} {source}"));
    EXPECT_EQ(StatusFormat::check("{sesion}").value_or("").rfind("unknown field {sesion}", 0), 0u);
    EXPECT_EQ(StatusFormat::check("{session").value_or(""), "a '{' without its '}' at character 1");
    EXPECT_FALSE(StatusFormat::check("} plain {week}"));
}

TEST(StatusFormat, ClaudeCodesLineInColourUnlessToldNot) {
    GaugeState s = live(0.71, 3 * 3600 + 25 * 60, 0.30);
    const ClaudeCodeStatus in = input();
    EXPECT_EQ(StatusFormat::claudeCodeLine(s, in, false),
              "S 71% \u21bb3H 25M \u00b7 W 30% \u00b7 ctx 43%");
    EXPECT_EQ(StatusFormat::claudeCodeLine(s, in, true),
              "\033[32mS 71% \u21bb3H 25M\033[0m \u00b7 \033[33mW 30%\033[0m \u00b7 \033[32mctx "
              "43%\033[0m");
    s.fraction = 0.1;
    EXPECT_EQ(StatusFormat::claudeCodeLine(s, in, true).rfind("\033[31mS 10%", 0), 0u) << "red";
    // Another limit binding comes first; an estimate says so.
    GaugeLimit fable;
    fable.kind = LimitKind::modelWeek;
    fable.name = "Fable weekly";
    fable.shortName = "Fable";
    fable.fraction = 0;
    fable.resetSeconds = 2 * 86400 + 18 * 3600;
    s.limits = {fable};
    s.binding = 0;
    EXPECT_EQ(StatusFormat::claudeCodeLine(s, ClaudeCodeStatus{}, false),
              "Fable 0% \u21bb2D 18H \u00b7 S 10% \u21bb3H 25M \u00b7 W 30%");
    GaugeState est = live(0.62, 600, std::nullopt);
    est.live = false;
    EXPECT_EQ(StatusFormat::claudeCodeLine(est, ClaudeCodeStatus{}, false), "S 62% \u21bb10M est");
    // And through what "--status" prints: the template wins, else Claude Code's line.
    EXPECT_EQ(StatusLine::line(est, &in, "", false, false), "S 62% \u21bb10M est \u00b7 ctx 43%");
    EXPECT_EQ(StatusLine::line(est, &in, "{model}", false, false), "Opus 4.6");
    EXPECT_EQ(StatusLine::line(est, nullptr, "", false, false), "62% est");
}

TEST(Pace, ShareGoneAgainstShareUsedAndWhenItRunsOut) {
    setenv("TZ", "UTC", 1);
    tzset();
    using std::chrono::minutes;
    // Half the session gone, 30 % used, at 10 % more every half hour: it lasts.
    const int64_t half = Paces::kSessionSeconds / 2;
    auto p = Paces::window(0.3, half, Paces::kSessionSeconds, 0.1 / 1800, kNow);
    EXPECT_DOUBLE_EQ(p.gone, 0.5);
    EXPECT_DOUBLE_EQ(p.used, 0.3);
    EXPECT_FALSE(p.runsOutAt);
    EXPECT_EQ(Paces::text(p), "30% used, 50% of the window gone");
    // At 30 % more every half hour it runs out at 15:10, before the refill at 16:30.
    p = Paces::window(0.3, half, Paces::kSessionSeconds, 0.3 / 1800, kNow);
    ASSERT_TRUE(p.runsOutAt);
    EXPECT_EQ(*p.runsOutAt, kNow + minutes(70));
    EXPECT_EQ(Paces::text(p), "runs out 15:10, refills 16:30");
    // The week's times name their day when it is not today.
    p = Paces::window(0.9, 3 * 86400, Paces::kWeekSeconds, 0.1 / 3600, kNow);
    EXPECT_EQ(Paces::text(p), "runs out 15:00, refills Thu 14:00");
    EXPECT_FALSE(Paces::window(0.9, 3600, 3600 * 5, std::nullopt, kNow).runsOutAt);

    // The rate from the history: the last 30 minutes of it, at least 5 minutes, never a fall.
    const auto at = [](int m) { return int64_t(m) * 60000; };
    std::vector<LiveHold::Sample> samples;
    for (int m = 0; m <= 40; m += 5) samples.push_back({at(m), 10.0 + m, std::nullopt});
    const auto rate = Paces::recentRate(samples, true, at(40));
    ASSERT_TRUE(rate);
    EXPECT_NEAR(*rate, 0.01 / 60, 1e-12); // 1 % a minute from 10 to 40 min
    EXPECT_FALSE(Paces::recentRate(samples, false, at(40))) << "no week figures";
    EXPECT_FALSE(Paces::recentRate({{at(0), 10.0, {}}, {at(4), 12.0, {}}}, true, at(4)));
    EXPECT_FALSE(Paces::recentRate({{at(0), 90.0, {}}, {at(20), 5.0, {}}}, true, at(20)))
        << "the window reset between";
    // The logs' rate: the block's tokens over its time, against the budget.
    UsageBlock b;
    b.start = kNow - std::chrono::hours(1);
    b.used = 3'000'000;
    b.isActive = true;
    EXPECT_NEAR(*Paces::logsRate(b, 15'000'000, kNow), 0.2 / 3600, 1e-15);
    b.isActive = false;
    EXPECT_FALSE(Paces::logsRate(b, 15'000'000, kNow));
    unsetenv("TZ");
    tzset();
}

} // namespace
