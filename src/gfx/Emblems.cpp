/*
 * Paints small decorative badges, each centred on a point the caller gives. drawEmblem picks a
 * painter from the enum value and supplies the radius where one is taken; only the power ring
 * reads the theme, the others use fixed colours. The painters share no state. Shadow and clip
 * changes sit between save and restore so that they do not reach whatever is drawn next.
 */
#include "gfx/Device.hpp"
#include "gfx/DevicePaint.hpp"

#include <cmath>

namespace gfx {

using namespace paint;

// ---- emblems ------------------------------------------------------------------------------

void drawPSButtons(Canvas& cv, QPointF c) {
    const double cx = c.x(), cy = c.y();
    // Centres lie 22 apart and mirror each other about c, so the row stays centred.
    const double xs[4] = {cx - 33, cx - 11, cx + 11, cx + 33};
    const Color colours[4] = {c255(89, 195, 165), c255(226, 74, 91), c255(90, 123, 224),
                              c255(224, 91, 168)};
    for (int i = 0; i < 4; ++i) {
        const double x = xs[i];
        QPainterPath p;
        switch (i) {
        case 0:
            // y grows downward, so the point at cy - 6 is the apex. closeSubpath adds the third
            // side and gives the last corner a round join instead of two loose ends.
            p = polyline({{x, cy - 6}, {x + 5.52, cy + 4.32}, {x - 5.52, cy + 4.32}});
            p.closeSubpath();
            break;
        case 1:
            p = circle({x, cy}, 5.1);
            break;
        case 2:
            p = polyline({{x - 4.8, cy - 4.8}, {x + 4.8, cy + 4.8}});
            p.addPath(polyline({{x + 4.8, cy - 4.8}, {x - 4.8, cy + 4.8}}));
            break;
        default:
            p.addRect(QRectF(x - 4.32, cy - 4.32, 8.64, 8.64));
        }
        cv.save();
        // A shadow without offset, in the shape's own colour, reads as a glow around the stroke.
        cv.setShadow(0, 0, 4, colours[i]);
        strokeWith(cv, p, colours[i], 1.7, Cap::Round, Join::Round);
        cv.restore();
    }
}

void drawXboxJewel(Canvas& cv, QPointF c, double r) {
    const Color green = c255(119, 195, 18);
    cv.save();
    // The halo reaches 1.7 r, which is 20.4 for r = 12. It goes down first so that the disc covers
    // its middle.
    cv.radialGradient({{0, green.withAlpha(0.55)}, {1, green.withAlpha(0)}}, c, 0, c, 1.7 * r);
    cv.restore();
    cv.save();
    cv.clip(circle(c, r));
    // The gradient starts from a point up and to the left of the centre, so the lighter green sits
    // there.
    cv.radialGradient({{0, c255(20, 38, 12)}, {1, c255(5, 10, 3)}}, c - QPointF(0.3 * r, 0.3 * r),
                      0, c, r, false, true);
    cv.restore();
    strokeWith(cv, circle(c, r), green.withAlpha(0.8), 1.2);
    cv.save();
    const Color lime = c255(182, 242, 74);
    cv.setShadow(0, 0, 5, lime);
    // At r = 12 an arm ends 9.33 from the centre and its round cap adds 1.8, so the cross stays
    // inside the rim.
    QPainterPath x =
        paths::line(c.x() - 0.55 * r, c.y() - 0.55 * r, c.x() + 0.55 * r, c.y() + 0.55 * r);
    x.addPath(paths::line(c.x() + 0.55 * r, c.y() - 0.55 * r, c.x() - 0.55 * r, c.y() + 0.55 * r));
    strokeWith(cv, x, lime, 0.3 * r, Cap::Round);
    cv.restore();
}

void drawOP1Knobs(Canvas& cv, QPointF c) {
    const double xs[4] = {c.x() - 36, c.x() - 12, c.x() + 12, c.x() + 36};
    const Color colours[4] = {c255(54, 166, 224), c255(61, 190, 82), c255(241, 242, 244),
                              c255(245, 96, 30)};
    // With y growing downward, larger angles turn clockwise on screen.
    const double angles[4] = {0.62 * M_PI, 1.15 * M_PI, 1.75 * M_PI, 0.35 * M_PI};
    for (int i = 0; i < 4; ++i) {
        const QPointF k(xs[i], c.y());
        fillWith(cv, circle(k, 9.5), c255(191, 194, 200));
        cv.save();
        cv.clip(circle(k, 8));
        fillWith(cv, circle(k, 8), colours[i]);
        cv.radialGradient({{0, grey(1, 0.45)}, {1, grey(1, 0)}}, k - QPointF(2.8, 3.2), 0, k, 11.2);
        cv.restore();
        strokeWith(cv, circle(k, 8), grey(0, 0.18), 0.8);
        const double t = angles[i];
        // The mark runs 4.96 to both sides of the centre, so t and t + pi look the same. The third
        // knob is nearly white and needs a grey mark to show.
        strokeWith(cv,
                   paths::line(k.x() - 4.96 * std::cos(t), k.y() - 4.96 * std::sin(t),
                               k.x() + 4.96 * std::cos(t), k.y() + 4.96 * std::sin(t)),
                   i == 2 ? c255(154, 157, 163) : grey(1, 0.85), 2.56, Cap::Round);
    }
}

void drawPowerRing(Canvas& cv, QPointF c, double r, const Theme& theme) {
    const Color glow = theme.lcdGlow;
    cv.radialGradient({{0, glow.withAlpha(0.55)}, {1, glow.withAlpha(0)}}, c, 0, c, 1.9 * r);
    fillWith(cv, circle(c, r), c255(10, 20, 10));
    strokeWith(cv, circle(c, r), glow.withAlpha(0.8), 1.2);
    cv.save();
    cv.setShadow(0, 0, 5, glow);
    // The two angles leave 0.36 pi open around 1.5 pi, which is straight up on this canvas. The
    // vertical bar passes through that gap.
    QPainterPath p = paths::arc(c.x(), c.y(), 0.5 * r, -0.32 * M_PI, 1.32 * M_PI, false);
    p.addPath(paths::line(c.x(), c.y() - 0.72 * r, c.x(), c.y() - 0.05 * r));
    strokeWith(cv, p, glow, 2, Cap::Round);
    cv.restore();
}

void drawPagerBadge(Canvas& cv, QPointF c) {
    for (int row = 0; row < 3; ++row)
        for (int k = 0; k < 6; ++k) {
            // Columns run from c.x - 31 to c.x - 1, which leaves the right side free for the lamp
            // at + 21.
            const double x = c.x() - 31 + 6 * k, y = c.y() - 6 + 6 * row;
            fillWith(cv, circle({x, y}, 1.7), grey(0, 0.5));
            fillWith(cv, circle({x, y - 0.6}, 1.7), grey(1, 0.05));
        }
    cv.save();
    const QPointF led(c.x() + 21, c.y());
    cv.radialGradient({{0, c255(255, 59, 48, 0.55)}, {1, c255(255, 59, 48, 0)}}, led, 0, led, 11);
    fillWith(cv, circle(led, 3.4), c255(224, 36, 27));
    fillWith(cv, circle({c.x() + 20.7, c.y() - 0.8}, 1.3), c255(255, 165, 158, 0.9));
    cv.restore();
}

// There is no default label, so compilers can warn when an enumerator lacks a case; without one it
// would simply draw nothing.
void drawEmblem(Canvas& cv, Emblem e, QPointF c, const Theme& theme) {
    switch (e) {
    case Emblem::ps2:
        drawPSButtons(cv, c);
        break;
    case Emblem::xbox:
        drawXboxJewel(cv, c, 12);
        break;
    case Emblem::op1:
        drawOP1Knobs(cv, c);
        break;
    case Emblem::powerRing:
        drawPowerRing(cv, c, 12, theme);
        break;
    case Emblem::pager:
        drawPagerBadge(cv, c);
        break;
    case Emblem::none:
        break;
    }
}

} // namespace gfx
