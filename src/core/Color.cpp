/*
 * Converts hue, saturation and brightness to RGB, and mixes and measures colours, all without
 * clamping the components.
 */
#include "core/Color.hpp"

#include <algorithm>
#include <cmath>

Color Color::hsb(double h, double s, double v, double a) {
    h = h - std::floor(h); // a full turn is no turn
    const double x = h * 6.0;
    // The remainder catches a tiny negative hue that rounds to a full turn. For h = 0.25, x is
    // 1.5, so i = 1 and f = 0.5.
    const int i = static_cast<int>(x) % 6;
    const double f = x - std::floor(x);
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
