#include "gfx/StatusIcon.hpp"

#include "core/gauge/Format.hpp"
#include "gfx/Canvas.hpp"
#include "gfx/Screens.hpp"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <functional>

namespace gfx {

double iconFraction(double f) {
    // Not a number must be caught first: comparisons with it are false, so it would pass both
    // clamps unchanged.
    f = std::isnan(f) ? 1.0 : std::min(f, 1.0); // not a number counts as full
    return f < 0 ? 0 : f;
}

namespace {
// Luminances between these keep 3:1 against #EFF0F1 (0.87) and #2B2B2B (0.024).
constexpr double kInkLow = 0.19, kInkHigh = 0.23;
// Mid grey: the outline that reads on light and dark panels alike.
const Color kOutline = Color::white(0.5);
} // namespace

namespace {
// The point between `good` (where `fits` holds) and `bad` nearest to `bad` where it still holds.
double edge(double good, double bad, const std::function<bool(double)>& fits) {
    for (int i = 0; i < 40; ++i) {
        const double mid = (good + bad) / 2;
        (fits(mid) ? good : bad) = mid;
    }
    return good;
}
} // namespace

Color panelSafe(const Color& c) {
    const double l = c.luminance();
    if (l >= kInkLow && l <= kInkHigh) return c;
    const QColor q = toQ(c);
    const double h = std::max(0.0, double(q.hsvHueF())), s = q.hsvSaturationF(), v = q.valueF();
    const auto lum = [&](double sat, double val) { return Color::hsb(h, sat, val).luminance(); };
    if (l > kInkHigh) // darker, as little as needed
        return Color::hsb(h, s, edge(0, v, [&](double x) { return lum(s, x) <= kInkHigh; }), c.a);
    if (lum(s, 1) >= kInkLow) // brighter
        return Color::hsb(h, s, edge(1, v, [&](double x) { return lum(s, x) >= kInkLow; }), c.a);
    // A deep blue stays too dark at full brightness: paler
    return Color::hsb(h, edge(0, s, [&](double x) { return lum(x, 1) >= kInkLow; }), 1, c.a);
}

Color statusIconColor(double fraction) {
    return panelSafe(fuelColor(iconFraction(fraction)));
}

namespace {

// The outline in mid grey; the dash says "no figure".
void drawNoDataTank(QPainter& p, const QRectF& tank) {
    QPen pen(toQ(kOutline), 1.5);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(tank.adjusted(0.75, 0.75, -0.75, -0.75));
    pen.setCapStyle(Qt::RoundCap);
    pen.setWidthF(1.8);
    p.setPen(pen);
    p.drawLine(QPointF(5.2, 8), QPointF(10.8, 8));
}

} // namespace

namespace {

// A cap across the tank's top, in a dark and a light stroke so it reads on any panel: the tank
// shows another limit than the session.
void drawMark(QPainter& p) {
    QPen pen(toQ(Color::white(0.1)), 3.2);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.drawLine(QPointF(4.2, 14.6), QPointF(11.8, 14.6));
    pen.setColor(toQ(Color::white(0.95)));
    pen.setWidthF(1.4);
    p.setPen(pen);
    p.drawLine(QPointF(4.2, 14.6), QPointF(11.8, 14.6));
}

} // namespace

void drawStatusIcon(QPainter& p, std::optional<double> fraction, double x, double y, double side,
                    bool marked) {
    const double f = iconFraction(fraction.value_or(0));
    p.save();
    p.translate(x, y);
    p.scale(side / 16, side / 16);
    p.setRenderHint(QPainter::Antialiasing, true);
    // In icon units with y up, as the tank fills from the bottom: flip.
    p.translate(0, 16);
    p.scale(1, -1);
    const QRectF tank(1.5, 1.5, 13, 13);
    if (!fraction) {
        drawNoDataTank(p, tank);
        p.restore();
        return;
    }
    QPainterPath circle;
    circle.addEllipse(tank);
    p.save();
    p.setClipPath(circle);
    p.fillRect(tank, toQ(Color::white(0.5, 0.16))); // the empty tank
    p.fillRect(QRectF(1.5, 1.5, 13, f * 13), toQ(statusIconColor(f)));
    if (f > 0.03 && f < 0.99)
        p.fillRect(QRectF(1.5, 1.5 + 13 * f - 0.75, 13, 0.75), toQ(Color::white(1, 0.4)));
    p.restore();
    // Low, the whole outline takes the fuel colour: a sliver of fuel alone is easily missed.
    const bool low = f < kIconLow;
    QPen pen(toQ(low ? statusIconColor(f) : kOutline), low ? 1.8 : 1.5);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(
        tank.adjusted(pen.widthF() / 2, pen.widthF() / 2, -pen.widthF() / 2, -pen.widthF() / 2));
    if (marked) drawMark(p);
    p.restore();
}

QImage statusIcon(std::optional<double> fraction, double ppu, bool marked) {
    const int px = std::max(1, int(std::lround(16 * ppu)));
    QImage img(px, px, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    drawStatusIcon(p, fraction, 0, 0, px, marked);
    return img;
}

std::optional<QImage> iconSheet(const std::vector<double>& fractions, const QColor& background) {
    if (fractions.empty()) return std::nullopt;
    QImage sheet(int(fractions.size()) * 120, 120, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(background);
    QPainter p(&sheet);
    for (size_t j = 0; j < fractions.size(); ++j)
        drawStatusIcon(p, fractions[j], 20 + 120.0 * double(j), 20, 80);
    return sheet;
}

} // namespace gfx
