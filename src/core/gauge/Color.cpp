/*
 * Converts hue to RGB, blends colours, and derives contrast from luminance over linearised
 * components.
 */
#include "core/gauge/Color.hpp"

#include <algorithm>
#include <cmath>

Color Color::hsb(double h, double s, double v, double a) {
    h = h - std::floor(h); // a full turn is no turn
    const double x = h * 6.0;
    // The % 6 is needed for a tiny negative hue, which the wrap above can round to exactly 1.0,
    // giving sector 6.
    const int i = static_cast<int>(x) % 6;
    const double f = x - std::floor(x);
    // Hue 0.25 gives x = 1.5, so sector 1 with f = 0.5: at full s and v that is red 0.5, green 1,
    // blue 0.
    const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (i) {
    case 0:
        return {v, t, p, a};
    case 1:
        return {q, v, p, a};
    case 2:
        return {p, v, t, a};
    case 3:
        return {p, q, v, a};
    case 4:
        return {t, p, v, a};
    default:
        return {v, p, q, a};
    }
}

Color Color::blended(double f, const Color& o) const {
    return {(1 - f) * r + f * o.r, (1 - f) * g + f * o.g, (1 - f) * b + f * o.b,
            (1 - f) * a + f * o.a};
}

double Color::brightness() const {
    return std::max({r, g, b});
}

namespace {
double linear(double c) {
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
} // namespace

double Color::luminance() const {
    return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}

double Color::contrast(const Color& x, const Color& y) {
    const double lx = x.luminance() + 0.05, ly = y.luminance() + 0.05;
    return std::max(lx, ly) / std::min(lx, ly);
}
