#pragma once

#include "core/gauge/Placement.hpp"

#include <QRect>

#include <functional>
#include <vector>

class QObject;

// The desktop's screens in the terms of Placement.
namespace ScreenGeometry {
Placement::Rect toRect(const QRect& r);
QRect toQRect(const Placement::Rect& r);
std::vector<Placement::Screen> screens();
// The primary screen; an empty one when there is none.
Placement::Screen primary();
// Calls `changed` (in `context`) whenever a screen comes, goes or changes its size, work area
// or density, for the whole run.
void followChanges(QObject* context, std::function<void()> changed);
} // namespace ScreenGeometry
