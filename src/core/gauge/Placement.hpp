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

// The free area without the panels drawn into it: a panel reserves less of the screen than it
// covers when it floats (Plasma 6's is drawn from 8 px above the area it reserves). Each panel
// lying along an edge of `available` and reaching into it moves that edge back to the panel.
Rect clearOfPanels(Rect available, const std::vector<Rect>& panels);

// The top-left corner that keeps a w x h window wholly inside `area` (its top-left corner
// when the window is larger than the area).
Point keepInside(Point p, int w, int h, Rect area);

// The popup next to an anchor (the tray icon, or the pointer as an empty rectangle):
// centred on it, under it when the anchor lies in the upper half of its screen, above it
// otherwise, and wholly inside the screen's available area.
Point popupAt(Rect anchor, const Screen& screen, int w, int h);

// Whether a point a panel gave for a click on its item can be taken as where the item is: it
// lies on a screen, in the strip a panel keeps for itself (between the screen's edge and its
// available area) or, where no panel strip is known, within `band` of an edge. A point with
// both coordinates under `band` near the origin reads as relative to the icon (as some panels
// send it) and is not trusted unless it lies in a known strip.
bool trustedClick(Point p, const std::vector<Screen>& screens, int band);

// Where the panel's tray most likely is when no click says so: the far end of the strip a
// panel keeps on the screen (right end of a top or bottom bar, bottom end of a side bar), the
// top-right corner when none is known. An empty rectangle for popupAt.
Rect barEnd(const Screen& screen);

// The screen a point lies on, else the one nearest to it; none without screens.
std::optional<Screen> screenFor(Point p, const std::vector<Screen>& screens);

// The mini player's top-left corner, wholly inside the available area (clear of panels) of
// the screen that holds most of it, or of the nearest one when none does. A missing y reads
// as 0. Without a stored x: `margin` from the top-right corner of the primary screen's
// available area.
Point miniOrigin(std::optional<double> storedX, std::optional<double> storedY,
                 const std::vector<Screen>& screens, const Screen& primary, int w, int h,
                 int margin);

// The largest scale, at most 1, at which a w x h window fits inside `area` with `margin` on
// every side; never below `floor`.
double fitScale(int w, int h, Rect area, int margin, double floor = 0.25);

} // namespace Placement
