/*
 * Gives access to the X server over Qt's own connection, which Qt owns and callers must not close.
 */
#include "app/windows/X11Root.hpp"

#include <QGuiApplication>

namespace X11Root {

xcb_connection_t* connection() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t of(xcb_connection_t* c) {
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

void tellWindowManager(xcb_connection_t* c, const void* event) {
    // These masks address the event to the client managing the root's children, the window
    // manager.
    xcb_send_event(c, 0, of(c),
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   static_cast<const char*>(event));
    // xcb buffers requests, so without this the event could wait.
    xcb_flush(c);
}

} // namespace X11Root
