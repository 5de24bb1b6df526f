/*
 * Tells whether the desktop blends translucent windows. On X11 it asks the server who owns the
 * compositing manager's selection; on other platforms it answers yes at once. Both X11 replies are
 * waited for, so a call there blocks for two round trips.
 */
#include "app/Compositing.hpp"

#include <QGuiApplication>

#include <cstdlib>
#include <string>
#include <xcb/xcb.h>

namespace Compositing {

bool active() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11) return true; // Wayland compositors always blend
    xcb_connection_t* c = x11->connection();
    // A compositing manager owns _NET_WM_CM_S<screen> for the screen it manages.
    const std::string name = "_NET_WM_CM_S0";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.c_str()), nullptr);
    if (!atom) return false;
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr);
    // A failed request leaves owner null, which counts as no compositor.
    const bool owned = owner && owner->owner != XCB_NONE;
    free(owner);
    free(atom);
    return owned;
}

} // namespace Compositing
