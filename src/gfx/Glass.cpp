/*
 * Computes the rectangle and corner radius of the outer glass and paints a tinted inlay and a
 * round close button. The three functions do not call each other and share no state.
 */
#include "gfx/Device.hpp"
#include "gfx/DevicePaint.hpp"

#include <cmath>

namespace gfx {

using namespace paint;

GlassFrame externalGlassFrame(double viewW, double viewH, bool compact) {
    const Fit fit = fitDesign(viewW, viewH, compact);
    const double W = compact ? kCompactW : kFullW, H = compact ? kCompactH : kFullH;
    const double f = compact ? 6 : 0;
    // Compact mode trims 6 design units from every side. The y below is then counted from the
    // opposite edge: viewH 400, offset 20 and height 300 give 80.
    const double h = fit.s * (H - 2 * f);
    return {QRectF(fit.ox + fit.s * f, viewH - (fit.oy + fit.s * f) - h, fit.s * (W - 2 * f), h),
            fit.s * (compact ? 30 : 24)};
}

void drawGlassInlay(Canvas& cv, const QRectF& v, double corner, const Theme& theme) {
    cv.save();
    cv.clip(paths::roundedRect(v, corner));
    const std::optional<QImage> art = boardArt();
    // Without artwork the inlay is just the tint.
    if (art) {
        cv.save();
        cv.setAlpha(0.5);
        cv.drawImage(*art, v);
        cv.restore();
    }
    fillRectWith(cv, v, theme.lcdGlow.withAlpha(0.12));
    cv.restore();
}

void drawCloseButton(Canvas& cv, const QRectF& bounds, bool hovering, bool pressed) {
    // The inset leaves room for the outline, which reaches up to 0.8 beyond the circle.
    const QRectF B = bounds.adjusted(1.5, 1.5, -1.5, -1.5);
    const double mx = B.center().x(), my = B.center().y(), d = B.width();
    const Color red = rgb(0.92, 0.31, 0.28);
    const QPainterPath c = paths::ellipse(B);
    cv.save();
    cv.setShadow(0, 0, pressed ? 3 : 6, hovering ? rgb(0.95, 0.32, 0.28, 0.9) : grey(0, 0.55));
    fillWith(cv, c, grey(0, 0.001));
    cv.restore();
    const Color topC = hovering ? red.withAlpha(0.92) : grey(1, pressed ? 0.42 : 0.3);
    const Color botC = hovering ? red.withAlpha(0.68) : grey(1, pressed ? 0.2 : 0.12);
    cv.save();
    cv.clip(c);
    cv.linearGradient({{0, topC}, {1, botC}}, {mx, B.top()}, {mx, B.bottom()});
    // For d = 20 the highlight sits 3.5 below the top and fades out at radius 11.
    const QPointF hl(mx, B.top() + 0.35 * d / 2);
    cv.radialGradient({{0, grey(1, 0.55)}, {1, grey(1, 0)}}, hl, 0, hl, 1.1 * d / 2);
    cv.restore();
    strokeWith(cv, c, hovering ? red : grey(1, 0.6), pressed ? 1.6 : 1.2);
    // Pressing shrinks the cross: for d = 20 its half extent drops from 4.2 to 3.6.
    const double a = d / 2 * (pressed ? 0.36 : 0.42);
    QPainterPath x = paths::line(mx - a, my - a, mx + a, my + a);
    x.addPath(paths::line(mx + a, my - a, mx - a, my + a));
    strokeWith(cv, x, hovering ? kWhite : grey(1, 0.92), 1.8, Cap::Round);
}

} // namespace gfx
