/*
 * Draws shapes, gradients, shadows and blurs into small in-memory images and checks single pixels
 * whose colours can be worked out by hand. A canvas is built over an image with a pixels-per-unit
 * scale, drawn on and destroyed at the end of its block, before the image is read. Sample points
 * sit on either side of the edge in question, with loose bounds where antialiasing, blur or
 * rounding decides the exact value.
 */
#include "gfx/Canvas.hpp"

#include <gtest/gtest.h>

namespace {

// A new QImage holds undefined pixels, so the fill is what makes later comparisons meaningful.
QImage blank(int w, int h, QColor c = Qt::black) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(c);
    return img;
}

TEST(Canvas, LinearGradientStopsAtItsEndsInsideTheClip) {
    QImage img = blank(100, 20);
    {
        gfx::Canvas cv(img, 1);
        cv.clipRect(QRectF(0, 0, 80, 20));
        cv.linearGradient({{0, {1, 0, 0, 1}}, {1, {0, 0, 1, 1}}}, QPointF(20, 0), QPointF(60, 0));
    }
    EXPECT_EQ(img.pixelColor(10, 10), QColor(Qt::black)); // before the start: nothing
    // Pixel 21 has its centre at 21.5, which is 1.5 / 40 = 0.0375 of the way along, so red is
    // about 245; pixel 58 mirrors it in blue.
    EXPECT_GT(img.pixelColor(21, 10).red(), 240);
    EXPECT_GT(img.pixelColor(58, 10).blue(), 240);
    EXPECT_EQ(img.pixelColor(70, 10), QColor(Qt::black)); // after the end: nothing
    EXPECT_EQ(img.pixelColor(90, 10), QColor(Qt::black)); // outside the clip

    QImage ext = blank(100, 20);
    {
        gfx::Canvas cv(ext, 1);
        cv.clipRect(QRectF(0, 0, 80, 20));
        // The flags work separately: false leaves x 10 unpainted before the start, true carries
        // the last colour past 60, up to the clip at 80.
        cv.linearGradient({{0, {1, 0, 0, 1}}, {1, {0, 0, 1, 1}}}, QPointF(20, 0), QPointF(60, 0),
                          false, true);
    }
    EXPECT_EQ(ext.pixelColor(10, 10), QColor(Qt::black));
    EXPECT_EQ(ext.pixelColor(75, 10), QColor(0, 0, 255)); // the last colour goes on
    EXPECT_EQ(ext.pixelColor(90, 10), QColor(Qt::black));
}

TEST(Canvas, ShadowIgnoresTheTransformAndEndsAtRestore) {
    // A shape drawn at scale 4 casts a shadow offset by 10 units of the untransformed context.
    QImage img = blank(200, 100);
    {
        gfx::Canvas cv(img, 1);
        cv.save();
        cv.scale(4, 4);
        // The offset is set under a scale of 4 yet counts unscaled, so the shadow covers x 30 to
        // 50. Were it scaled, it would cover 60 to 80 and x 45 would stay black.
        cv.setShadow(10, 0, 0, {1, 0, 0, 1});
        cv.setFill({0, 1, 0, 1});
        cv.fillRect(QRectF(5, 5, 5, 5)); // covers 20..40 on screen
        cv.restore();
        cv.setFill({0, 0, 1, 1});
        cv.fillRect(QRectF(100, 20, 20, 20)); // no shadow any more
    }
    EXPECT_EQ(img.pixelColor(30, 30), QColor(0, 255, 0));
    EXPECT_EQ(img.pixelColor(45, 30), QColor(255, 0, 0)); // 10 units right, not 40
    EXPECT_EQ(img.pixelColor(55, 30), QColor(Qt::black));
    EXPECT_EQ(img.pixelColor(125, 30), QColor(Qt::black)); // the blue square casts none
    EXPECT_EQ(img.pixelColor(110, 30), QColor(0, 0, 255));
}

TEST(Canvas, BlurredShadowSpreads) {
    QImage img = blank(120, 60);
    {
        gfx::Canvas cv(img, 2);
        cv.setShadow(0, 0, 10, {1, 1, 1, 1});
        cv.setFill({1, 1, 1, 1});
        // At 2 pixels per unit this covers pixels 40 to 80 across and 20 to 40 down, so the
        // samples are the middle and points 4 and 38 pixels left of the shape.
        cv.fillRect(QRectF(20, 10, 20, 10));
    }
    const int inside = img.pixelColor(60, 30).red(), near = img.pixelColor(36, 30).red(),
              far = img.pixelColor(2, 30).red();
    EXPECT_EQ(inside, 255);
    EXPECT_GT(near, 20);
    EXPECT_LT(near, 200);
    EXPECT_LT(far, near);
}

TEST(Canvas, PlusLighterClampsAndAlphaApplies) {
    QImage img = blank(10, 10, QColor(200, 100, 0));
    {
        gfx::Canvas cv(img, 1);
        cv.setBlend(gfx::Blend::PlusLighter);
        cv.setFill(Color::rgb255(100, 100, 100));
        cv.fillRect(QRectF(0, 0, 5, 10));
        // Without the return to Normal the right half would add too and keep red at 200. Half blue
        // over (200, 100, 0) gives red 100 and blue 127.5.
        cv.setBlend(gfx::Blend::Normal);
        cv.setAlpha(0.5);
        cv.setFill({0, 0, 1, 1});
        cv.fillRect(QRectF(5, 0, 5, 10));
    }
    EXPECT_EQ(img.pixelColor(2, 5), QColor(255, 200, 100)); // 300 clamps to 255
    const QColor half = img.pixelColor(7, 5);
    EXPECT_NEAR(half.red(), 100, 1);
    EXPECT_NEAR(half.blue(), 128, 1);
}

TEST(Canvas, AntialiasOffGivesHardEdges) {
    QImage soft = blank(20, 20), hard = blank(20, 20);
    for (auto [img, aa] : {std::pair{&soft, true}, std::pair{&hard, false}}) {
        gfx::Canvas cv(*img, 1);
        cv.setAntialias(aa);
        cv.setFill({1, 1, 1, 1});
        cv.fillRect(QRectF(2.3, 2.3, 10.4, 10.4));
    }
    const int partial = soft.pixelColor(2, 5).red();
    EXPECT_GT(partial, 0);
    EXPECT_LT(partial, 255);
    for (int x = 0; x < 20; ++x) {
        const int v = hard.pixelColor(x, 5).red();
        EXPECT_TRUE(v == 0 || v == 255) << x;
        // The centres of columns 2 and 12, at 2.5 and 12.5, are inside; column 13, at 13.5, is
        // out. That leaves 11 white columns.
        EXPECT_EQ(v == 255, x >= 2 && x <= 12) << x; // pixel centres inside 2.3 .. 12.7
    }
}

TEST(Canvas, EvenOddRingAndNonZeroDisc) {
    QPainterPath twoCircles = gfx::paths::ellipse(QRectF(10, 10, 80, 80));
    twoCircles.addPath(gfx::paths::ellipse(QRectF(30, 30, 40, 40)));
    QImage ring = blank(100, 100), disc = blank(100, 100);
    for (auto [img, rule] :
         {std::pair{&ring, gfx::FillRule::EvenOdd}, std::pair{&disc, gfx::FillRule::NonZero}}) {
        gfx::Canvas cv(*img, 1);
        cv.setFill({1, 1, 1, 1});
        // The centre lies inside both circles: an even count leaves a hole under the first rule,
        // while windings that add up to a non-zero number fill it under the second.
        cv.fill(twoCircles, rule);
    }
    EXPECT_EQ(ring.pixelColor(50, 50), QColor(Qt::black));
    EXPECT_EQ(ring.pixelColor(20, 50), QColor(Qt::white));
    EXPECT_EQ(disc.pixelColor(50, 50), QColor(Qt::white));
    // A stroke outline filled is the stroke.
    QImage line = blank(50, 20);
    {
        gfx::Canvas cv(line, 1);
        cv.setFill({1, 1, 1, 1});
        cv.fill(gfx::paths::strokeOutline(gfx::paths::line(5, 10, 45, 10), 4));
    }
    EXPECT_EQ(line.pixelColor(20, 10), QColor(Qt::white));
    EXPECT_EQ(line.pixelColor(20, 14), QColor(Qt::black));
    EXPECT_EQ(line.pixelColor(2, 10), QColor(Qt::black)); // butt caps
}

TEST(Canvas, RadialGradientStopsAtTheOuterCircle) {
    QImage img = blank(100, 100);
    {
        gfx::Canvas cv(img, 1);
        // Both colours have full blue, so blue stays high at y 78, which is 28.5 from the centre;
        // y 90 is past the radius of 30.
        cv.radialGradient({{0, {1, 1, 1, 1}}, {1, {0, 0, 1, 1}}}, QPointF(50, 50), 0,
                          QPointF(50, 50), 30);
    }
    EXPECT_GT(img.pixelColor(50, 50).red(), 240);
    EXPECT_GT(img.pixelColor(50, 78).blue(), 200);
    EXPECT_EQ(img.pixelColor(50, 90), QColor(Qt::black));
}

TEST(Canvas, BlurKeepsTheExtentAndRepeatsTheEdge) {
    QImage img = blank(40, 10, Qt::white);
    for (int y = 0; y < 10; ++y)
        for (int x = 20; x < 40; ++x) img.setPixelColor(x, y, Qt::black);
    const QImage b = gfx::gaussianBlur(img, 3);
    EXPECT_EQ(b.size(), img.size());
    EXPECT_EQ(b.pixelColor(0, 0), QColor(Qt::white)); // the edge repeats: no dark rim
    EXPECT_EQ(b.pixelColor(0, 9), QColor(Qt::white));
    EXPECT_EQ(b.pixelColor(39, 5), QColor(Qt::black));
    // Columns 19 and 20 mirror each other about the edge at x 20, so what one loses the other
    // gains.
    EXPECT_NEAR(b.pixelColor(19, 5).red() + b.pixelColor(20, 5).red(), 255, 40);
    EXPECT_GT(b.pixelColor(17, 5).red(), b.pixelColor(19, 5).red());
}

TEST(Canvas, PngRoundTrip) {
    QImage img = blank(7, 5, QColor(10, 20, 30));
    img.setPixelColor(3, 2, QColor(250, 128, 1));
    const std::string path = "/tmp/dramwell-canvas-test.png";
    // encodePNG returns nothing on success and the error text on failure.
    ASSERT_EQ(gfx::encodePNG(img, path), std::nullopt);
    EXPECT_EQ(gfx::encodePNG(img, "/nonexistent/dir/x.png").value_or(""),
              "No such file or directory");
    const auto back = gfx::decodePNG(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->size(), img.size());
    EXPECT_EQ(back->pixelColor(3, 2), QColor(250, 128, 1));
    EXPECT_FALSE(gfx::decodePNG("/nonexistent.png"));
    std::remove(path.c_str());
}

} // namespace
