#pragma once

#include <QByteArray>
#include <QRect>

#include <optional>
#include <vector>

// A few questions and commands for sway over its IPC socket ($SWAYSOCK). sway knows what
// Xwayland cannot tell its clients: the area its bars leave free, and it places its floating
// windows itself (centred), so a window that must sit at the tray item is moved there by command.
namespace SwayIpc {

// Whether the session is sway's.
bool available();

// The areas of the visible workspaces, the bars' exclusive zones taken out; empty when sway
// cannot be asked.
std::vector<QRect> workAreas();

// Moves the floating X11 window with this id; false when sway does not know it (yet).
bool moveWindow(unsigned long x11Window, QPoint to);

// The messages' payloads, read out; exposed for tests.
std::vector<QRect> parseWorkspaces(const QByteArray& json);
bool parseCommandReply(const QByteArray& json);

} // namespace SwayIpc
