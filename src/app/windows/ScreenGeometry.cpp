/*
 * Builds Placement's picture of the desktop afresh on every call: for each screen its full
 * rectangle and the part free for windows. The free part starts as Qt's available geometry, is
 * replaced by sway's workspace area where there is one, and is then kept clear of the drawn
 * panels. Nothing is cached, so a caller learns through followChanges when to ask again.
 */
#include "app/windows/ScreenGeometry.hpp"

#include "app/windows/SwayIpc.hpp"
#include "app/windows/X11Panels.hpp"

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
// Under sway, Xwayland reports no struts: the free area is the visible workspace's. A panel
// drawn into the area it reserves (Plasma 6's floating one) is kept clear of too.
Placement::Screen of(const QScreen* s, const std::vector<QRect>& swayAreas,
                     const std::vector<Placement::Rect>& panels) {
    QRect available = s->availableGeometry();
    // A workspace belongs to the screen that holds its centre. On a 1920 x 1080 screen at 0,0, a
    // workspace of 1920 x 1050 at 0,30 has its centre at 959,554 and becomes the free area.
    // Without a match Qt's value stays.
    for (const QRect& area : swayAreas)
        if (s->geometry().contains(area.center())) available = area & s->geometry();
    return {toRect(s->geometry()), Placement::clearOfPanels(toRect(available), panels)};
}

std::vector<Placement::Rect> panels() {
    std::vector<Placement::Rect> out;
    for (const QRect& r : X11Panels::drawn()) out.push_back(toRect(r));
    return out;
}

std::vector<QRect> swayAreas() {
    return SwayIpc::available() ? SwayIpc::workAreas() : std::vector<QRect>{};
}
} // namespace

std::vector<Placement::Screen> screens() {
    // Asked once for all screens, since each answer costs round trips to sway or the X server.
    const auto areas = swayAreas();
    const auto drawn = panels();
    std::vector<Placement::Screen> out;
    for (const QScreen* s : QGuiApplication::screens()) out.push_back(of(s, areas, drawn));
    return out;
}

Placement::Screen primary() {
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? of(s, swayAreas(), panels()) : Placement::Screen{};
}

void followChanges(QObject* context, std::function<void()> changed) {
    // Holds its own copy of `changed`, as it lives on inside the screenAdded connection.
    const auto watch = [context, changed](QScreen* s) {
        QObject::connect(s, &QScreen::geometryChanged, context, changed);
        QObject::connect(s, &QScreen::availableGeometryChanged, context, changed);
        QObject::connect(s, &QScreen::logicalDotsPerInchChanged, context, changed);
    };
    for (QScreen* s : QGuiApplication::screens()) watch(s);
    // A new screen has no connections yet, so it is watched before the change is reported.
    QObject::connect(qGuiApp, &QGuiApplication::screenAdded, context, [watch, changed](QScreen* s) {
        watch(s);
        changed();
    });
    QObject::connect(qGuiApp, &QGuiApplication::screenRemoved, context, changed);
}

} // namespace ScreenGeometry
