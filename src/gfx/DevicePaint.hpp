#pragma once

// Small drawing helpers shared by the files that draw the device. Internal to gfx.
#include "gfx/Canvas.hpp"

#include <QImage>
#include <optional>

namespace gfx::paint {

inline const Color kBlack{0, 0, 0, 1};
inline const Color kWhite{1, 1, 1, 1};

inline Color grey(double g, double a = 1) {
    return {g, g, g, a};
}
inline Color rgb(double r, double g, double b, double a = 1) {
    return {r, g, b, a};
}
inline Color c255(int r, int g, int b, double a = 1) {
    return Color::rgb255(r, g, b, a);
}

inline QPainterPath circle(QPointF c, double r) {
    return paths::ellipse(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r));
}

// Blend toward white by k (k >= 0) or toward black by -k, with alpha a.
inline Color tint(const Color& c, double k, double a) {
    const Color t = k >= 0 ? c.blended(k, kWhite) : c.blended(-k, kBlack);
    return t.withAlpha(a);
}

inline QPainterPath polyline(std::initializer_list<QPointF> pts) {
    QPainterPath p;
    bool first = true;
    for (const QPointF& pt : pts) {
        if (first)
            p.moveTo(pt);
        else
            p.lineTo(pt);
        first = false;
    }
    return p;
}

inline void strokeWith(Canvas& cv, const QPainterPath& p, const Color& c, double width,
                       Cap cap = Cap::Butt, Join join = Join::Miter) {
    cv.setStroke(c);
    cv.setLineWidth(width);
    cv.setLineCap(cap);
    cv.setLineJoin(join);
    cv.stroke(p);
}

inline void fillWith(Canvas& cv, const QPainterPath& p, const Color& c) {
    cv.setFill(c);
    cv.fill(p);
}

inline void fillRectWith(Canvas& cv, const QRectF& r, const Color& c) {
    cv.setFill(c);
    cv.fillRect(r);
}

} // namespace gfx::paint

namespace gfx {
// The picture of the board, when one was given (setPCBArt).
std::optional<QImage> boardArt();
} // namespace gfx
