#pragma once

#include <optional>
#include <vector>

// Where the shell's windows go on the screens, in whole pixels with y growing downward.
namespace Placement {

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    int right() const { return x + w; }
    int bottom() const { return y + h; }
    bool operator==(const Rect&) const = default;
};

struct Point {
    int x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

struct Screen {
    Rect geometry;
    Rect available; // without panels and docks
};

// The top-left corner that keeps a w x h window wholly inside `area` (its top-left corner
// when the window is larger than the area).
Point keepInside(Point p, int w, int h, Rect area);

// The popup next to an anchor (the tray icon, or the pointer as an empty rectangle):
// centred on it, under it when the anchor lies in the upper half of its screen, above it
// otherwise, and wholly inside the screen's available area.
Point popupAt(Rect anchor, const Screen& screen, int w, int h);

// The screen a point lies on, else the one nearest to it; none without screens.
std::optional<Screen> screenFor(Point p, const std::vector<Screen>& screens);

// The mini player's top-left corner. A stored position (a missing y reads as 0) is kept
// while enough of the window to grab lies on a screen; otherwise the window goes onto the
// screen nearest to it. Without a stored x: `margin` from the top-right corner of the
// primary screen's available area.
Point miniOrigin(std::optional<double> storedX, std::optional<double> storedY,
                 const std::vector<Screen>& screens, const Screen& primary, int w, int h,
                 int margin);

} // namespace Placement
