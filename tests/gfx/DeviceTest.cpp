/*
 * Renders the whole device for chosen themes and checks its geometry, sampled colours and circuit
 * board. Most tests build a look, draw it onto a transparent image and compare pixels at known
 * design coordinates, 360 x 660 for the full device; others read the rectangles that the drawing
 * or fitting functions return. The board picture and the store of blurred boards are shared by the
 * whole process, so tests that depend on them reset them with setPCBArt(std::nullopt) first.
 */
#include "gfx/Device.hpp"

#include <gtest/gtest.h>

namespace {

// The image starts transparent, so an alpha of 0 afterwards proves that the device left that pixel
// unpainted.
QImage renderDevice(const gfx::DeviceLook& look, double ppu = 1) {
    const double W = look.compact ? gfx::kCompactW : gfx::kFullW;
    const double H = look.compact ? gfx::kCompactH : gfx::kFullH;
    QImage img(int(W * ppu), int(H * ppu), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    gfx::Canvas cv(img, ppu);
    gfx::drawDevice(cv, look);
    return img;
}

gfx::DeviceLook lookOf(const Theme& t, bool compact = false) {
    gfx::DeviceLook l;
    l.theme = t;
    l.compact = compact;
    return l;
}

// Alpha is not compared, so transparency needs a check of its own.
bool sameRgb(QColor a, QColor b, int tol = 2) {
    return std::abs(a.red() - b.red()) <= tol && std::abs(a.green() - b.green()) <= tol &&
           std::abs(a.blue() - b.blue()) <= tol;
}

TEST(Device, FittingIntoTheView) {
    const struct {
        double w, h;
        bool compact;
        double s, ox, oy;
    } cases[] = {{360, 660, false, 1, 0, 0},
                 {720, 660, false, 1, 180, 0},
                 {180, 330, false, 0.5, 0, 0},
                 {640, 1000, false, 1000.0 / 660, (640 - 360 * 1000.0 / 660) / 2, 0},
                 {280, 400, true, 1, 0, 0},
                 {560, 800, true, 2, 0, 0}};
    // The scale is the smaller of the two ratios and the spare width is halved. For 640 x 1000 the
    // ratios are 1.78 and 1.52, so the height decides: the device is 545.5 wide and starts at x
    // 47.3.
    for (const auto& c : cases) {
        const gfx::Fit f = gfx::fitDesign(c.w, c.h, c.compact);
        EXPECT_DOUBLE_EQ(f.s, c.s);
        EXPECT_DOUBLE_EQ(f.ox, c.ox);
        EXPECT_DOUBLE_EQ(f.oy, c.oy);
    }
}

TEST(Device, LayoutOfKeysScreenAndEmblem) {
    // The image is never filled, because only the returned rectangles are read.
    QImage img(360, 660, QImage::Format_ARGB32_Premultiplied);
    gfx::Canvas cv(img, 1);
    const auto full = gfx::drawDevice(cv, lookOf(Theme::pager()));
    EXPECT_EQ(full.lcdRect, QRectF(30, 66, 300, 440));
    ASSERT_EQ(full.buttonRects.size(), 3u);
    // Three keys and two gaps of 12 share 328 units: each key is 101.33 wide, and the last ends at
    // 344, as far from the right edge as the first is from the left.
    const double kw = (328.0 - 24) / 3;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(full.buttonRects[size_t(i)], QRectF(16 + (kw + 12) * i, 536, kw, 60));
    EXPECT_EQ(full.emblemRect, QRectF(106, 606, 148, 44));
    gfx::DeviceLook compact = lookOf(Theme::pager(), true);
    compact.screen = Screen::settings; // the compact device shows the gauge anyway
    const auto small = gfx::drawDevice(cv, compact);
    EXPECT_EQ(small.lcdRect, QRectF(20, 24, 240, 352));
    EXPECT_TRUE(small.buttonRects.empty());
}

TEST(Device, BezelCornersAndScrews) {
    const Theme& t = Theme::pager();
    const QImage img = renderDevice(lookOf(t));
    EXPECT_TRUE(sameRgb(img.pixelColor(22, 300), gfx::toQ(t.bezel))); // inside the bezel
    EXPECT_TRUE(sameRgb(img.pixelColor(0, 0), gfx::toQ(t.metalLo)));  // the corner is filled
    // A screw at each corner: its head differs from the body beside it.
    for (auto [x, y] : {std::pair{26, 26}, {334, 26}, {26, 634}, {334, 634}}) {
        // The first point is 4 units left of the screw's centre, on the head; the second is 12
        // left, on the body at the same height, so shading down the body does not count.
        EXPECT_FALSE(sameRgb(img.pixelColor(x - 4, y + 3), img.pixelColor(x - 12, y + 3), 6))
            << x << "," << y;
    }
    gfx::DeviceLook glass = lookOf(t);
    glass.externalGlassBody = true;
    EXPECT_EQ(renderDevice(glass).pixelColor(0, 0).alpha(), 0); // transparent for the glass
    // Compact with glass: a smaller bezel, from x 12.
    glass.compact = true;
    const QImage small = renderDevice(glass);
    EXPECT_EQ(small.pixelColor(8, 200).alpha(), 0);
    EXPECT_TRUE(sameRgb(small.pixelColor(14, 200), gfx::toQ(t.bezel), 30));
}

TEST(Device, BrushedLinesOnlyWithoutReflection) {
    auto contrast = [](const Theme& t) {
        const QImage img = renderDevice(lookOf(t), 2);
        int most = 0;
        // At 2 pixels per unit these rows are design units 500 to 520. A brushed line is two
        // pixels high, so some neighbouring rows straddle its edge, while a plain gradient changes
        // by at most one step.
        for (int y = 1000; y < 1040; ++y)
            most = std::max(most,
                            std::abs(img.pixelColor(8, y).red() - img.pixelColor(8, y + 1).red()));
        return most;
    };
    EXPECT_GE(contrast(Theme::clarity()), 5); // lines every other design unit
    EXPECT_LE(contrast(Theme::noir()), 1);
    EXPECT_LE(contrast(Theme::pager()), 1);
}

TEST(Device, BoardShowsThroughOnlyTranslucentBodies) {
    for (const Theme& t : Theme::all()) {
        gfx::setPCBArt(std::nullopt);
        const QImage board = renderDevice(lookOf(t));
        QImage red(10, 10, QImage::Format_ARGB32_Premultiplied);
        red.fill(Qt::red);
        // Only the board differs between the two renderings, so the body pixel at (8, 330) may
        // change exactly when the theme is translucent.
        gfx::setPCBArt(red);
        const QImage picture = renderDevice(lookOf(t));
        gfx::setPCBArt(std::nullopt);
        EXPECT_EQ(board.pixelColor(8, 330) != picture.pixelColor(8, 330), t.translucent) << t.id;
    }
}

TEST(Device, KeyStylesFlashAndEmblems) {
    const QImage op1 = renderDevice(lookOf(Theme::op1()));
    const QImage pager = renderDevice(lookOf(Theme::pager()));
    EXPECT_GT(op1.pixelColor(30, 588).lightness(), 200); // light keys on the light body
    EXPECT_LT(pager.pixelColor(30, 588).lightness(), 40);
    gfx::DeviceLook pressed = lookOf(Theme::pager());
    // Only the middle key is lit. x 150 lies on it, as it starts at 129.33; x 30 lies on the first
    // key, which must not change at all.
    pressed.btnFlash = {0, 1, 0};
    const QImage lit = renderDevice(pressed);
    EXPECT_GT(lit.pixelColor(150, 588).lightness(), pager.pixelColor(150, 588).lightness() + 10);
    EXPECT_EQ(lit.pixelColor(30, 588), pager.pixelColor(30, 588));
    // The power ring takes the theme's glow; X-Ray and Aqua differ there.
    const QImage xray = renderDevice(lookOf(Theme::xray())),
                 aqua = renderDevice(lookOf(Theme::aqua()));
    EXPECT_FALSE(sameRgb(xray.pixelColor(192, 628), aqua.pixelColor(192, 628), 10));
}

TEST(CircuitBoard, FirstTracesAndTheGenerator) {
    // The first trace is copper: (110.113, 99.299) down to y 171.386, then right to 136.077.
    QImage img(360, 660, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::black);
    {
        gfx::Canvas cv(img, 1);
        gfx::drawPCB(cv, QRectF(0, 0, 360, 660));
    }
    const QColor first = img.pixelColor(110, 135), second = img.pixelColor(340, 137);
    EXPECT_GT(first.red(), 120); // copper over the board, on the way down
    EXPECT_GT(img.pixelColor(124, 171).red(), 120) << "and on the way right";
    EXPECT_GT(second.green(), 80);
    EXPECT_LT(second.red(), 60);
    // The second drawing must match in every pixel, so nothing left over from the first may shift
    // a trace.
    QImage again(360, 660, QImage::Format_ARGB32_Premultiplied);
    again.fill(Qt::black);
    {
        gfx::Canvas cv(again, 1);
        gfx::drawPCB(cv, QRectF(0, 0, 360, 660));
    }
    EXPECT_EQ(img, again); // rebuilt identically
}

TEST(CircuitBoard, BlurredBoardCache) {
    QImage img(400, 700, QImage::Format_ARGB32_Premultiplied);
    gfx::Canvas cv(img, 1);
    gfx::setPCBArt(std::nullopt); // empties the store
    gfx::drawBlurredPCB(cv, QRectF(0, 0, 360, 660), 3.6);
    gfx::drawBlurredPCB(cv, QRectF(0, 0, 360, 660), 2.4);
    gfx::drawBlurredPCB(cv, QRectF(0, 0, 360, 660), 3.6); // from the store
    // Keys hold twice the rectangle's size, although this canvas has one pixel per unit, and then
    // the blur. The repeated 3.6 adds no entry, and the order is that of first use.
    EXPECT_EQ(gfx::blurredPCBCacheKeys(),
              (std::vector<std::string>{"720x1320@3.6", "720x1320@2.4"}));
    gfx::drawBlurredPCB(cv, QRectF(0, 0, 0.2, 10), 3.6); // too small: drawn sharp, not kept
    EXPECT_EQ(gfx::blurredPCBCacheKeys().size(), 2u);
    // Widths 10, 11 and 12 bring the store from two entries to its limit of five. Width 13 then
    // finds it full, so it is emptied and only the new board stays: 13 x 10 doubled is 26 x 20.
    for (int w = 10; w < 14; ++w) gfx::drawBlurredPCB(cv, QRectF(0, 0, w, 10), 1);
    EXPECT_EQ(gfx::blurredPCBCacheKeys().size(), 1u); // the sixth emptied the store
    EXPECT_EQ(gfx::blurredPCBCacheKeys()[0], "26x20@1.0");
}

TEST(SoftKeys, PerScreen) {
    const auto settings = gfx::softKeys(Screen::settings);
    EXPECT_STREQ(settings[0].glyph, "back");
    EXPECT_STREQ(settings[1].glyph, "down");
    EXPECT_STREQ(settings[2].glyph, "change");
    EXPECT_STREQ(settings[1].label, "NEXT");
    EXPECT_STREQ(gfx::softKeys(Screen::gauge)[0].glyph, "chart");
    EXPECT_STREQ(gfx::softKeys(Screen::stats)[1].glyph, "page");
    // Both images start with undefined pixels, so each is filled before they can be compared.
    QImage a(40, 40, QImage::Format_ARGB32_Premultiplied), b = a;
    a.fill(Qt::black);
    b.fill(Qt::black);
    {
        gfx::Canvas cv(a, 1);
        gfx::drawGlyph(cv, "nonsense", {20, 20}, 22, {1, 1, 1, 1});
    }
    EXPECT_EQ(a, b); // an unknown glyph draws nothing
}

} // namespace

namespace {

TEST(Device, GlassFrameAndInlay) {
    const auto full = gfx::externalGlassFrame(360, 660, false);
    EXPECT_EQ(full.frame, QRectF(0, 0, 360, 660));
    EXPECT_EQ(full.corner, 24);
    // In design units the compact glass is inset by 6 with a corner of 30; the scale of 2 makes
    // these 12 and 60.
    const auto mini = gfx::externalGlassFrame(560, 800, true); // scale 2
    EXPECT_EQ(mini.frame, QRectF(12, 12, 536, 776));
    EXPECT_EQ(mini.corner, 60);
    const auto wide = gfx::externalGlassFrame(720, 660, false);
    EXPECT_EQ(wide.frame, QRectF(180, 0, 360, 660));

    // Without the picture: only the glow's tint, inside the rounded corners.
    gfx::setPCBArt(std::nullopt);
    QImage img(100, 100, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        gfx::Canvas cv(img, 1);
        gfx::drawGlassInlay(cv, QRectF(0, 0, 100, 100), 28, Theme::aqua());
    }
    EXPECT_EQ(img.pixelColor(1, 1).alpha(), 0); // outside the corner
    const QColor mid = img.pixelColor(50, 50);
    EXPECT_NEAR(mid.alphaF(), 0.12, 0.01);
    // pixelColor divides the alpha out again. At alpha 0.12 a channel has only about 31 steps, so
    // rounding alone can shift the colour by 0.016.
    EXPECT_NEAR(mid.blueF(), Theme::aqua().lcdGlow.b, 0.03);
}

} // namespace
