/*
 * Lays out and paints the whole handheld device in one fixed design space per size, which
 * fitDesign maps into a view. drawDevice works from back to front: body, screws, bezel, screen
 * panel, then the keys and emblem of the full size. Its positions come from layoutFor, which it
 * also returns, so touch handling and drawing share one geometry. The body is a bare outline,
 * layered translucent plastic or metal, chosen from the look and its theme. Canvas state is shared
 * by all the steps, so clips, shadows and blends are set between save and restore.
 */
#include "gfx/Device.hpp"
#include "gfx/DevicePaint.hpp"

#include <cmath>

namespace gfx {

using namespace paint;

// The smaller ratio wins, so the whole device fits and the spare room is split evenly. A 720 by
// 660 view at full size gives s = min(660/660, 720/360) = 1, ox = (720 - 360) / 2 = 180 and oy =
// 0.
Fit fitDesign(double viewW, double viewH, bool compact) {
    const double W = compact ? kCompactW : kFullW, H = compact ? kCompactH : kFullH;
    const double s = std::min(viewH / H, viewW / W);
    return {s, (viewW - W * s) / 2, (viewH - H * s) / 2};
}

// ---- body ---------------------------------------------------------------------------------

namespace {

// Locations must stay in step with hues, index by index; the hues themselves need not be in order.
std::vector<Stop> spectrum(double alpha) {
    const double hues[7] = {0.83, 0.66, 0.52, 0.34, 0.15, 0.07, 0.92};
    const double locs[7] = {0, 0.18, 0.36, 0.54, 0.72, 0.86, 1};
    std::vector<Stop> s;
    for (int i = 0; i < 7; ++i) s.push_back({locs[i], Color::hsb(hues[i], 0.85, 1, alpha)});
    return s;
}

void drawTranslucentBody(Canvas& cv, const QRectF& R, const QPainterPath& P, double corner,
                         bool compact, const Theme& theme) {
    const Color c = theme.lcdGlow;
    cv.save();
    cv.clip(P);
    drawBlurredPCB(cv, R, compact ? 2.4 : 3.6);
    const double midX = R.center().x();
    cv.linearGradient(
        {{0, tint(c, 0.34, 0.16)}, {0.5, tint(c, -0.14, 0.40)}, {1, tint(c, -0.55, 0.64)}},
        {midX, R.top()}, {midX, R.bottom()});
    cv.save();
    cv.setBlend(Blend::PlusLighter);
    // Corner to corner needs no extension: every point of R projects onto the diagonal between its
    // two ends.
    cv.linearGradient(spectrum(0.05), R.topLeft(), R.bottomRight());
    cv.restore();
    fillRectWith(cv, R, tint(c, 0.5, theme.frost));
    {
        // Inner shadow: the even-odd ring lies wholly outside the body, where the clip hides it,
        // and only its blurred shadow falls inside the edge. The ring is as wide as the blur. The
        // inner restore also ends the shadow, which would otherwise apply to the layers that
        // follow.
        cv.save();
        cv.clip(P);
        const double b = compact ? 16 : 22;
        cv.setShadow(0, 0, b, grey(0, 0.55));
        QPainterPath ring = paths::roundedRect(R.adjusted(-b, -b, b, b), corner + b);
        ring.addPath(paths::roundedRect(R, corner));
        cv.setFill(grey(0, 0.9));
        cv.fill(ring, FillRule::EvenOdd);
        cv.restore();
    }
    // The gloss stops at the body's middle, since a gradient without extension paints nothing past
    // its end.
    cv.linearGradient({{0, grey(1, 0.14)}, {0.45, grey(1, 0)}}, {midX, R.top()},
                      {midX, R.center().y()});
    cv.setBlend(Blend::PlusLighter);
    const QPointF spot(R.left() + 0.72 * R.width(), R.top() + 0.16 * R.height());
    cv.radialGradient({{0, grey(1, 0.95)}, {0.25, grey(1, 0.5)}, {1, grey(1, 0)}}, spot, 0, spot,
                      0.34 * R.width());
    cv.setBlend(Blend::Normal);
    cv.restore();

    cv.save();
    cv.clip(P);
    // The radius shrinks by the same 1.5 as the inset, keeping the curve concentric with the
    // body's corner.
    const QPainterPath inner = paths::roundedRect(R.adjusted(1.5, 1.5, -1.5, -1.5), corner - 1.5);
    strokeWith(cv, inner.translated(0, 0.8), rgb(0.5, 0.9, 1, 0.35), 1);
    strokeWith(cv, inner.translated(0, -0.8), rgb(1, 0.5, 0.9, 0.3), 1);
    // Strokes take a single colour, so a graded rim is made by clipping to the stroke's outline
    // and running a gradient through it.
    cv.save();
    cv.clip(paths::strokeOutline(inner, 1.4));
    cv.linearGradient({{0, grey(1, 0.6)}, {1, grey(1, 0.12)}}, {midX, R.top()}, {midX, R.bottom()});
    cv.restore();
    cv.restore();
    // Drawn after the clip is gone, so the line keeps its full width, half of it outside the body.
    strokeWith(cv, P, tint(c, 0.55, 0.85), 1.5);
}

// Without extension each gradient stays a strip: 20 units along the top, 16 down the left side and
// 34 of glow at the bottom.
void drawReflectiveSheen(Canvas& cv, const QRectF& S, const Theme& theme) {
    cv.linearGradient({{0, grey(0, 0.22)}, {1, grey(0, 0)}}, S.topLeft(), {S.left(), S.top() + 20});
    cv.linearGradient({{0, grey(0, 0.22)}, {1, grey(0, 0)}}, S.topLeft(), {S.left() + 16, S.top()});
    cv.linearGradient({{0, theme.lcdGlow.withAlpha(0)}, {1, theme.lcdGlow.withAlpha(0.14)}},
                      {S.left(), S.bottom() - 34}, {S.left(), S.bottom()});
}

} // namespace

// At full size the LCD is 300 by 440 at (30, 66), as 176 * (300 / 120) = 440; margins of 14 make
// the bezel 328 by 468 at (16, 52). On compact, buttonRects stays empty and emblemRect null.
DeviceLayout layoutFor(bool compact, bool externalGlassBody) {
    DeviceLayout out;
    const double W = compact ? kCompactW : kFullW;
    const double w = compact ? 240 : 300, top = compact ? 24 : 66;
    out.lcdRect = QRectF((W - w) / 2, top, w, 176 * (w / 120));
    const double gx = compact && externalGlassBody ? 8 : 14;
    const double gy = compact ? (externalGlassBody ? 8 : 18) : 14;
    out.bezelRect = out.lcdRect.adjusted(-gx, -gy, gx, gy);
    if (compact) return out;
    const QRectF& bezel = out.bezelRect;
    // Three keys and two gaps of 12 span the bezel exactly: (328 - 24) / 3 is about 101.3 each.
    const double kw = (bezel.width() - 24) / 3;
    for (int i = 0; i < 3; ++i)
        out.buttonRects.push_back(
            QRectF(bezel.left() + (kw + 12) * i, bezel.bottom() + 16, kw, 60));
    // Halfway between the keys' bottom edge and the end of the design space: (520 + 76 + 660) / 2
    // = 628. The 16 and 60 repeat the keys' offset and height above and must change with them.
    const QPointF ec(W / 2, (bezel.bottom() + 16 + 60 + kFullH) / 2);
    out.emblemRect = QRectF(ec.x() - 74, ec.y() - 22, 148, 44);
    return out;
}

namespace {
QRectF bodyRect(bool compact) {
    return compact ? QRectF(6, 6, 268, 388) : QRectF(0, 0, 360, 660);
}
double bodyCorner(bool compact) {
    return compact ? 30 : 24;
}
} // namespace

namespace {

// An opaque body: brushed or polished metal with its edge.
void drawMetalBody(Canvas& cv, const QRectF& bodyR, const QPainterPath& body, double corner,
                   const Theme& t) {
    cv.save();
    cv.clip(body);
    cv.linearGradient({{0, t.metalHi}, {0.42, t.metal}, {1, t.metalLo}}, bodyR.topLeft(),
                      bodyR.bottomRight());
    if (!t.reflective) {
        // Brushed grain: faint lines half a unit high, every 2 units, drawn without smoothing so
        // that they keep hard edges.
        cv.setAntialias(false);
        cv.setFill(grey(1, 0.04));
        for (double y = bodyR.top(); y < bodyR.bottom(); y += 2)
            cv.fillRect(QRectF(bodyR.left(), y, bodyR.width(), 0.5));
        cv.setAntialias(true);
    }
    cv.restore();
    strokeWith(cv, body, t.edge.withAlpha(0.9), 1.5);
    if (t.reflective) {
        strokeWith(cv, paths::roundedRect(bodyR.adjusted(5, 5, -5, -5), corner - 4), grey(0, 0.3),
                   1);
        strokeWith(cv, paths::roundedRect(bodyR.adjusted(6.2, 6.2, -6.2, -6.2), corner - 5),
                   grey(1, 0.06), 1);
    }
}

// The screen the look asks for; the compact device shows only the gauge.
void drawScreenOf(const LCD& l, const DeviceLook& look) {
    const Theme& t = look.theme;
    if (look.compact || look.screen == Screen::gauge) {
        // Works on a copy so the gauge shows displayFraction while the caller's state keeps its
        // own fraction. Large print takes precedence over the theme's opStyle.
        GaugeState s = look.state;
        s.fraction = look.displayFraction;
        if (look.largePrint)
            drawGaugeLargeScreen(l, s, t, look.blinkOn);
        else if (t.opStyle)
            drawGaugeScreenOP1(l, s, t, look.blinkOn);
        else
            drawGaugeScreen(l, s, t, look.blinkOn);
    } else if (look.screen == Screen::stats) {
        drawStatsScreen(l, look.stats, t, look.statsPage);
    } else {
        drawSettingsScreen(l, look.rows, look.settingsSel, t, look.state.live);
    }
}

} // namespace

QPainterPath bodyOutline(bool compact) {
    return paths::roundedRect(bodyRect(compact), bodyCorner(compact));
}

DeviceLayout drawDevice(Canvas& cv, const DeviceLook& look) {
    DeviceLayout out;
    const Theme& t = look.theme;
    const bool compact = look.compact;
    const QRectF bodyR = bodyRect(compact);
    const double corner = bodyCorner(compact);
    // The full body reaches the edges of the design space, so this colour shows only behind its
    // rounded corners.
    if (!compact && !look.externalGlassBody) fillRectWith(cv, QRectF(0, 0, 360, 660), t.metalLo);
    const QPainterPath body = bodyOutline(compact);

    if (look.externalGlassBody) {
        strokeWith(cv, body, t.edge.withAlpha(0.5), 1);
    } else if (t.translucent) {
        drawTranslucentBody(cv, bodyR, body, corner, compact, t);
    } else {
        drawMetalBody(cv, bodyR, body, corner, t);
    }

    const double inset = compact ? 20 : 26;
    // Order matters: index 1 must remain the top right corner, which the loop leaves out on
    // compact.
    const QPointF screws[4] = {{bodyR.left() + inset, bodyR.top() + inset},
                               {bodyR.right() - inset, bodyR.top() + inset},
                               {bodyR.left() + inset, bodyR.bottom() - inset},
                               {bodyR.right() - inset, bodyR.bottom() - inset}};
    for (int i = 0; i < 4; ++i)
        if (!(compact && i == 1)) drawScrew(cv, screws[i], 7, t); // the close button sits there

    out = layoutFor(compact, look.externalGlassBody);
    const QRectF lcd = out.lcdRect, bezel = out.bezelRect;
    const QPainterPath bezelPath = paths::roundedRect(bezel, 16);
    fillWith(cv, bezelPath, t.bezel);
    strokeWith(cv, bezelPath, t.bezelInner, 2);
    strokeWith(cv, bezelPath, t.lcdGlow.withAlpha(0.25), 0.75);

    // Both lambdas capture by reference, so they are valid only during this call.
    drawPanel(
        cv, lcd, t, [&](const LCD& l) { drawScreenOf(l, look); },
        [&] { drawReflectiveSheen(cv, lcd, t); });
    // Must come before the key loop, which indexes three rectangles that a compact layout does not
    // have.
    if (compact) return out;

    // Keys, rectangles and flash levels are matched by index, left to right.
    const auto keys = softKeys(look.screen);
    for (int i = 0; i < 3; ++i)
        drawButton(cv, out.buttonRects[size_t(i)], keys[size_t(i)].glyph, look.btnFlash[size_t(i)],
                   t);
    const QPointF ec = out.emblemRect.center();
    drawEmblem(cv, t.emblem, ec, t);
    return out;
}

} // namespace gfx
