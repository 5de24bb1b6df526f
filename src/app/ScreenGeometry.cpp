/*
 * Translates Qt's rectangles and screens into Placement's plain types, so that placement can be
 * worked out without Qt. Screens are read afresh on each call.
 */
#include "app/ScreenGeometry.hpp"

#include <QGuiApplication>
#include <QScreen>

namespace ScreenGeometry {

Placement::Rect toRect(const QRect& r) {
    return {r.x(), r.y(), r.width(), r.height()};
}

QRect toQRect(const Placement::Rect& r) {
    return QRect(r.x, r.y, r.w, r.h);
}

namespace {
Placement::Screen of(const QScreen* s) {
    // The whole screen comes first, then the part that panels leave free.
    return {toRect(s->geometry()), toRect(s->availableGeometry())};
}
} // namespace

std::vector<Placement::Screen> screens() {
    std::vector<Placement::Screen> out;
    for (const QScreen* s : QGuiApplication::screens()) out.push_back(of(s));
    return out;
}

Placement::Screen primary() {
    const QScreen* s = QGuiApplication::primaryScreen();
    // Qt returns null when no screen is connected.
    return s ? of(s) : Placement::Screen{};
}

} // namespace ScreenGeometry
