#pragma once

#include <QPoint>

#include <optional>

class QWidget;

// Where the window system says a top-level window is, which may differ from where the program
// asked it to go: a window manager can refuse or change a move. None where it does not tell
// (a Wayland compositor).
namespace WindowPlace {
std::optional<QPoint> reported(QWidget* window);
} // namespace WindowPlace
