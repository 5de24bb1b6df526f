#pragma once

#include "core/gauge/Theme.hpp"
#include "gfx/Canvas.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

namespace gfx {

// The 120 x 176 dot-matrix screen on a painter whose y axis grows downward. Every primitive
// paints through plot, so all drawing is clipped to the grid dot by dot.
struct LCD {
    QPainter* ctx = nullptr;
    double originX = 0, originY = 0, pitch = 2.5;
    int cols = 120, rows = 176;

    static constexpr int gridW = 120, gridH = 176;

    // Dot (x, y) is the square at origin + pitch * (x, y) with side pitch + 0.6.
    void plot(int x, int y, const QColor& c) const {
        if (x < 0 || y < 0 || x >= cols || y >= rows) return;
        ctx->fillRect(QRectF(originX + pitch * x, originY + pitch * y, pitch + 0.6, pitch + 0.6),
                      c);
    }
    // Bresenham from the first point to the second, both ends included.
    void line(int x0, int y0, int x1, int y1, const QColor& c) const;
    void hrule(int x0, int x1, int y, const QColor& c) const;
    void dotBlock(int x0, int y0, int width, int height, const QColor& c) const;
};

// The 5 x 7 pixel font: seven rows of five, "1" lit.
namespace PF {
using Glyph = std::array<const char*, 7>;
// The glyph of a character, or null when the font has none.
const Glyph* g(char32_t c);
} // namespace PF

// Text in the pixel font at scale s (whole dots); y is the top row. Text is upper-cased first;
// characters without a glyph leave a blank cell.
void lcdTextC(const LCD& lcd, std::string_view text, int cx, int y, const QColor& c, int s = 1);
void lcdTextR(const LCD& lcd, std::string_view text, int right, int y, const QColor& c, int s = 1);
void lcdTextL(const LCD& lcd, std::string_view text, int x, int y, const QColor& c, int s = 1);

QColor opColor(uint32_t hex, double alpha);

// The four colours every screen derives from the theme.
struct ScreenColors {
    QColor on, dim, accent, bg;
    static ScreenColors of(const Theme& t);
};

// The screen with its surroundings: the glowing background, the clip, the screen drawer with
// anti-aliasing off, the overlay, the sheen (reflective themes) and the glare.
void drawPanel(Canvas& canvas, const QRectF& lcdRect, const Theme& theme,
               const std::function<void(const LCD&)>& screen,
               const std::function<void()>& sheen = {});

} // namespace gfx
