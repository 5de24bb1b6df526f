/*
 * Waits for the server's answer on every call; the 0 lets the server create a name it does not
 * know.
 */
#include "app/windows/X11Atom.hpp"

#include <cstdlib>
#include <cstring>

namespace X11Atom {

xcb_atom_t intern(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
    xcb_atom_t a = XCB_ATOM_NONE;
    if (r) a = r->atom;
    free(r);
    return a;
}

} // namespace X11Atom
