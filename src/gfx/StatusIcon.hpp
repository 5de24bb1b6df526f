#pragma once

#include "core/gauge/Color.hpp"
#include "core/gauge/Gauge.hpp"

#include <QImage>
#include <QPainter>
#include <optional>
#include <string>
#include <vector>

namespace gfx {

// The fraction the icon shows: at most 1 (not a number counts as full), at least 0.
double iconFraction(double fraction);

// The fuel colour for a fraction: hue 4 degrees empty, 32 at half, 135 full, at the
// brightness that keeps 3:1 against light and dark panels alike.
Color statusIconColor(double fraction);

// A light panel (KDE's Breeze) and a dark one: the icon keeps 3:1 against both.
constexpr Color kLightPanel = Color::hex(0xEFF0F1), kDarkPanel = Color::hex(0x2B2B2B);

// The colour of that hue and saturation whose luminance keeps a contrast of at least 3:1
// against both a light (#EFF0F1) and a dark (#2B2B2B) panel.
Color panelSafe(const Color& c);

// Below this fraction the tank's outline turns the fuel colour: the low state must show.
constexpr double kIconLow = Gauge::kLowFraction;

// Draws the 16 x 16 tank icon into the square (x, y, side, side) of a y-down painter. Without
// a fraction (nothing known: no logs, no live reading) the tank is an empty outline with a dash
// across it, never a tank that looks full. `marked`: the fraction is that of a limit other than
// the session (the week, one model's week), shown by a bar across the tank's top.
void drawStatusIcon(QPainter& p, std::optional<double> fraction, double x, double y, double side,
                    bool marked = false);

// The icon as an image of 16 x 16 units at the given density.
QImage statusIcon(std::optional<double> fraction, double pixelsPerUnit = 1, bool marked = false);

// The sheet for those fractions: n x 120 wide, 120 high, one icon per cell on the background
// (white unless told); none when there is no fraction.
std::optional<QImage> iconSheet(const std::vector<double>& fractions,
                                const QColor& background = Qt::white);

} // namespace gfx
