#pragma once

class QWidget;

// Gives a window the keyboard focus the user asked for with a click on the panel's item. On
// X11 the request goes to the window manager as a pager's (source 2): the click reached the
// panel, not this program, so the program's own last input time is too old and a compositor's
// focus-stealing prevention would otherwise keep the focus where it was.
namespace WindowActivation {
void activate(QWidget* window);
}
