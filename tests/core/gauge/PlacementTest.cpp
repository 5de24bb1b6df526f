// Where the popup and the mini player land on the screens.
#include "core/gauge/Placement.hpp"

#include <gtest/gtest.h>

using namespace Placement;

namespace {

// 1280 x 800 with a 24 px panel along the top; a second screen to its right.
const Screen kLeft{{0, 0, 1280, 800}, {0, 24, 1280, 776}};
// Starts exactly where the left screen ends and has no panel, so its usable area equals its
// geometry.
const Screen kRight{{1280, 0, 1920, 1080}, {1280, 0, 1920, 1080}};

// The popup is centred on the anchor and then pushed inside the usable area. An icon at x 600, 24
// wide, has its middle at 612, and 612 - 180 = 432. At the right corner the same sum gives 1088,
// held to 1280 - 360 = 920. An anchor low on the screen puts the popup above it: 776 - 660 = 116.
TEST(Placement, PopupBesideTheAnchorAndInsideTheScreen) {
    struct Case {
        const char* name;
        Rect anchor;
        Screen screen;
        Point want;
    };
    const Case cases[] = {
        {"icon in a top bar: under it, centred", {600, 0, 24, 24}, kLeft, {432, 24}},
        {"icon at the top-right corner: pushed left", {1256, 0, 24, 24}, kLeft, {920, 24}},
        {"icon at the top-left corner: pushed right", {0, 0, 24, 24}, kLeft, {0, 24}},
        {"icon in a bottom bar: above it", {600, 776, 24, 24}, kLeft, {432, 116}},
        {"pointer near the bottom-right", {1270, 790, 0, 0}, kLeft, {920, 130}},
        {"pointer in the upper half on the second screen", {1300, 10, 0, 0}, kRight, {1280, 10}},
    };
    for (const Case& c : cases) {
        const Point p = popupAt(c.anchor, c.screen, 360, 660);
        EXPECT_EQ(p, c.want) << c.name << ": got " << p.x << "," << p.y;
        // These bounds hold for any row whose screen has room for 360 x 660, and tell a popup off
        // the screen from one merely in another place.
        EXPECT_GE(p.x, c.screen.available.x) << c.name;
        EXPECT_GE(p.y, c.screen.available.y) << c.name;
        EXPECT_LE(p.x + 360, c.screen.available.right()) << c.name;
        EXPECT_LE(p.y + 660, c.screen.available.bottom()) << c.name;
    }
}

// A panel's click point is taken as the item's place only where it can be; else the popup
// goes to the end of the bar.
// A panel drawn into the area it did not reserve (Plasma 6's floating one) moves that edge of
// the free area back; panels outside it, or across the middle, change nothing.
TEST(Placement, TheFreeAreaClearOfPanelsDrawnIntoIt) {
    // This area ends at 760. A panel whose top is at 752 reaches 8 px into it and cuts the height
    // to 752, while one starting at 760 just touches it and changes nothing. The panel on the
    // other screen starts at x 1280, where this area ends, so it does not overlap either.
    const Rect area{0, 0, 1280, 760};
    const struct {
        const char* name;
        Rect free;
        std::vector<Rect> panels;
        Rect want;
    } cases[] = {
        {"Plasma 6's floating bottom panel", area, {{0, 752, 1280, 48}}, {0, 0, 1280, 752}},
        {"a bottom panel within its strut", area, {{0, 760, 1280, 40}}, area},
        {"a floating top bar", {0, 30, 1280, 770}, {{8, 4, 1264, 34}}, {0, 38, 1280, 762}},
        {"a dock on the left", {48, 0, 1232, 800}, {{0, 100, 56, 600}}, {56, 0, 1224, 800}},
        {"a dock on the right", area, {{1240, 100, 40, 500}}, {0, 0, 1240, 760}},
        {"a window in the middle is no panel edge", area, {{400, 300, 480, 100}}, area},
        {"on another screen", area, {{1280, 752, 1280, 48}}, area},
        {"none", area, {}, area},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Placement::clearOfPanels(c.free, c.panels), c.want) << c.name;
}

TEST(Placement, TrustedClicksAndTheBarEnd) {
    // Geometry and usable area are the same here, so there is no strip to test a click against and
    // nearness to an edge has to decide.
    const Screen bare{{0, 0, 1280, 800}, {0, 0, 1280, 800}}; // no strip known (sway, Wayland)
    const Screen bottom{{0, 0, 1280, 800}, {0, 0, 1280, 756}};
    const Screen left{{0, 0, 1280, 800}, {44, 0, 1236, 800}};
    struct Case {
        const char* name;
        Point p;
        Screen screen;
        bool trusted;
    };
    const Case cases[] = {
        {"in a top bar", {1161, 12}, kLeft, true},
        {"under the top bar (a menu entry)", {1161, 60}, kLeft, false},
        {"in a bottom panel", {1200, 780}, bottom, true},
        {"in the middle of the screen", {640, 400}, bare, false},
        {"near an edge where no strip is known", {1200, 15}, bare, true},
        {"relative to the icon where no strip is known", {10, 17}, bare, false},
        {"relative to the icon, inside a known top bar", {10, 17}, kLeft, true},
        {"off every screen", {-50, -50}, kLeft, false},
    };
    // Where a strip is known, the click must lie in it: y 12 is inside the 24 px bar and y 60 is
    // not. Where none is known, 48 is the reach from an edge. The point 10,17 is that near as
    // well, but with both numbers so small it may be measured from the icon, so it is refused.
    for (const Case& c : cases) EXPECT_EQ(trustedClick(c.p, {c.screen}, 48), c.trusted) << c.name;

    struct End {
        const char* name;
        Screen screen;
        Point popup;
    };
    const End ends[] = {
        {"top bar: under it at the right", kLeft, {920, 24}},
        {"bottom panel: above it at the right", bottom, {920, 96}},
        {"left panel: beside it at the bottom", left, {44, 140}},
        {"none known: top right", bare, {920, 0}},
    };
    for (const End& e : ends) {
        // barEnd supplies the anchor for popupAt when a click cannot be used. With the bottom
        // panel starting at 756, the popup's top is at 756 - 660 = 96.
        const Point p = popupAt(barEnd(e.screen), e.screen, 360, 660);
        EXPECT_EQ(p, e.popup) << e.name << ": got " << p.x << "," << p.y;
    }
}

TEST(Placement, ScreenForAPointIsTheOneHoldingItElseTheNearest) {
    const std::vector<Screen> both{kLeft, kRight};
    EXPECT_EQ(screenFor({10, 10}, both)->geometry, kLeft.geometry);
    EXPECT_EQ(screenFor({1500, 900}, both)->geometry, kRight.geometry);
    // 200 px below the left screen but 280 px to the left of the right one, so the left is nearer.
    EXPECT_EQ(screenFor({1000, 1000}, both)->geometry, kLeft.geometry); // below the left one
    EXPECT_EQ(screenFor({4000, 100}, both)->geometry, kRight.geometry); // far right
    // With no screens there is no result, so a caller has to test it before use.
    EXPECT_FALSE(screenFor({0, 0}, {}));
}

// With nothing stored, x is 1280 - 264 - 24 = 992 and y is 24 + 24 = 48. A stored place is kept if
// the whole player fits there, else moved by as little as needed: the largest x on the left screen
// is 1280 - 264 = 1016 and the largest y 800 - 377 = 423. At x 1200, 80 px lie on the left screen
// and 184 on the right, so the right one takes it.
TEST(Placement, MiniPlayerOrigin) {
    const std::vector<Screen> both{kLeft, kRight};
    const std::vector<Screen> one{kLeft};
    struct Case {
        const char* name;
        std::optional<double> x, y;
        std::vector<Screen> screens;
        Point want;
    };
    const Case cases[] = {
        {"nothing stored: 24 px from the top-right of the usable area", {}, {}, one, {992, 48}},
        {"stored and on screen", 100.0, 200.0, one, {100, 200}},
        {"stored x without y: under the top panel", 300.0, {}, one, {300, 24}},
        {"left at the top, under the panel: below it", 600.0, 5.0, one, {600, 24}},
        {"partly off the left edge: back inside", -200.0, 100.0, one, {0, 100}},
        {"on the second screen while it is there", 2000.0, 300.0, both, {2000, 300}},
        {"across both screens: onto the one with more of it", 1200.0, 300.0, both, {1280, 300}},
        {"that screen unplugged: onto the nearest", 2000.0, 300.0, one, {1016, 300}},
        {"far below everything", 100.0, 5000.0, one, {100, 423}},
        {"only a sliver left on screen", 1270.0, 100.0, one, {1016, 100}},
        {"absurd numbers", 1e300, -1e300, one, {1016, 24}},
    };
    for (const Case& c : cases) {
        // The margin of 24 shows only in the row with nothing stored; stored places may touch the
        // edges.
        const Point p = miniOrigin(c.x, c.y, c.screens, kLeft, 264, 377, 24);
        EXPECT_EQ(p, c.want) << c.name << ": got " << p.x << "," << p.y;
    }
}

} // namespace

namespace {

// The device shrinks only as far as the work area asks, with its margin, and never grows.
TEST(Placement, FitScale) {
    // The margin of 16 comes off both sides, and the tighter direction decides: 513 - 32 = 481
    // over 660 gives about 0.73, while the width would allow 2.58. Results stay within 0.25 and 1,
    // so an area smaller than its margins still gives a usable positive scale.
    const struct {
        const char* name;
        Rect area;
        double want;
    } cases[] = {
        {"1280 x 800 with a top bar: full size", {0, 24, 1280, 776}, 1.0},
        {"1920 x 1080 at 200 %: 960 x 513 logical", {0, 27, 960, 513}, (513.0 - 32) / 660},
        {"a narrow side: the width decides", {0, 0, 300, 2000}, (300.0 - 32) / 360},
        {"nothing left: the floor", {0, 0, 10, 10}, 0.25},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(fitScale(360, 660, c.area, 16), c.want) << c.name;
}

} // namespace
