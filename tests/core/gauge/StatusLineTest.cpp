/*
 * Checks the short status text, its JSON form with classes and percentage, and the encoding that
 * carries a whole GaugeState as text. The first test feeds one state to both text and json and
 * expects them to agree; the second encodes states and expects decode to return equal ones.
 */
#include "core/gauge/StatusLine.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

GaugeState state(double fraction, bool live, std::optional<double> week = std::nullopt) {
    GaugeState s;
    s.fraction = fraction;
    s.live = live;
    s.weekFraction = week;
    // 5400 seconds is the "1:30" that takes the percentage's place once that rounds to 0.
    s.resetSeconds = 5400;
    return s;
}

TEST(StatusLine, LevelsClassesAndPercentage) {
    // The level comes from the exact fraction, not the rounded figure: 0.004 shows 0 percent but
    // is still "low", and only 0 itself is "empty".
    const struct {
        GaugeState s;
        const char* text;
        nlohmann::json classes;
        int percentage;
    } cases[] = {
        {state(0.62, true, 0.96), "62% \u00b7 96%", {"ok"}, 62},
        {state(0.62, false), "62% est", {"ok", "estimate"}, 62},
        {state(0.16, true), "16%", {"ok"}, 16},
        {state(0.159, true), "16%", {"low"}, 16}, // below 0.16 is low, whatever it rounds to
        {state(0.004, true), "\u21bb1:30", {"low"}, 0},
        {state(0, false), "\u21bb1:30 est", {"empty", "estimate"}, 0},
        {[] {
             GaugeState s = state(1, false); // the placeholder figures of nothing known
             s.noData = true;
             return s;
         }(),
         "--",
         {"nodata"},
         0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StatusLine::text(c.s), c.text);
        const auto j = nlohmann::json::parse(StatusLine::json(c.s));
        EXPECT_EQ(j["text"], c.text);
        EXPECT_EQ(j["class"], c.classes) << c.text;
        // alt repeats the first class, so the level has to come before "estimate" in the list.
        EXPECT_EQ(j["alt"], c.classes[0]) << c.text;
        EXPECT_TRUE(j["percentage"].is_number_integer());
        EXPECT_EQ(j["percentage"], c.percentage) << c.text;
        EXPECT_EQ(StatusLine::json(c.s).find('\n'), std::string::npos);
    }
}

TEST(StatusLine, StateTravelsWhole) {
    GaugeState s = state(0.375, true, 0.5);
    s.used = 123456789;
    s.budget = 200000000;
    s.plan = "MAX20";
    s.weekResetSeconds = 86400;
    s.perModel = {{"OPUS", 100}, {"S\u00e9", 23}};
    EXPECT_EQ(StatusLine::decode(StatusLine::encode(s)), s);
    // A default state has to survive too, with its optional values still unset.
    GaugeState bare;
    EXPECT_EQ(StatusLine::decode(StatusLine::encode(bare)), bare);
    // What the tooltip says beside the figures travels too.
    GaugeState nothing;
    nothing.noData = true;
    nothing.lookedIn = {"/h/.config/claude/projects", "/h/.claude/projects"};
    nothing.liveNote = "Sign in to Claude Code for live readings";
    nothing.logsUnreadable = true;
    EXPECT_EQ(StatusLine::decode(StatusLine::encode(nothing)), nothing);
    // Empty text, the wrong outer type, missing fields, a wrongly typed field and JSON cut short
    // each give nullopt, not an exception or a half-filled state.
    for (const char* bad : {"", "[]", "{}", R"({"fraction":"x"})", "{\"fraction\":1"})
        EXPECT_EQ(StatusLine::decode(bad), std::nullopt) << bad;
}

} // namespace
