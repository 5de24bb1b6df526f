#pragma once

// Whether the desktop blends see-through windows over what lies below them. Without a
// compositor (some XFCE and KDE set-ups, plain window managers) the clear parts of a window
// show black, so windows are cut to their shape instead.
namespace Compositing {
bool active();
}
