#pragma once

#include <string_view>

// GNOME's compositor in its logical layout (fractional scaling on) draws X11 programs at 1x and
// scales them up, blurred, on any monitor scaled above 1; a native Wayland program is drawn at
// the monitor's scale there.
namespace DisplayScale {

// Whether that is so, from the text `gdbus` prints for the compositor's
// org.gnome.Mutter.DisplayConfig.GetCurrentState; false for text it cannot read.
bool x11ScaledUp(std::string_view currentState);

} // namespace DisplayScale
