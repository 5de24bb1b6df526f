/*
 * Asks the X server where a window really is and converts the answer to Qt's logical pixels. It
 * waits for one round trip and returns nothing for a null or hidden window.
 */
#include "app/windows/WindowPlace.hpp"
#include "app/windows/X11Root.hpp"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>

namespace WindowPlace {

std::optional<QPoint> reported(QWidget* window) {
    xcb_connection_t* c = X11Root::connection();
    if (!c || !window || !window->isVisible()) return std::nullopt;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!screen) return std::nullopt;
    // Translating the window's own corner to the root gives its place on the desktop even when the
    // window manager has put it inside a frame.
    const auto cookie = xcb_translate_coordinates(c, static_cast<xcb_window_t>(window->winId()),
                                                  screen->root, 0, 0);
    xcb_translate_coordinates_reply_t* reply = xcb_translate_coordinates_reply(c, cookie, nullptr);
    if (!reply) return std::nullopt;
    // The X server counts device pixels; Qt places windows in logical ones, from each
    // screen's corner, which both share.
    const double dpr = window->devicePixelRatioF();
    // With a screen starting at 1920 and a ratio of 2, a reported x of 2120 becomes 1920 + 200 / 2
    // = 2020.
    const QPoint origin = window->screen() ? window->screen()->geometry().topLeft() : QPoint();
    const QPoint at(origin.x() + int((reply->dst_x - origin.x()) / dpr),
                    origin.y() + int((reply->dst_y - origin.y()) / dpr));
    std::free(reply);
    return at;
}

} // namespace WindowPlace
