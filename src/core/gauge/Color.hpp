#pragma once

#include <cstdint>

// An sRGB colour with components in [0, 1].
struct Color {
    double r = 0, g = 0, b = 0, a = 1;

    static constexpr Color rgb255(int r, int g, int b, double a = 1) {
        return {r / 255.0, g / 255.0, b / 255.0, a};
    }
    static constexpr Color white(double w, double a = 1) { return {w, w, w, a}; }
    // 0xRRGGBB with an alpha.
    static constexpr Color hex(uint32_t hex, double a = 1) {
        return rgb255(static_cast<int>((hex >> 16) & 0xFF), static_cast<int>((hex >> 8) & 0xFF),
                      static_cast<int>(hex & 0xFF), a);
    }
    // Hue, saturation and brightness in [0, 1] (hue as a fraction of the circle).
    static Color hsb(double h, double s, double v, double a = 1);

    constexpr Color withAlpha(double alpha) const { return {r, g, b, alpha}; }
    // Component-wise (1 - f) * this + f * other, alpha included.
    Color blended(double f, const Color& other) const;
    // The largest of red, green and blue.
    double brightness() const;
    // Relative luminance of the opaque colour (0 black, 1 white), as contrast ratios use it.
    double luminance() const;
    // The contrast ratio of two opaque colours, from 1 to 21, in either order.
    static double contrast(const Color& x, const Color& y);

    bool operator==(const Color&) const = default;
};
