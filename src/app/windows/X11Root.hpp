#pragma once

#include <xcb/xcb.h>

// The root window, where X11 window managers hear what clients ask of them (the ICCCM's and
// EWMH's requests and notices go there as events).
namespace X11Root {
// The X connection the program's windows are on; null when they are not on X11 (Wayland, or
// Qt's offscreen platform, which answers as an X11 application without a connection).
xcb_connection_t* connection();
xcb_window_t of(xcb_connection_t* c);
// Sends an event of 32 bytes to the window manager, and flushes.
void tellWindowManager(xcb_connection_t* c, const void* event);
} // namespace X11Root
