/*
 * Rasterises lines, blocks and pixel-font text into square dots, and builds the panel in which a
 * screen is shown. Text is decoded from UTF-8, placed by its width in characters, and then turned
 * glyph by glyph into blocks of dots. drawPanel derives an LCD from the panel's rectangle and
 * lends it to the screen callback; that LCD only borrows the canvas's painter, so it must not be
 * kept after the call. The layers depend on their order: background, screen, dot or mesh overlay,
 * sheen, glare.
 */
#include "gfx/Lcd.hpp"

#include "core/usage/Utf8.hpp"

#include <cstdlib>
#include <unordered_map>

namespace gfx {

// The error term decides for each step whether x, y or both advance. From (0,0) to (3,1) it starts
// at 2 and gives (0,0), (1,0), (2,1), (3,1). Equal end points plot one dot.
void LCD::line(int x0, int y0, int x1, int y1, const QColor& c) const {
    const int dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = dx - dy;
    for (;;) {
        plot(x0, y0, c);
        if (x0 == x1 && y0 == y1) return;
        // Taken once for both tests: the first branch changes err, and testing the new value would
        // spoil the diagonal steps.
        const int e2 = 2 * err;
        if (e2 >= -dy) {
            err -= dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

// Both ends are included, so 8 to 111 is 104 dots; x1 below x0 draws nothing.
void LCD::hrule(int x0, int x1, int y, const QColor& c) const {
    for (int x = x0; x <= x1; ++x) plot(x, y, c);
}

// Takes a size, not an end: the last column is x0 + width - 1. A zero or negative size draws
// nothing.
void LCD::dotBlock(int x0, int y0, int width, int height, const QColor& c) const {
    for (int y = y0; y < y0 + height; ++y)
        for (int x = x0; x < x0 + width; ++x) plot(x, y, c);
}

namespace PF {

// The result points into the static table, so it stays valid between calls and callers need not
// copy it.
const Glyph* g(char32_t c) {
    // Built once, thread-safe by the rules of function statics.
    static const std::unordered_map<char32_t, Glyph> table = {
        {U'0', {"01110", "10001", "10011", "10101", "11001", "10001", "01110"}},
        {U'1', {"00100", "01100", "00100", "00100", "00100", "00100", "01110"}},
        {U'2', {"01110", "10001", "00001", "00010", "00100", "01000", "11111"}},
        {U'3', {"11111", "00010", "00100", "00010", "00001", "10001", "01110"}},
        {U'4', {"00010", "00110", "01010", "10010", "11111", "00010", "00010"}},
        {U'5', {"11111", "10000", "11110", "00001", "00001", "10001", "01110"}},
        {U'6', {"00110", "01000", "10000", "11110", "10001", "10001", "01110"}},
        {U'7', {"11111", "00001", "00010", "00100", "01000", "01000", "01000"}},
        {U'8', {"01110", "10001", "10001", "01110", "10001", "10001", "01110"}},
        {U'9', {"01110", "10001", "10001", "01111", "00001", "00010", "01100"}},
        {U'A', {"01110", "10001", "10001", "11111", "10001", "10001", "10001"}},
        {U'B', {"11110", "10001", "10001", "11110", "10001", "10001", "11110"}},
        {U'C', {"01110", "10001", "10000", "10000", "10000", "10001", "01110"}},
        {U'D', {"11100", "10010", "10001", "10001", "10001", "10010", "11100"}},
        {U'E', {"11111", "10000", "10000", "11110", "10000", "10000", "11111"}},
        {U'F', {"11111", "10000", "10000", "11110", "10000", "10000", "10000"}},
        {U'G', {"01110", "10001", "10000", "10111", "10001", "10001", "01111"}},
        {U'H', {"10001", "10001", "10001", "11111", "10001", "10001", "10001"}},
        {U'I', {"01110", "00100", "00100", "00100", "00100", "00100", "01110"}},
        {U'J', {"00111", "00010", "00010", "00010", "00010", "10010", "01100"}},
        {U'K', {"10001", "10010", "10100", "11000", "10100", "10010", "10001"}},
        {U'L', {"10000", "10000", "10000", "10000", "10000", "10000", "11111"}},
        {U'M', {"10001", "11011", "10101", "10101", "10001", "10001", "10001"}},
        {U'N', {"10001", "10001", "11001", "10101", "10011", "10001", "10001"}},
        {U'O', {"01110", "10001", "10001", "10001", "10001", "10001", "01110"}},
        {U'P', {"11110", "10001", "10001", "11110", "10000", "10000", "10000"}},
        {U'Q', {"01110", "10001", "10001", "10001", "10101", "10010", "01101"}},
        {U'R', {"11110", "10001", "10001", "11110", "10100", "10010", "10001"}},
        {U'S', {"01111", "10000", "10000", "01110", "00001", "00001", "11110"}},
        {U'T', {"11111", "00100", "00100", "00100", "00100", "00100", "00100"}},
        {U'U', {"10001", "10001", "10001", "10001", "10001", "10001", "01110"}},
        {U'V', {"10001", "10001", "10001", "10001", "10001", "01010", "00100"}},
        {U'W', {"10001", "10001", "10001", "10101", "10101", "11011", "10001"}},
        {U'X', {"10001", "10001", "01010", "00100", "01010", "10001", "10001"}},
        {U'Y', {"10001", "10001", "01010", "00100", "00100", "00100", "00100"}},
        {U'Z', {"11111", "00001", "00010", "00100", "01000", "10000", "11111"}},
        {U'%', {"11000", "11001", "00010", "00100", "01000", "10011", "00011"}},
        {U'.', {"00000", "00000", "00000", "00000", "00000", "01100", "01100"}},
        {U',', {"00000", "00000", "00000", "00000", "01100", "01100", "01000"}},
        {U':', {"00000", "01100", "01100", "00000", "01100", "01100", "00000"}},
        {U'/', {"00001", "00010", "00100", "00100", "00100", "01000", "10000"}},
        {U'-', {"00000", "00000", "00000", "11111", "00000", "00000", "00000"}},
        {U'+', {"00000", "00100", "00100", "11111", "00100", "00100", "00000"}},
        {U'\u00B7', {"00000", "00000", "00100", "01110", "00100", "00000", "00000"}},
        {U'>', {"01000", "00100", "00010", "00001", "00010", "00100", "01000"}},
        {U' ', {"00000", "00000", "00000", "00000", "00000", "00000", "00000"}},
    };
    const auto it = table.find(c);
    return it == table.end() ? nullptr : &it->second;
}

} // namespace PF

namespace {

// Shifts only ASCII a to z, which lie 32 above their capitals; digits, signs and the middle dot
// must pass unchanged to match their keys in the table.
char32_t upper(char32_t c) {
    if (c >= U'a' && c <= U'z') return c - 32;
    // Latin-1 letters upper-case to letters the font has no glyph for; their cell stays blank.
    return c;
}

void drawText(const LCD& lcd, const std::u32string& text, int start, int y, const QColor& c,
              int s) {
    // The font has a glyph for the space, so this fallback is not null and the loop can
    // dereference g without a further test.
    const PF::Glyph* blank = PF::g(U' ');
    for (size_t k = 0; k < text.size(); ++k) {
        const PF::Glyph* g = PF::g(upper(text[k]));
        if (!g) g = blank;
        // A cell is five dots of glyph and one of gap, scaled: at s = 2 the fourth character (k =
        // 3) starts 36 dots after the first.
        const int gx = start + 6 * s * int(k);
        for (int r = 0; r < 7; ++r)
            for (int col = 0; col < 5; ++col)
                if ((*g)[r][col] == '1') lcd.dotBlock(gx + col * s, y + r * s, s, s, c);
    }
}

// The last character's gap is not counted: 7 characters at scale 1 are 41 dots wide. Zero
// characters give -s, which does no harm because empty text draws nothing.
int width(size_t n, int s) {
    return 6 * int(n) * s - s;
}

} // namespace

// Decodes before measuring, because a middle dot is two bytes but one cell. "BRIMLET" around 60 is
// 41 wide, starts at 40 and ends at 80.
void lcdTextC(const LCD& lcd, std::string_view text, int cx, int y, const QColor& c, int s) {
    const auto t = Utf8::decode(text);
    drawText(lcd, t, cx - width(t.size(), s) / 2, y, c, s);
}

// The right edge is exclusive: "EST" against 112 is 17 wide, starts at 95 and lights nothing
// beyond 111.
void lcdTextR(const LCD& lcd, std::string_view text, int right, int y, const QColor& c, int s) {
    const auto t = Utf8::decode(text);
    drawText(lcd, t, right - width(t.size(), s), y, c, s);
}

void lcdTextL(const LCD& lcd, std::string_view text, int x, int y, const QColor& c, int s) {
    drawText(lcd, Utf8::decode(text), x, y, c, s);
}

QColor opColor(uint32_t hex, double alpha) {
    return toQ(Color::hex(hex, alpha));
}

// The values must follow the order of the members on, dim, accent, bg; all four are QColor, so a
// swap would still compile.
ScreenColors ScreenColors::of(const Theme& t) {
    return {toQ(t.lcdOn), toQ(t.lcdBG.blended(t.a11y ? 0.72 : 0.5, t.lcdOn)), toQ(t.lcdAccent),
            toQ(t.lcdBG)};
}

// The pitch comes from the width alone, so the grid fills r only if r has the proportions 120 to
// 176: 300 wide gives a pitch of 2.5 and a grid 440 high.
void drawPanel(Canvas& cv, const QRectF& r, const Theme& theme,
               const std::function<void(const LCD&)>& screen, const std::function<void()>& sheen) {
    const QPainterPath shape = paths::roundedRect(r, 8);
    // Keeps the glow's shadow to the background fill; without the restore it would carry over to
    // what is drawn next.
    cv.save();
    if (!theme.reflective) cv.setShadow(0, 0, 20, theme.lcdGlow.withAlpha(0.7));
    cv.setFill(theme.lcdBG);
    cv.fill(shape);
    cv.restore();

    // Two levels: the inner one holds the pixel clip and the hard edges for the dots, the outer
    // one the smooth clip for sheen and glare.
    cv.save();
    cv.save();
    cv.clipPixels(shape); // the dots are drawn without anti-aliasing
    cv.setAntialias(false);
    LCD lcd;
    lcd.ctx = &cv.painter();
    lcd.originX = r.x();
    lcd.originY = r.y();
    lcd.pitch = r.width() / LCD::gridW;
    // Calling an empty std::function throws, hence the test. The overlay below is painted over
    // what the screen has drawn.
    if (screen) screen(lcd);

    if (!theme.a11y && !theme.opStyle) {
        if (theme.meshScreen) {
            cv.save();
            cv.setAntialias(true);
            const QColor c = toQ(theme.lcdOn.withAlpha(0.11));
            QPainter& p = cv.painter();
            // Each line is 0.75 wide and centred on the edge between two dots. That is finer than
            // a dot, so it bypasses plot and needs anti-aliasing. The end value is included to
            // close the grid's far side.
            for (int k = 0; k <= 120; k += 4)
                p.fillRect(QRectF(lcd.originX + lcd.pitch * k - 0.375, lcd.originY, 0.75,
                                  lcd.pitch * LCD::gridH),
                           c);
            for (int k = 0; k <= 176; k += 4)
                p.fillRect(QRectF(lcd.originX, lcd.originY + lcd.pitch * k - 0.375,
                                  lcd.pitch * LCD::gridW, 0.75),
                           c);
            cv.restore();
        } else {
            const QColor c = toQ(theme.lcdOn.withAlpha(0.09));
            for (int x = 0; x < 120; x += 5)
                for (int y = 0; y < 176; y += 5) lcd.plot(x, y, c);
            for (int y = 0; y < 176; y += 5)
                for (int x = 0; x < 120; x += 5) lcd.plot(x, y, c);
        }
    }
    // Drops the pixel clip before the smooth one is set; clips left in place would otherwise
    // combine.
    cv.restore();
    cv.clip(shape);
    cv.setAntialias(true);
    if (theme.reflective && sheen) sheen();
    if (!theme.a11y)
        cv.linearGradient({{0, Color::white(1, 0.22)}, {0.5, Color::white(1, 0)}}, r.topLeft(),
                          QPointF(r.x() + 0.5 * r.width(), r.y() + 0.6 * r.height()));
    cv.restore();
}

} // namespace gfx
