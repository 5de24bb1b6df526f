/*
 * Checks the fuel icon from two sides: the colour chosen for a fraction, and the pixels of the
 * rendered image. The rendering tests draw at 10 pixels per unit, giving a 160 by 160 image, and
 * probe single points whose expected colour comes from the same colour function the first test
 * pins down. Because of that, a wrong hue shows up in the hue test, while the others catch wrong
 * geometry.
 */
#include "gfx/StatusIcon.hpp"
#include "gfx/Canvas.hpp"

#include <cmath>
#include <gtest/gtest.h>

namespace {

double hueOf(const QColor& c) {
    return c.toHsv().hueF() * 360;
}

// The hue rises in two straight pieces, 4 to 32 degrees up to one half and 32 to 135 above it:
// 0.62 gives 32 + 103 * 0.24 = 56.72. Fractions outside 0 to 1 clamp, and NaN counts as full.
TEST(StatusIcon, FuelHue) {
    const struct {
        double f, hue;
    } cases[] = {{0, 4},   {0.25, 18}, {0.5, 32}, {0.62, 56.72},
                 {1, 135}, {1.5, 135}, {-1, 4},   {NAN, 135}};
    for (const auto& c : cases) {
        const Color col = gfx::statusIconColor(c.f);
        EXPECT_NEAR(hueOf(gfx::toQ(col)), c.hue, 0.2) << c.f;
        EXPECT_NEAR(col.brightness(), 0.92, 1e-9);
    }
}

TEST(StatusIcon, FuelRisesFromTheBottomWithALineAtItsSurface) {
    // At 10 pixels per unit: the tank spans 15..145; fuel below 15 + 130 * (1 - f) from the top.
    const QImage half = gfx::statusIcon(0.5, 10);
    ASSERT_EQ(half.size(), QSize(160, 160));
    const QColor fuel = gfx::toQ(gfx::statusIconColor(0.5));
    auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 &&
               std::abs(a.blue() - b.blue()) <= 3 && a.alpha() > 250;
    };
    EXPECT_TRUE(near(half.pixelColor(80, 110), fuel));    // below the surface
    EXPECT_FALSE(near(half.pixelColor(80, 50), fuel));    // above it
    EXPECT_GT(half.pixelColor(80, 84).red(), fuel.red()); // the white line (y 7.25 .. 8.0 up)
    EXPECT_EQ(half.pixelColor(0, 0).alpha(), 0);          // outside the tank
    const QImage empty = gfx::statusIcon(0, 10), full = gfx::statusIcon(1, 10);
    EXPECT_FALSE(near(empty.pixelColor(80, 140), gfx::toQ(gfx::statusIconColor(0))));
    EXPECT_TRUE(near(full.pixelColor(80, 40), gfx::toQ(gfx::statusIconColor(1))));
    EXPECT_EQ(gfx::statusIcon(1.7, 10), full);
}

TEST(StatusIcon, NothingKnownIsAnEmptyOutlineNeverAFullTank) {
    const QImage none = gfx::statusIcon(std::nullopt, 10), full = gfx::statusIcon(1, 10);
    ASSERT_EQ(none.size(), QSize(160, 160));
    const QColor green = gfx::toQ(gfx::statusIconColor(1));
    // Counting inked samples as well keeps the fuel check from passing on a blank image.
    int fuelLike = 0, inked = 0;
    for (int y = 0; y < 160; y += 2)
        for (int x = 0; x < 160; x += 2) {
            const QColor c = none.pixelColor(x, y);
            if (c.alpha() > 0) ++inked;
            if (c.alpha() > 200 && std::abs(c.green() - green.green()) < 40 &&
                c.green() > c.red() + 40)
                ++fuelLike;
        }
    EXPECT_EQ(fuelLike, 0);                          // no fuel colour anywhere
    EXPECT_EQ(none.pixelColor(80, 112).alpha(), 0);  // the bottom of the tank is empty
    EXPECT_GT(none.pixelColor(80, 80).alpha(), 200); // the dash across the middle
    EXPECT_GT(none.pixelColor(80, 22).alpha(), 100); // the outline at the top
    EXPECT_GT(inked, 50);
    EXPECT_NE(none, full);
}

// Two fractions give two cells of 120 pixels side by side; the second probe lies near the lower
// left corner of the second cell.
TEST(IconSheet, Size) {
    EXPECT_FALSE(gfx::iconSheet({}));
    const auto sheet = gfx::iconSheet({0.2, 1.5});
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->size(), QSize(240, 120));
    EXPECT_EQ(sheet->pixelColor(5, 5), QColor(Qt::white));
    EXPECT_EQ(sheet->pixelColor(125, 115), QColor(Qt::white));
}

} // namespace
