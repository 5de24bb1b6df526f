#pragma once

// app/session: the program's services in the desktop session: notifications, sounds, the crash
// reporter, the one running copy, the status service, and what the session is.

// What the desktop session says it is, from the variables the session manager sets; readable
// before the toolkit is up.
namespace DesktopSession {
// The session's desktop is GNOME (XDG_CURRENT_DESKTOP names it).
bool gnome();
// The session is a Wayland one, whichever platform this program drew itself on.
bool wayland();
// This program draws as a native Wayland client.
bool nativeWayland();
} // namespace DesktopSession
