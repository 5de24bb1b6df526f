#pragma once

#include <QRect>

#include <vector>

// The panels the X11 window manager knows (its dock windows), where they are drawn, in the
// screens' logical pixels; none off X11.
namespace X11Panels {
std::vector<QRect> drawn();
}
