/*
 * Paints a round tank whose fill level and colour both follow one fraction, either into a caller's
 * painter or into images made here. Both image makers go through the same drawing routine, which
 * works in a 16-unit square scaled to the requested side. That routine saves the painter's state
 * on entry and restores it on both ways out, so the caller's transform and pen survive.
 */
#include "gfx/StatusIcon.hpp"

#include "core/Format.hpp"
#include "gfx/Canvas.hpp"
#include "gfx/Screens.hpp"

#include <clocale>
#include <cmath>
#include <cstdlib>

namespace gfx {

double iconFraction(double f) {
    // Not a number must be caught first: comparisons with it are false, so it would pass both
    // clamps unchanged.
    f = std::isnan(f) ? 1.0 : std::min(f, 1.0); // not a number counts as full
    return f < 0 ? 0 : f;
}

Color statusIconColor(double fraction) {
    return fuelColor(iconFraction(fraction));
}

namespace {

// An outline in mid grey reads on light and dark panels alike; the dash says "no figure".
void drawNoDataTank(QPainter& p, const QRectF& tank) {
    QPen pen(toQ(Color::white(0.55, 1)), 1.5);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(tank.adjusted(0.75, 0.75, -0.75, -0.75));
    pen.setCapStyle(Qt::RoundCap);
    pen.setWidthF(1.8);
    p.setPen(pen);
    p.drawLine(QPointF(5.2, 8), QPointF(10.8, 8));
}

} // namespace

void drawStatusIcon(QPainter& p, std::optional<double> fraction, double x, double y, double side) {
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
    // At 0.5 the fill is 6.5 high and ends at y = 8, the tank's middle; the clip rounds it.
    p.fillRect(QRectF(1.5, 1.5, 13, f * 13), toQ(statusIconColor(f)));
    // The bright strip lies just under the surface. At 0.03 the fill is only 0.39 high, thinner
    // than the 0.75 strip.
    if (f > 0.03 && f < 0.99)
        p.fillRect(QRectF(1.5, 1.5 + 13 * f - 0.75, 13, 0.75), toQ(Color::white(1, 0.4)));
    p.restore();
    QPen pen(toQ(Color::white(0.5, 0.55)), 1.3);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Inset by half the pen's width, so the stroke's outer edge meets the tank's.
    p.drawEllipse(tank.adjusted(0.65, 0.65, -0.65, -0.65));
    p.restore();
}

QImage statusIcon(std::optional<double> fraction, double ppu) {
    // A tiny density would round to 0 pixels, which gives a null image that cannot be painted on.
    const int px = std::max(1, int(std::lround(16 * ppu)));
    QImage img(px, px, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    drawStatusIcon(p, fraction, 0, 0, px);
    return img;
}

std::optional<QImage> iconSheet(const std::vector<double>& fractions) {
    if (fractions.empty()) return std::nullopt;
    QImage sheet(int(fractions.size()) * 120, 120, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    for (size_t j = 0; j < fractions.size(); ++j)
        drawStatusIcon(p, fractions[j], 20 + 120.0 * double(j), 20, 80);
    return sheet;
}

} // namespace gfx
