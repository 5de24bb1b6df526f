#include "app/windows/WindowPlace.hpp"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>

namespace WindowPlace {

std::optional<QPoint> reported(QWidget* window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !window || !window->isVisible()) return std::nullopt;
    xcb_connection_t* c = x11->connection();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!screen) return std::nullopt;
    const auto cookie = xcb_translate_coordinates(c, static_cast<xcb_window_t>(window->winId()),
                                                  screen->root, 0, 0);
    xcb_translate_coordinates_reply_t* reply = xcb_translate_coordinates_reply(c, cookie, nullptr);
    if (!reply) return std::nullopt;
    // The X server counts device pixels; Qt places windows in logical ones, from each
    // screen's corner, which both share.
    const double dpr = window->devicePixelRatioF();
    const QPoint origin = window->screen() ? window->screen()->geometry().topLeft() : QPoint();
    const QPoint at(origin.x() + int((reply->dst_x - origin.x()) / dpr),
                    origin.y() + int((reply->dst_y - origin.y()) / dpr));
    std::free(reply);
    return at;
}

} // namespace WindowPlace
