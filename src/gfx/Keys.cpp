/*
 * Supplies the three soft keys of each screen and paints keys, their glyphs and screws. softKeys
 * pairs a glyph name with a label, and drawGlyph compares such names as strings, so a new name
 * needs a branch there as well. drawButton paints the key body first and then calls drawGlyph on
 * top of it.
 */
#include "gfx/Device.hpp"
#include "gfx/DevicePaint.hpp"

#include <cmath>

namespace gfx {

using namespace paint;

std::array<SoftKey, 3> softKeys(Screen s) {
    switch (s) {
    case Screen::gauge:
        return {{{"chart", "STATS"}, {"gear", "SETTINGS"}, {"popout", "POP OUT"}}};
    case Screen::stats:
        return {{{"back", "BACK"}, {"page", "PAGE"}, {"popout", "POP OUT"}}};
    case Screen::settings:
        return {{{"back", "BACK"}, {"down", "NEXT"}, {"change", "CHANGE"}}};
    }
    // Reached only for a value outside the enumerators; the result is three value-initialised
    // keys.
    return {};
}

// ---- keys ---------------------------------------------------------------------------------

void drawGlyph(Canvas& cv, const std::string& name, QPointF c, double s, const Color& color) {
    // Stroke and fill get the same colour because several glyphs mix both. An unknown name matches
    // no branch and draws nothing, but the state is still restored.
    cv.save();
    cv.setStroke(color);
    cv.setFill(color);
    cv.setLineWidth(1.8);
    cv.setLineCap(Cap::Round);
    cv.setLineJoin(Join::Round);
    const double h = s / 2, cx = c.x(), cy = c.y();
    if (name == "chart") {
        // The bars share a baseline at cy + 0.4 s. For s = 22 they are 8.8, 13.2 and 17.6 high.
        const double xs[3] = {cx - 0.32 * s, cx, cx + 0.32 * s};
        const double hs[3] = {0.4 * s, 0.6 * s, 0.8 * s};
        for (int i = 0; i < 3; ++i)
            cv.fillRect(QRectF(xs[i] - 0.1 * s, cy + 0.4 * s - hs[i], 0.2 * s, hs[i]));
    } else if (name == "gear") {
        // For s = 22 the ring radius g is 5.72, and the eight teeth, 45 degrees apart, run from
        // about 5.83 to 8.58, so they start at the ring.
        const double g = 0.52 * h;
        QPainterPath teeth;
        for (int i = 0; i < 8; ++i) {
            const double a = i * M_PI / 4;
            teeth.addPath(paths::line(cx + 1.02 * g * std::cos(a), cy + 1.02 * g * std::sin(a),
                                      cx + 1.5 * g * std::cos(a), cy + 1.5 * g * std::sin(a)));
        }
        cv.stroke(teeth);
        cv.stroke(circle(c, g));
        cv.fill(circle(c, 0.32 * g));
    } else if (name == "popout") {
        QPainterPath sq;
        sq.addRect(QRectF(cx - 0.85 * h, cy - 0.35 * h, 1.15 * h, 1.15 * h));
        cv.stroke(sq);
        // The shaft starts inside the square and leaves past its upper right corner; the next
        // polyline puts the arrow head's corner on the shaft's end.
        cv.stroke(paths::line(cx + 0.05 * h, cy - 0.15 * h, cx + 0.9 * h, cy - 0.95 * h));
        cv.stroke(polyline({{cx + 0.4 * h, cy - 0.95 * h},
                            {cx + 0.9 * h, cy - 0.95 * h},
                            {cx + 0.9 * h, cy - 0.45 * h}}));
    } else if (name == "back") {
        cv.stroke(polyline(
            {{cx + 0.3 * h, cy - 0.6 * h}, {cx - 0.35 * h, cy}, {cx + 0.3 * h, cy + 0.6 * h}}));
    } else if (name == "page") {
        cv.stroke(polyline(
            {{cx - 0.3 * h, cy - 0.6 * h}, {cx + 0.35 * h, cy}, {cx - 0.3 * h, cy + 0.6 * h}}));
    } else if (name == "down") {
        cv.stroke(polyline(
            {{cx - 0.6 * h, cy - 0.3 * h}, {cx, cy + 0.35 * h}, {cx + 0.6 * h, cy - 0.3 * h}}));
    } else if (name == "change") {
        cv.stroke(paths::line(cx - 0.85 * h, cy - 0.5 * h, cx + 0.85 * h, cy - 0.5 * h));
        // The knobs sit at different places on their tracks, so the pair reads as sliders.
        cv.fill(circle({cx - 0.15 * h, cy - 0.5 * h}, 0.26 * h));
        cv.stroke(paths::line(cx - 0.85 * h, cy + 0.5 * h, cx + 0.85 * h, cy + 0.5 * h));
        cv.fill(circle({cx + 0.3 * h, cy + 0.5 * h}, 0.26 * h));
    }
    cv.restore();
}

void drawButton(Canvas& cv, const QRectF& k, const char* glyph, double flash, const Theme& theme) {
    // A dark case gets dark keys with light ink, a bright case the reverse, so glyph and key body
    // always contrast.
    const bool dark = theme.metal.brightness() < 0.45;
    const double body = dark ? 0.09 : 0.96, ink = dark ? 0.96 : 0.1;
    const Color edge = dark ? kWhite : kBlack;
    const double edgeAlpha = dark ? 0.1 : 0.18;
    const QPainterPath path = paths::roundedRect(k, 12);
    const QPointF mid = k.center();
    cv.save();
    cv.clip(path);
    fillRectWith(cv, k, grey(body));
    // The shading runs from the top edge to the middle and is gone at half of that, 10 below the
    // top on a key 40 high.
    cv.linearGradient({{0, edge.withAlpha(0.05)}, {0.5, edge.withAlpha(0)}}, {mid.x(), k.top()},
                      mid);
    // The flash tints the key with the ink colour, up to 16 percent at flash = 1, and pushes the
    // glyph down by up to 1.5.
    if (flash > 0.01) fillRectWith(cv, k, grey(ink, 0.16 * flash));
    cv.restore();
    strokeWith(cv, path, edge.withAlpha(edgeAlpha), 1);
    drawGlyph(cv, glyph, {mid.x(), mid.y() + 1.5 * flash}, 22, grey(ink));
}

void drawScrew(Canvas& cv, QPointF c, double r, const Theme& theme) {
    const QRectF box(c.x() - r, c.y() - r, 2 * r, 2 * r);
    cv.save();
    cv.clip(circle(c, r));
    cv.linearGradient({{0, theme.screwHi}, {1, theme.screwLo}}, box.topLeft(), box.bottomRight());
    cv.restore();
    strokeWith(cv, circle(c, r), grey(0, 0.4), 1);
    cv.save();
    // Moving the origin to the screw's centre before rotating makes the slot turn about that
    // centre; in the other order it would land elsewhere.
    cv.translate(c.x(), c.y());
    cv.rotate(M_PI / 5);
    fillRectWith(cv, QRectF(-0.6 * r, -0.9, 1.2 * r, 1.8), grey(0, 0.45));
    cv.restore();
}

} // namespace gfx
