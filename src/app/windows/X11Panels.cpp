/*
 * Finds the panels by reading the window manager's client list from the root window and keeping
 * the windows whose type includes dock. Each one's size and place are then asked of the server and
 * scaled to logical pixels. The list is empty when the connection, an atom or the client list
 * cannot be had.
 */
#include "app/windows/X11Panels.hpp"

#include "app/windows/X11Atom.hpp"
#include "app/windows/X11Root.hpp"

#include <QGuiApplication>
#include <QScreen>

#include <cstdlib>
#include <xcb/xcb.h>

namespace {

// Owns a reply that xcb allocated with malloc and frees it on every way out, `continue` included.
// Property values point into the reply, so it must outlive their use.
template <class T> struct Reply {
    T* p;
    ~Reply() { std::free(p); }
};

// A window may carry several types, so the whole list is searched. The property's length is
// requested in 32-bit units, here up to 32 atoms, but reported in bytes, hence the division by 4.
bool isDock(xcb_connection_t* c, xcb_window_t w, xcb_atom_t type, xcb_atom_t dock) {
    const Reply<xcb_get_property_reply_t> r{
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, type, XCB_ATOM_ATOM, 0, 32), nullptr)};
    if (!r.p || r.p->format != 32) return false;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(r.p));
    const int n = xcb_get_property_value_length(r.p) / 4;
    for (int i = 0; i < n; ++i)
        if (atoms[i] == dock) return true;
    return false;
}

} // namespace

namespace X11Panels {

std::vector<QRect> drawn() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return {};
    xcb_connection_t* c = X11Root::connection();
    if (!c) return {};
    const xcb_window_t root = X11Root::of(c);
    const xcb_atom_t list = X11Atom::intern(c, "_NET_CLIENT_LIST");
    const xcb_atom_t type = X11Atom::intern(c, "_NET_WM_WINDOW_TYPE");
    const xcb_atom_t dock = X11Atom::intern(c, "_NET_WM_WINDOW_TYPE_DOCK");
    if (list == XCB_ATOM_NONE || type == XCB_ATOM_NONE || dock == XCB_ATOM_NONE) return {};
    const Reply<xcb_get_property_reply_t> clients{xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, list, XCB_ATOM_WINDOW, 0, 4096), nullptr)};
    if (!clients.p || clients.p->format != 32) return {};
    const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(clients.p));
    const int n = xcb_get_property_value_length(clients.p) / 4;
    // Native pixels to the screens' logical ones.
    const QScreen* s = QGuiApplication::primaryScreen();
    // The primary screen's ratio serves for all panels: at 2, a panel of 3840 x 88 at 0,2072
    // becomes 1920 x 44 at 0,1036.
    const double ratio = s ? s->devicePixelRatio() : 1.0;
    std::vector<QRect> out;
    for (int i = 0; i < n; ++i) {
        const xcb_window_t w = windows[i];
        if (!isDock(c, w, type, dock)) continue;
        const Reply<xcb_get_geometry_reply_t> g{
            xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr)};
        // A window's geometry is relative to its parent, so only the size is taken from it and the
        // position comes from this translation.
        const Reply<xcb_translate_coordinates_reply_t> at{xcb_translate_coordinates_reply(
            c, xcb_translate_coordinates(c, w, root, 0, 0), nullptr)};
        // A window can disappear after the list was read; only that one is skipped.
        if (!g.p || !at.p) continue;
        out.emplace_back(
            static_cast<int>(at.p->dst_x / ratio), static_cast<int>(at.p->dst_y / ratio),
            static_cast<int>(g.p->width / ratio), static_cast<int>(g.p->height / ratio));
    }
    return out;
}

} // namespace X11Panels
