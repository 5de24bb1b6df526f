/*
 * Checks the dot-matrix screen dot by dot: its plotting primitives, text placement, pixel font and
 * finished panel. The primitive and text tests draw through DotMap and compare a window of the
 * grid with rows of '#' and '.', so an expected picture can be read straight from the source. The
 * panel test goes through a canvas instead, because lattice, glare and glow lie outside what the
 * LCD callback draws.
 */
#include "gfx/Lcd.hpp"

#include "DotMap.hpp"

#include <gtest/gtest.h>

using testsupport::DotMap;

namespace {

// The two colours are far apart, so a tolerance of one step cannot confuse them. They must stay
// above kPalette, which copies them during initialisation.
const QColor kBg(20, 20, 20), kOn(250, 250, 250);
const std::vector<std::pair<char, QColor>> kPalette = {{'.', kBg}, {'#', kOn}};

// Only the given window is returned; dots lit elsewhere go unnoticed.
std::vector<std::string> draw(int x0, int y0, int w, int h,
                              const std::function<void(const gfx::LCD&)>& f) {
    return DotMap(kBg, f).rows(x0, y0, w, h, kPalette);
}

TEST(LcdPrimitives, PlotStaysOnTheGrid) {
    const DotMap m(kBg, [](const gfx::LCD& l) {
        for (auto [x, y] : {std::pair{120, 0}, {0, 176}, {-1, 5}, {5, -1}}) l.plot(x, y, kOn);
        l.plot(119, 175, kOn);
    });
    int lit = 0;
    // Counting over the whole grid also catches a stray plot that wraps round to another row.
    for (int y = 0; y < 176; ++y)
        for (int x = 0; x < 120; ++x) lit += DotMap::near(m.at(x, y).rgba(), kOn.rgba());
    EXPECT_EQ(lit, 1);
    EXPECT_TRUE(DotMap::near(m.at(119, 175).rgba(), kOn.rgba()));
}

TEST(LcdPrimitives, LinesFollowTheirDirection) {
    EXPECT_EQ(draw(0, 0, 5, 3, [](const gfx::LCD& l) { l.line(0, 0, 4, 2, kOn); }),
              (std::vector<std::string>{"#....", ".##..", "...##"}));
    // The same ends reversed light other dots, because a tie steps early in the direction of
    // travel. At x 1 the true height is 0.5: going right it becomes row 1, going left it becomes
    // row 0.
    EXPECT_EQ(draw(0, 0, 5, 3, [](const gfx::LCD& l) { l.line(4, 2, 0, 0, kOn); }),
              (std::vector<std::string>{"##...", "..##.", "....#"}));
    EXPECT_EQ(draw(49, 61, 3, 3, [](const gfx::LCD& l) { l.line(50, 62, 50, 62, kOn); }),
              (std::vector<std::string>{"...", ".#.", "..."}));
    EXPECT_EQ(draw(0, 0, 4, 4, [](const gfx::LCD& l) { l.line(3, 0, 0, 3, kOn); }),
              (std::vector<std::string>{"...#", "..#.", ".#..", "#..."}));
    EXPECT_EQ(draw(0, 0, 6, 4,
                   [](const gfx::LCD& l) {
                       // The rule includes both ends, x 1 to 4; the block takes a corner, then a
                       // width and a height.
                       l.hrule(1, 4, 0, kOn);
                       l.dotBlock(2, 2, 3, 2, kOn);
                   }),
              (std::vector<std::string>{".####.", "......", "..###.", "..###."}));
}

TEST(LcdText, PlacementScaleAndCase) {
    // "A" centred on 60: columns 58 to 62.
    EXPECT_EQ(draw(57, 0, 7, 7, [](const gfx::LCD& l) { gfx::lcdTextC(l, "A", 60, 0, kOn); }),
              (std::vector<std::string>{"..###..", ".#...#.", ".#...#.", ".#####.", ".#...#.",
                                        ".#...#.", ".#...#."}));
    // "AB" centred on 60: columns 55 to 65.
    const auto ab =
        draw(54, 3, 13, 1, [](const gfx::LCD& l) { gfx::lcdTextC(l, "AB", 60, 0, kOn); });
    // Text of n characters is 6n - 1 columns wide, with no gap after the last. Two take 11, and 60
    // less half of that, rounded down, is 55.
    EXPECT_EQ(ab[0], ".#####.####..");
    // "5" at scale 2 centred on 28: columns 23 to 32, rows 10 to 23.
    const auto five =
        draw(22, 10, 12, 14, [](const gfx::LCD& l) { gfx::lcdTextC(l, "5", 28, 10, kOn, 2); });
    const char* glyph5[7] = {"11111", "10000", "11110", "00001", "00001", "10001", "01110"};
    // At scale 2 each font dot becomes a 2 x 2 block, so halving the row and column finds its
    // source.
    for (int r = 0; r < 14; ++r) {
        std::string want = ".";
        for (int c = 0; c < 10; ++c) want += glyph5[r / 2][c / 2] == '1' ? '#' : '.';
        want += ".";
        EXPECT_EQ(five[r], want) << "row " << r;
    }
    // Right-aligned "123" to 112: columns 95 to 111.
    const auto right =
        draw(94, 0, 19, 7, [](const gfx::LCD& l) { gfx::lcdTextR(l, "123", 112, 0, kOn); });
    EXPECT_EQ(right[0], "...#....###..#####.");
    EXPECT_EQ(right[6], "..###..#####..###..");
    // Lower case draws as capitals; a character without a glyph leaves a blank cell.
    EXPECT_EQ(draw(0, 0, 40, 7, [](const gfx::LCD& l) { gfx::lcdTextL(l, "pro", 0, 0, kOn); }),
              draw(0, 0, 40, 7, [](const gfx::LCD& l) { gfx::lcdTextL(l, "PRO", 0, 0, kOn); }));
    EXPECT_EQ(draw(0, 0, 40, 7, [](const gfx::LCD& l) { gfx::lcdTextL(l, "A?B", 0, 0, kOn); }),
              draw(0, 0, 40, 7, [](const gfx::LCD& l) { gfx::lcdTextL(l, "A B", 0, 0, kOn); }));
    EXPECT_EQ(draw(0, 0, 40, 7, [](const gfx::LCD& l) { gfx::lcdTextL(l, "\u00e9", 0, 0, kOn); }),
              draw(0, 0, 40, 7, [](const gfx::LCD&) {}));
    // Text past the right edge is cut, not wrapped.
    const auto cut =
        draw(114, 0, 6, 8, [](const gfx::LCD& l) { gfx::lcdTextL(l, "HH", 114, 0, kOn); });
    // The first H fills columns 114 to 118 and 119 is the gap, so the second would start at 120,
    // off the grid. Wrapped dots of its bottom row would show at the start of row 7, which is
    // checked next.
    EXPECT_EQ(cut[3], "#####.");
    EXPECT_EQ(draw(0, 7, 10, 1, [](const gfx::LCD& l) { gfx::lcdTextL(l, "HH", 114, 0, kOn); })[0],
              "..........");
}

TEST(LcdFont, GlyphsAsDrawn) {
    const struct {
        char32_t c;
        gfx::PF::Glyph rows;
    } cases[] = {
        {U'0', {"01110", "10001", "10011", "10101", "11001", "10001", "01110"}},
        {U'Q', {"01110", "10001", "10001", "10001", "10101", "10010", "01101"}},
        {U'%', {"11000", "11001", "00010", "00100", "01000", "10011", "00011"}},
        {U'\u00b7', {"00000", "00000", "00100", "01110", "00100", "00000", "00000"}},
        {U'>', {"01000", "00100", "00010", "00001", "00010", "00100", "01000"}},
    };
    for (const auto& c : cases) {
        const auto* g = gfx::PF::g(c.c);
        ASSERT_NE(g, nullptr);
        for (int r = 0; r < 7; ++r) EXPECT_STREQ((*g)[r], c.rows[r]) << int(c.c) << " row " << r;
    }
    // The font itself has no lower case: the text functions turn letters into capitals before the
    // lookup.
    EXPECT_EQ(gfx::PF::g(U'a'), nullptr);
    EXPECT_EQ(gfx::PF::g(U'?'), nullptr);
    int glyphs = 0;
    for (char32_t c = 0; c < 0x200; ++c) glyphs += gfx::PF::g(c) != nullptr;
    EXPECT_EQ(glyphs, 46);
}

TEST(LcdPanel, LatticeGlowAndGlare) {
    const Theme& pager = Theme::pager(); // lattice overlay, reflective: no glow
    QImage img(360 * 2, 600 * 2, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::black);
    {
        gfx::Canvas cv(img, 2);
        gfx::drawPanel(cv, QRectF(30, 66, 300, 440), pager, [](const gfx::LCD&) {});
    }
    // Turns a dot into the pixel at its centre: 120 x 176 dots of 2.5 units fill the 300 x 440
    // panel, at two pixels per unit.
    auto dot = [&](int x, int y) {
        return img.pixelColor(int((30 + 2.5 * x + 1.25) * 2), int((66 + 2.5 * y + 1.25) * 2));
    };
    // Twice lcdOn at 9% over lcdBG, glare aside: check far from the glare (bottom right).
    const Color bg = pager.lcdBG, on = pager.lcdOn;
    const Color once = bg.blended(0.09, on);
    // Two layers give 0.09 + 0.91 x 0.09, about 17 percent of the way to lcdOn, not 18.
    const Color twice = once.blended(0.09, on);
    const QColor lattice = dot(115, 175), plain = dot(116, 175);
    EXPECT_NEAR(lattice.redF(), twice.r, 1.5 / 255);
    EXPECT_NEAR(lattice.greenF(), twice.g, 1.5 / 255);
    EXPECT_NEAR(plain.redF(), bg.r, 1.0 / 255);
    // The glare brightens the top-left corner, not the bottom right.
    EXPECT_GT(dot(1, 1).redF(), bg.r + 0.05);
    // Outside the rounded corner nothing is painted: reflective themes cast no glow.
    EXPECT_EQ(img.pixelColor(2 * 20, 2 * 60), QColor(Qt::black));

    // A non-reflective theme glows around the screen.
    QImage glow(360 * 2, 600 * 2, QImage::Format_ARGB32_Premultiplied);
    glow.fill(Qt::black);
    {
        gfx::Canvas cv(glow, 2);
        gfx::drawPanel(cv, QRectF(30, 66, 300, 440), Theme::op1(), [](const gfx::LCD&) {});
    }
    // This point is 5 units left of the screen and must catch the glow; the next is 30 units away,
    // where it has faded out.
    EXPECT_GT(glow.pixelColor(2 * 25, 2 * 280).blueF(), 0.05);
    EXPECT_EQ(glow.pixelColor(0, 2 * 280), QColor(Qt::black));
}

} // namespace
