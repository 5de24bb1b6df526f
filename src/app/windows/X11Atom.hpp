#pragma once

#include <xcb/xcb.h>

// An X11 atom by name (XCB_ATOM_NONE when the server does not answer).
namespace X11Atom {
xcb_atom_t intern(xcb_connection_t* c, const char* name);
}
