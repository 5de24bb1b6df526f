/*
 * Asks for the focus twice: through Qt, then with a _NET_ACTIVE_WINDOW message to the window
 * manager. Without an X11 connection or the atom, only Qt's request is made.
 */
#include "app/windows/WindowActivation.hpp"

#include "app/windows/X11Atom.hpp"
#include "app/windows/X11Root.hpp"

#include <QGuiApplication>
#include <QWidget>

#include <cstring>
#include <xcb/xcb.h>

namespace WindowActivation {

void activate(QWidget* window) {
    window->activateWindow();
    xcb_connection_t* c = X11Root::connection();
    if (!c) return;
    const xcb_atom_t active = X11Atom::intern(c, "_NET_ACTIVE_WINDOW");
    if (active == XCB_ATOM_NONE) return;
    xcb_client_message_event_t m;
    memset(&m, 0, sizeof m);
    m.response_type = XCB_CLIENT_MESSAGE;
    // The data goes as 32-bit words; those not set below stay zero from the memset.
    m.format = 32;
    m.window = static_cast<xcb_window_t>(window->winId());
    m.type = active;
    m.data.data32[0] = 2; // source: a pager, acting for the user
    m.data.data32[1] = XCB_CURRENT_TIME;
    X11Root::tellWindowManager(c, &m);
}

} // namespace WindowActivation
