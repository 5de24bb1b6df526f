/*
 * Paints a circuit board from fixed random seeds and keeps blurred copies of it. drawPCB() lays
 * the layers over each other, and the same rectangle size gives the same board each time.
 * drawBlurredPCB() renders the board, or the picture given to setPCBArt(), into a bitmap, blurs it
 * and caches it by size and blur. The cache and the picture share one mutex, which is not
 * recursive, so nothing called while it is held may lock it again.
 */
#include "gfx/Device.hpp"
#include "gfx/DevicePaint.hpp"

#include "core/gauge/Format.hpp"

#include <cmath>
#include <mutex>

namespace gfx {

using namespace paint;

// ---- the board ----------------------------------------------------------------------------

double PCBRandom::next() {
    // A linear congruential step that relies on unsigned wrap-around. The low bits of such a
    // generator repeat quickly, so 24 bits from position 33 up are used; dividing by 2^24 - 1
    // makes both 0 and 1 possible results.
    state = state * 2862933555777941757ull + 3037000493ull;
    return double((state >> 33) & 0xFFFFFF) / 16777215.0;
}

namespace {

// Each layer of the board has a generator of its own, so the layers stay where they are.
void drawTraces(Canvas& cv, const QRectF& r) {
    const double x0 = r.left(), y0 = r.top(), w = r.width(), h = r.height();
    PCBRandom g{0xB16B00B5DEADBEEFull};
    for (int i = 0; i < 46; ++i) {
        // Every trace takes eight numbers in this order. Adding, dropping or reordering a call to
        // next() would move every trace after it.
        const bool copper = g.next() < 0.45;
        const double x = x0 + 8 + (w - 16) * g.next();
        const double y = y0 + 8 + (h - 16) * g.next();
        const double s1 = g.next() < 0.5 ? -1 : 1;
        const double s2 = g.next() < 0.5 ? -1 : 1;
        // The first leg is 20 to 90 units long and the second 10 to 70, in either direction. Only
        // the starting point is kept inside the margin, so a trace may run past the rectangle.
        const double a = s1 * (20 + 70 * g.next());
        const double b = s2 * (10 + 60 * g.next());
        const bool horizontalFirst = g.next() < 0.5;
        const QPainterPath p = horizontalFirst ? polyline({{x, y}, {x + a, y}, {x + a, y + b}})
                                               : polyline({{x, y}, {x, y + a}, {x + b, y + a}});
        cv.setStroke(copper ? rgb(0.7, 0.54, 0.24, 0.8) : rgb(0.16, 0.42, 0.22, 0.85));
        cv.setLineWidth(copper ? 1.6 : 1.2);
        cv.stroke(p);
    }
}

void drawPads(Canvas& cv, const QRectF& r) {
    const double x0 = r.left(), y0 = r.top(), w = r.width(), h = r.height();
    PCBRandom g{0x10A9007AA2F1003Full};
    for (int i = 0; i < 72; ++i) {
        const double x = x0 + 6 + (w - 12) * g.next();
        const double y = y0 + 6 + (h - 12) * g.next();
        fillWith(cv, circle({x, y}, 2), rgb(0.72, 0.55, 0.24));
        fillWith(cv, circle({x, y}, 0.8), rgb(0.05, 0.12, 0.06));
    }
}

void drawChips(Canvas& cv, const QRectF& r) {
    const double x0 = r.left(), y0 = r.top(), w = r.width(), h = r.height();
    PCBRandom g{0xB73EC121D3D6E4EFull};
    for (int i = 0; i < 6; ++i) {
        const double cw = 28 + 30 * g.next();
        const double ch = 22 + 22 * g.next();
        // The chip's own width is taken off the range so that its right edge keeps the margin too:
        // with w = 300 and cw = 40, cx lies 16 to 244 from the left and the chip ends at 284 at
        // most.
        const double cx = x0 + 16 + (w - 32 - cw) * g.next();
        const double cy = y0 + 34 + (h - 68 - ch) * g.next();
        cv.setFill(rgb(0.6, 0.62, 0.66));
        // Pins go down before the body so that its outline covers the joint. They stand 5 units
        // apart: a chip 28 wide gets five on each long side, at 4, 9, 14, 19 and 24.
        for (double px = cx + 4; px < cx + cw - 3; px += 5) {
            cv.fillRect(QRectF(px, cy - 3, 2, 3));
            cv.fillRect(QRectF(px, cy + ch, 2, 3));
        }
        const QPainterPath body = paths::roundedRect(QRectF(cx, cy, cw, ch), 3);
        fillWith(cv, body, rgb(0.06, 0.07, 0.08));
        cv.setStroke(rgb(0.22, 0.24, 0.26));
        cv.setLineWidth(0.8);
        cv.stroke(body);
        fillWith(cv, paths::ellipse(QRectF(cx + 4, cy + 4, 3, 3)), rgb(0.5, 0.5, 0.55));
    }
}

// Parts, key rows, headers and silkscreen marks share one generator.
void drawParts(Canvas& cv, const QRectF& r) {
    const double x0 = r.left(), y0 = r.top(), w = r.width(), h = r.height();
    PCBRandom g{0xD01591C14DA1A237ull};
    const Color parts[3] = {rgb(0.08, 0.09, 0.12), rgb(0.1, 0.2, 0.5), rgb(0.5, 0.3, 0.1)};
    for (int i = 0; i < 14; ++i) {
        const double x = x0 + 10 + (w - 20) * g.next();
        const double y = y0 + 22 + (h - 44) * g.next();
        const double rr = 4 + 3 * g.next();
        // next() can return exactly 1, so a factor of 3 could give index 3, one past the array;
        // 2.99 keeps the index within 0 to 2.
        const int k = static_cast<int>(2.99 * g.next());
        fillWith(cv, circle({x, y}, rr), parts[k]);
        cv.setStroke(rgb(0.6, 0.6, 0.65, 0.6));
        cv.setLineWidth(0.8);
        cv.stroke(paths::line(x - 0.6 * rr, y, x + 0.6 * rr, y));
    }
    for (int i = 0; i < 3; ++i) { // key rows, continuing the generator
        const int n = static_cast<int>(3 + 3 * g.next());
        const double y = y0 + 14 + (h - 28) * g.next();
        // Room for n keys of 14 units is held back: with w = 300 and n = 4, x is at most 230 and
        // the last key's centre at most 272.
        const double x = x0 + 14 + (w - 28 - 14 * n) * g.next();
        for (int k = 0; k < n; ++k) {
            const double kx = x + 14 * k;
            fillWith(cv, circle({kx, y}, 6), rgb(0.1, 0.11, 0.14));
            cv.setStroke(rgb(0.55, 0.56, 0.6, 0.7));
            cv.setLineWidth(0.8);
            cv.stroke(circle({kx, y}, 6));
            fillRectWith(cv, QRectF(kx - 4.2, y - 0.5, 8.4, 1), rgb(0.7, 0.7, 0.72, 0.5));
        }
    }
    for (int i = 0; i < 3; ++i) { // headers
        const double hw = 24 + 20 * g.next();
        const double x = x0 + 12 + (w - 24 - hw) * g.next();
        const double y = y0 + 16 + (h - 32) * g.next();
        fillRectWith(cv, QRectF(x, y, hw, 8), rgb(0.05, 0.06, 0.07));
        cv.setFill(rgb(0.55, 0.44, 0.2));
        for (double px = x + 3; px < x + hw - 2; px += 5) cv.fillRect(QRectF(px, y + 2, 2, 4));
    }
    cv.setStroke(rgb(0.8, 0.85, 0.8, 0.22));
    cv.setLineWidth(0.7);
    for (int i = 0; i < 26; ++i) { // silkscreen marks
        const double x = x0 + 8 + (w - 24) * g.next();
        const double y = y0 + 8 + (h - 16) * g.next();
        const double len = 4 + 6 * g.next();
        cv.stroke(paths::line(x, y, x + len, y));
    }
}

} // namespace

void drawPCB(Canvas& cv, const QRectF& r) {

    // The layers go from back to front. The round cap set next holds for the strokes of all of
    // them and, like the colours and widths, stays set on the canvas afterwards; a caller that
    // needs its own state has to save it.
    fillRectWith(cv, r, rgb(0.03, 0.15, 0.07));
    cv.setLineCap(Cap::Round);
    drawTraces(cv, r);
    drawPads(cv, r);
    drawChips(cv, r);
    drawParts(cv, r);
}

namespace {

struct BoardCache {
    std::mutex mu;
    std::vector<std::pair<std::string, QImage>> images;
    std::optional<QImage> art;
};

BoardCache& boards() {
    static BoardCache c;
    return c;
}

} // namespace

void setPCBArt(std::optional<QImage> art) {
    std::lock_guard<std::mutex> l(boards().mu);
    boards().art = std::move(art);
    // The cache keys do not name the picture, so images made from the former one would otherwise
    // still be found.
    boards().images.clear();
}

std::vector<std::string> blurredPCBCacheKeys() {
    std::lock_guard<std::mutex> l(boards().mu);
    std::vector<std::string> keys;
    for (const auto& [k, img] : boards().images) keys.push_back(k);
    return keys;
}

void drawBlurredPCB(Canvas& cv, const QRectF& r, double blur) {
    const int pw = int(std::lround(2 * r.width())), ph = int(std::lround(2 * r.height()));
    if (pw < 1 || ph < 1) {
        drawPCB(cv, r);
        return;
    }
    // The position is left out of the key because the bitmap is drawn with the rectangle's corner
    // moved to its origin; equal sizes share one image wherever they are placed.
    const std::string key =
        std::to_string(pw) + "x" + std::to_string(ph) + "@" + Format::shortestDecimal(blur);
    BoardCache& cache = boards();
    // Held while the board is rendered and blurred, so a second thread asking for the same image
    // waits and then finds it, and the picture cannot change meanwhile. It is released before the
    // slower part of the caller's own drawing.
    std::unique_lock<std::mutex> lock(cache.mu);
    for (const auto& [k, img] : cache.images)
        if (k == key) {
            // The copy shares its pixels by reference count, so it stays valid if another thread
            // empties the cache after the unlock.
            const QImage hit = img;
            lock.unlock();
            cv.drawImage(hit, r);
            return;
        }
    QImage bitmap(pw, ph, QImage::Format_ARGB32_Premultiplied);
    bitmap.fill(Qt::transparent);
    {
        // The scope ends this canvas, and with it the painter, before the bitmap is read for
        // blurring.
        Canvas off(bitmap, 2);
        off.translate(-r.x(), -r.y());
        if (cache.art)
            off.drawImage(*cache.art, r);
        else
            drawPCB(off, r);
    }
    // The blur is given in units and the bitmap has two pixels for each, hence the factor.
    const QImage blurred = gaussianBlur(bitmap, 2 * blur);
    // Up to five images are held; the sixth empties the list and starts it again.
    if (cache.images.size() > 4) cache.images.clear();
    cache.images.emplace_back(key, blurred);
    lock.unlock();
    cv.drawImage(blurred, r);
}

std::optional<QImage> boardArt() {
    std::lock_guard<std::mutex> l(boards().mu);
    return boards().art;
}

} // namespace gfx
