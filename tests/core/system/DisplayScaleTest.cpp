// Whether GNOME scales X11 programs up, from what its display configuration says.
#include "core/system/DisplayScale.hpp"

#include <gtest/gtest.h>

namespace {

// A 1920 x 1080 monitor as `gdbus` prints GetCurrentState, with the logical monitor's scale
// and the layout mode filled in.
std::string state(const char* scale, int layoutMode) {
    return std::string("(uint32 2, [(('Meta-0', 'MetaVendor', 'MetaVirtualMonitor', '0x00'), "
                       "[('1920x1080@60.000', 1920, 1080, 60.0, 1.0, [1.0, 1.25, 1.5, 2.0], "
                       "{'is-current': <true>})], {'is-builtin': <false>})], [(0, 0, ") +
           scale +
           ", uint32 0, true, [('Meta-0', 'MetaVendor', 'MetaVirtualMonitor', '0x00')], "
           "@a{sv} {})], {'layout-mode': <uint32 " +
           std::to_string(layoutMode) + ">, 'supports-changing-layout-mode': <true>})";
}

TEST(DisplayScale, X11ScaledUpOnlyInTheLogicalLayoutAboveOne) {
    const struct {
        std::string text;
        bool scaledUp;
    } cases[] = {
        {state("1.5", 1), true},
        {state("2.0", 1), true},
        {state("1.0", 1), false}, // nothing scaled
        {state("1.5", 2), false}, // the physical layout: X11 programs drawn at the scale
        {state("1.25", 1) + state("1.0", 1), true},
        {"", false},
        {"Error: GDBus.Error:org.freedesktop.DBus.Error.ServiceUnknown", false},
    };
    for (const auto& c : cases) EXPECT_EQ(DisplayScale::x11ScaledUp(c.text), c.scaledUp) << c.text;
    // Two logical monitors, the second one scaled.
    std::string two = state("1.0", 1);
    two.replace(two.find("[(0, 0, 1.0"), 11,
                "[(0, 0, 1.0, uint32 0, true, [], {}), (1920, 0, 1.75");
    EXPECT_TRUE(DisplayScale::x11ScaledUp(two)) << two;
}

} // namespace
