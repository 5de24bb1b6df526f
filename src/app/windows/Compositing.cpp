#include "app/windows/Compositing.hpp"

#include "app/windows/X11Atom.hpp"

#include <QGuiApplication>

#include <cstdlib>
#include <xcb/xcb.h>

namespace Compositing {

bool active() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11) return true; // Wayland compositors always blend
    xcb_connection_t* c = x11->connection();
    // A compositing manager owns _NET_WM_CM_S<screen> for the screen it manages.
    const xcb_atom_t selection = X11Atom::intern(c, "_NET_WM_CM_S0");
    if (selection == XCB_ATOM_NONE) return false;
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
    const bool owned = owner && owner->owner != XCB_NONE;
    free(owner);
    return owned;
}

} // namespace Compositing
