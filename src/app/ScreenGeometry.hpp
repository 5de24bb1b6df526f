#pragma once

#include "core/Placement.hpp"

#include <QRect>

#include <vector>

// The desktop's screens in the terms of Placement.
namespace ScreenGeometry {
Placement::Rect toRect(const QRect& r);
QRect toQRect(const Placement::Rect& r);
std::vector<Placement::Screen> screens();
// The primary screen; an empty one when there is none.
Placement::Screen primary();
} // namespace ScreenGeometry
