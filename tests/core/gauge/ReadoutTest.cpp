/*
 * Checks the texts made from a GaugeState: the short readout, the clock, the spoken line and the
 * tooltip. The states are filled in by hand instead of through Gauge::compute, so they can hold
 * fractions that compute would clamp. Missing parts matter as much as present ones: a reset, a
 * week or any data at all may be absent, and the text changes with it.
 */
#include "core/gauge/Readout.hpp"

#include <gtest/gtest.h>
#include <limits>

namespace {

GaugeState st(double f, std::optional<int64_t> reset = std::nullopt,
              std::optional<double> week = std::nullopt) {
    GaugeState s;
    s.fraction = f;
    s.resetSeconds = reset;
    s.weekFraction = week;
    // The week's reset is set together with its fraction.
    s.weekResetSeconds = week ? std::optional<int64_t>(100) : std::nullopt;
    return s;
}

TEST(Readout, TrayText) {
    // The countdown replaces the percentage once that rounds to 0 or less and a reset is known:
    // 0.005 still rounds to 1%, 0.004 does not. Values above 1 are not capped.
    const struct {
        GaugeState s;
        bool weekly;
        const char* text;
    } cases[] = {
        {st(0.62), false, "62%"},
        {st(0.005, 9245), false, "1%"},
        {st(0.004, 9245), false, "\u21bb2:34"},
        {st(0.004), false, "0%"},
        {st(-0.2, 59), false, "\u21bb0:59"},
        {st(1.234), false, "123%"},
        {st(0.62, 9245, 0.96), true, "62% \u00b7 96%"},
        {st(0.62, 9245, 0.96), false, "62%"},
        {st(0.62, 9245), true, "62%"},
    };
    for (const auto& c : cases) EXPECT_EQ(Readout::percentReadout(c.s, c.weekly), c.text);
}

TEST(Readout, ShortClockAndSpokenValue) {
    // Below an hour the clock shows minutes and seconds, from 3600 s on hours and minutes. Hours
    // do not roll over into days: 90061 s is 25:01.
    const struct {
        int64_t s;
        const char* text;
    } clocks[] = {{0, "0:00"},    {59, "0:59"},   {754, "12:34"},  {3599, "59:59"},
                  {3600, "1:00"}, {9245, "2:34"}, {90061, "25:01"}};
    for (const auto& c : clocks) EXPECT_EQ(Readout::shortClock(c.s), c.text);
    EXPECT_EQ(Readout::a11yReadout(st(0.62, 9245, 0.96)),
              "Session 62 percent left, resets in 2 hours 34 minutes, weekly 96 percent left");
    EXPECT_EQ(Readout::a11yReadout(st(1)), "Session 100 percent left");
}

// A live reading can claim anything; the texts stay defined (the sanitizer build checks the
// conversions) and real values keep their exact figures.
TEST(Readout, AbsurdFractionsStillGiveText) {
    // As a percentage 9.3e16 is 9.3e18, just beyond what a 64-bit integer holds, yet its digits
    // must come out right.
    const struct {
        double f;
        const char* start;
    } cases[] = {{1e298, "9999999999999999"},
                 {-1e298, "-9999999999999999"},
                 {9.3e16, "9300000000000000000"},
                 {std::numeric_limits<double>::quiet_NaN(), "nan"},
                 {std::numeric_limits<double>::infinity(), "inf"},
                 {-std::numeric_limits<double>::infinity(), "-inf"}};
    for (const auto& c : cases) {
        const std::string spoken = Readout::a11yReadout(st(0.5, 100, c.f));
        const std::string weekly = spoken.substr(spoken.find("weekly ") + 7);
        // Only the start is compared, as the largest values run to some 300 digits.
        EXPECT_EQ(weekly.rfind(c.start, 0), 0u) << spoken;
        // No reset is set here, so a negative fraction shows as a number instead of a countdown.
        EXPECT_EQ(Readout::percentReadout(st(c.f), false).rfind(c.start, 0), 0u) << c.f;
    }
}

// The tooltip says why the figures are an estimate, and says plainly when nothing is known.
TEST(Readout, TooltipSaysWhatIsKnown) {
    GaugeState estimate = st(0.62, 9000);
    estimate.liveNote = "Sign in to Claude Code for live readings";
    GaugeState live = st(0.62, 9000);
    live.live = true;
    live.liveNote = "No live reading: rate limited"; // a stale note never shows beside a reading
    // The fraction is 1, but noData takes precedence: a full tank would pass for a real reading.
    GaugeState nothing = st(1);
    nothing.noData = true;
    nothing.lookedIn = {"/h/.config/claude/projects", "/h/.claude/projects"};
    nothing.liveNote = "No live reading: signed out";
    nothing.logsUnreadable = true;
    const struct {
        GaugeState s;
        std::vector<std::string> lines;
    } cases[] = {
        {estimate,
         {"Dramwell", "62%", "Session 62 percent left, resets in 2 hours 30 minutes",
          "Sign in to Claude Code for live readings"}},
        {live, {"Dramwell", "62%", "Session 62 percent left, resets in 2 hours 30 minutes"}},
        {nothing,
         {"Dramwell", "No Claude Code logs found",
          "Looked in /h/.config/claude/projects, /h/.claude/projects",
          "No live reading: signed out", "some logs unreadable"}},
    };
    for (const auto& c : cases) EXPECT_EQ(Readout::tooltipLines(c.s, false), c.lines);
    EXPECT_EQ(Readout::percentReadout(nothing, true), "--");
    EXPECT_EQ(Readout::a11yReadout(nothing), "No Claude Code logs found");
}

} // namespace
