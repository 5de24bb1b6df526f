/*
 * Checks the texts DeviceLogic makes for a screen reader from a GaugeState. accessibilityValue
 * includes the countdowns and newsOf leaves them out, so comparing two newsOf texts tells whether
 * anything but time has moved.
 */
#include "core/gauge/DeviceLogic.hpp"

#include <gtest/gtest.h>

namespace {

// What is news to a screen reader: the words of the state, not its countdowns.
TEST(DeviceLogic, NewsIsTheStateWithoutItsCountdowns) {
    GaugeState s;
    s.fraction = 0.62;
    s.resetSeconds = 9000;
    GaugeLimit week;
    week.name = "Fable weekly";
    week.kind = LimitKind::modelWeek;
    week.fraction = 0.1;
    week.resetSeconds = 200000;
    s.limits = {week};
    s.binding = 0;
    GaugeState ticked = s;
    // One minute passes for both countdowns, 9000 to 8940 and 200000 to 199940, and nothing else
    // changes.
    ticked.resetSeconds = 8940;
    ticked.limits[0].resetSeconds = 199940;
    // Shows that the minute is heard in the full text; without this, equal news would prove
    // little.
    EXPECT_NE(DeviceLogic::accessibilityValue(s), DeviceLogic::accessibilityValue(ticked));
    EXPECT_EQ(DeviceLogic::newsOf(s), DeviceLogic::newsOf(ticked));
    EXPECT_EQ(DeviceLogic::newsOf(s).find("resets"), std::string::npos) << DeviceLogic::newsOf(s);
    const struct {
        const char* what;
        void (*change)(GaugeState&);
    } news[] = {
        {"less left", [](GaugeState& g) { g.fraction = 0.5; }},
        {"a live reading", [](GaugeState& g) { g.live = true; }},
        {"another limit's level", [](GaugeState& g) { g.limits[0].fraction = 0.0; }},
    };
    for (const auto& n : news) {
        // Each change starts from a fresh copy, so a difference comes from that change alone.
        GaugeState changed = s;
        n.change(changed);
        EXPECT_NE(DeviceLogic::newsOf(changed), DeviceLogic::newsOf(s)) << n.what;
    }
}

TEST(DeviceLogic, JoinedAfterASentenceWithASpace) {
    // With nothing before it, the second part stands without a separator.
    EXPECT_EQ(DeviceLogic::joined("", "; ", "b"), "b");
    EXPECT_EQ(DeviceLogic::joined("Settings, Window: 5 hours", "; ", "b"),
              "Settings, Window: 5 hours; b");
    EXPECT_EQ(DeviceLogic::joined("By model: idle.", "; ", "b"), "By model: idle. b");
}

} // namespace
