/*
 * Works out window positions and sizes on the screens from its arguments alone, keeping nothing
 * between calls. A rectangle's right and bottom edges lie just outside it, and the comparisons
 * here depend on that. Both popupAt and miniOrigin choose a corner first and then have keepInside
 * pull it into the available area, and miniOrigin turns to screenFor when no screen holds any of
 * the window.
 */
#include "core/gauge/Placement.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace Placement {

Rect clearOfPanels(Rect a, const std::vector<Rect>& panels) {
    // The area shrinks as the loop runs, so each panel is tested against what the panels before it
    // have left.
    for (const Rect& p : panels) {
        const bool across = p.w >= p.h; // a horizontal bar, else a vertical dock
        const bool overlaps =
            p.x < a.right() && p.right() > a.x && p.y < a.bottom() && p.bottom() > a.y;
        if (!overlaps || p.w <= 0 || p.h <= 0) continue;
        // A panel counts as lying on an edge only when it is wholly past the middle of the area;
        // one that crosses the middle moves nothing. With y 0 and h 1040, a panel at y 1032 leaves
        // h 1032.
        if (across && p.y > a.y + a.h / 2) { // along the bottom
            a.h = p.y - a.y;
        } else if (across && p.bottom() < a.y + a.h / 2) { // along the top
            // The height has to be cut before y moves, because the cut is measured from the old y.
            a.h -= p.bottom() - a.y;
            a.y = p.bottom();
        } else if (!across && p.x > a.x + a.w / 2) { // along the right
            a.w = p.x - a.x;
        } else if (!across && p.right() < a.x + a.w / 2) { // along the left
            a.w -= p.right() - a.x;
            a.x = p.right();
        }
    }
    return a;
}

namespace {

int clampToInt(double v) {
    // Converting NaN or a value beyond int's range to int is undefined. The bound of 1e9 also
    // leaves room to add a window's size afterwards.
    if (std::isnan(v)) return 0;
    return static_cast<int>(std::clamp(v, -1e9, 1e9));
}

int overlap(int a0, int a1, int b0, int b1) {
    return std::max(0, std::min(a1, b1) - std::max(a0, b0));
}

// Squared distance from a point to the nearest point of a rectangle.
int64_t distance2(Point p, Rect r) {
    const int64_t dx = p.x < r.x ? r.x - p.x : (p.x > r.right() ? p.x - r.right() : 0);
    const int64_t dy = p.y < r.y ? r.y - p.y : (p.y > r.bottom() ? p.y - r.bottom() : 0);
    // The products are taken in 64 bits, as the square of a gap above 46340 px no longer fits a
    // 32-bit int.
    return dx * dx + dy * dy;
}

bool contains(Rect r, Point p) {
    // With the right and bottom edges left out, a point on the border between two adjoining
    // screens belongs to just one of them.
    return p.x >= r.x && p.x < r.right() && p.y >= r.y && p.y < r.bottom();
}

} // namespace

Point keepInside(Point p, int w, int h, Rect area) {
    // The outer max comes last so that the top-left corner wins for a window too large: w 1000 in
    // an area from 0 to 800 gives at most -200, then 0.
    p.x = std::max(area.x, std::min(p.x, area.right() - w));
    p.y = std::max(area.y, std::min(p.y, area.bottom() - h));
    return p;
}

Point popupAt(Rect anchor, const Screen& screen, int w, int h) {
    const int centreX = anchor.x + anchor.w / 2;
    const bool upperHalf = anchor.y + anchor.h / 2 < screen.geometry.y + screen.geometry.h / 2;
    const Point p{centreX - w / 2, upperHalf ? anchor.bottom() : anchor.y - h};
    return keepInside(p, w, h, screen.available);
}

bool trustedClick(Point p, const std::vector<Screen>& screens, int band) {
    for (const Screen& s : screens) {
        if (!contains(s.geometry, p)) continue;
        const bool stripKnown = !(s.available == s.geometry);
        if (stripKnown) return !contains(s.available, p);
        if (p.x >= 0 && p.x < band && p.y >= 0 && p.y < band)
            return false; // looks like a point inside the icon
        // The left and top use < and the right and bottom <= so that each side counts the same
        // number of pixels: with a width of 1920 and a band of 50, x 0 to 49 and 1870 to 1919.
        return p.x - s.geometry.x < band || s.geometry.right() - p.x <= band ||
               p.y - s.geometry.y < band || s.geometry.bottom() - p.y <= band;
    }
    return false;
}

Rect barEnd(const Screen& s) {
    const Rect& g = s.geometry;
    const Rect& a = s.available;
    // The first strip found decides, in the order bottom, left, right, top. The -1 keeps x on the
    // screen's last column of pixels instead of just past it.
    if (a.bottom() < g.bottom()) return {g.right() - 1, a.bottom(), 0, g.bottom() - a.bottom()};
    if (a.x > g.x) return {g.x, g.bottom(), a.x - g.x, 0};
    if (a.right() < g.right()) return {a.right(), g.bottom(), g.right() - a.right(), 0};
    return {g.right() - 1, g.y, 0, a.y - g.y}; // a top bar, or none known
}

std::optional<Screen> screenFor(Point p, const std::vector<Screen>& screens) {
    if (screens.empty()) return std::nullopt;
    for (const Screen& s : screens)
        if (contains(s.geometry, p)) return s;
    return *std::min_element(screens.begin(), screens.end(), [&](const Screen& a, const Screen& b) {
        return distance2(p, a.geometry) < distance2(p, b.geometry);
    });
}

Point miniOrigin(std::optional<double> storedX, std::optional<double> storedY,
                 const std::vector<Screen>& screens, const Screen& primary, int w, int h,
                 int margin) {
    if (!storedX) return {primary.available.right() - w - margin, primary.available.y + margin};
    const Point p{clampToInt(*storedX), clampToInt(storedY.value_or(0))};
    const Screen* best = nullptr;
    int64_t bestArea = 0;
    for (const Screen& s : screens) {
        const int64_t area = int64_t(overlap(p.x, p.x + w, s.geometry.x, s.geometry.right())) *
                             overlap(p.y, p.y + h, s.geometry.y, s.geometry.bottom());
        // Strictly greater means that the earlier screen wins equal shares, and that `best` stays
        // null when the window touches no screen.
        if (area > bestArea) {
            bestArea = area;
            best = &s;
        }
    }
    if (best) return keepInside(p, w, h, best->available);
    // A monitor that held it is gone: bring it onto the nearest screen there is.
    const auto near = screenFor({p.x + w / 2, p.y + h / 2}, screens);
    return near ? keepInside(p, w, h, near->available) : p;
}

double fitScale(int w, int h, Rect area, int margin, double floor) {
    if (w <= 0 || h <= 0) return 1;
    // A 1000 x 500 window in an 800 x 600 area with margin 20 gives 760 / 1000 = 0.76 and 560 /
    // 500 = 1.12, so the scale is 0.76. Margins wider than the area make a figure negative, and
    // the floor then applies.
    const double sx = double(area.w - 2 * margin) / w;
    const double sy = double(area.h - 2 * margin) / h;
    return std::clamp(std::min(sx, sy), floor, 1.0);
}

} // namespace Placement
