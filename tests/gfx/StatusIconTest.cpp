#include "gfx/StatusIcon.hpp"
#include "gfx/Canvas.hpp"

#include <cmath>
#include <gtest/gtest.h>

namespace {

double hueOf(const QColor& c) {
    return c.toHsv().hueF() * 360;
}

TEST(StatusIcon, FuelHue) {
    const struct {
        double f, hue;
    } cases[] = {{0, 4},   {0.25, 18}, {0.5, 32}, {0.62, 56.72},
                 {1, 135}, {1.5, 135}, {-1, 4},   {NAN, 135}};
    for (const auto& c : cases) {
        const Color col = gfx::statusIconColor(c.f);
        EXPECT_NEAR(hueOf(gfx::toQ(col)), c.hue, 0.2) << c.f;
        EXPECT_GE(Color::contrast(col, gfx::kLightPanel), 3) << c.f;
        EXPECT_GE(Color::contrast(col, gfx::kDarkPanel), 3) << c.f;
    }
    // Only as much darker or brighter as it takes: red already holds; deep blue grows paler.
    EXPECT_EQ(gfx::panelSafe(Color::hsb(0.011, 0.85, 0.92)), Color::hsb(0.011, 0.85, 0.92));
    const Color blue = gfx::panelSafe(Color::hex(0x0000FF));
    EXPECT_GE(Color::contrast(blue, gfx::kDarkPanel), 3);
    EXPECT_GT(blue.b, blue.r);
}

// On a light and a dark panel, at every fraction: the outline, and the fuel where there is
// enough to see, keep 3:1 against the panel; low, the outline itself is red.
TEST(IconSheet, SeenOnLightAndDarkPanels) {
    const std::vector<double> fractions{1, 0.62, 0.5, 0.3, 0.15, 0.07, 0};
    for (const Color& panel : {gfx::kLightPanel, gfx::kDarkPanel}) {
        const auto sheet = gfx::iconSheet(fractions, gfx::toQ(panel));
        ASSERT_TRUE(sheet);
        for (size_t j = 0; j < fractions.size(); ++j) {
            const double f = fractions[j];
            const int x0 = int(120 * j);
            const std::string what =
                "fraction " + std::to_string(f) + " on " + gfx::toQ(panel).name().toStdString();
            auto color = [&](int x, int y) {
                const QColor q = sheet->pixelColor(x0 + x, y);
                return Color::rgb255(q.red(), q.green(), q.blue());
            };
            ASSERT_EQ(color(2, 2), panel) << what;
            // The cell's centre row from its left edge into the tank: the outline.
            double outline = 1;
            QColor ring;
            for (int x = 0; x < 60; ++x)
                if (Color::contrast(color(x, 60), panel) > outline) {
                    outline = Color::contrast(color(x, 60), panel);
                    ring = sheet->pixelColor(x0 + x, 60);
                }
            EXPECT_GE(outline, 3) << what << ": the outline";
            if (f < gfx::kIconLow) {
                const double hue = ring.toHsv().hueF() * 360;
                EXPECT_TRUE(hue < 20 || hue > 340) << what << ": a red outline, hue " << hue;
            } else {
                // Just above the outline at the bottom of the tank (82 of 27.5 .. 92.5).
                EXPECT_GE(Color::contrast(color(60, 82), panel), 3) << what << ": the fuel";
            }
        }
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
    // Inside the (low, red) outline, which reaches 3.3 units up.
    EXPECT_FALSE(near(empty.pixelColor(80, 120), gfx::toQ(gfx::statusIconColor(0))));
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

// A tank that shows another limit than the session wears a cap across its top, light within
// dark so that it reads on any panel; the rest of the icon is the same.
TEST(StatusIcon, AMarkedTankWearsACap) {
    for (const double f : {0.0, 0.12, 0.74}) {
        const QImage plain = gfx::statusIcon(f, 10), marked = gfx::statusIcon(f, 10, true);
        ASSERT_EQ(plain.size(), marked.size());
        int changed = 0;
        for (int y = 0; y < 160; ++y)
            for (int x = 0; x < 160; ++x)
                if (plain.pixel(x, y) != marked.pixel(x, y)) {
                    ++changed;
                    EXPECT_LT(y, 32)
                        << f << ": only the top band changes (" << x << ", " << y << ")";
                }
        EXPECT_GT(changed, 300) << f;
        const QColor light = marked.pixelColor(80, 14), dark = marked.pixelColor(80, 2);
        EXPECT_GT(light.lightness(), 200) << f;
        EXPECT_LT(dark.lightness(), 60) << f;
        EXPECT_GT(dark.alpha(), 200) << f;
    }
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
