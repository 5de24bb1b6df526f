#include "app/windows/ScreenGeometry.hpp"

#include "app/windows/SwayIpc.hpp"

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
// Under sway, Xwayland reports no struts: the free area is the visible workspace's.
Placement::Screen of(const QScreen* s, const std::vector<QRect>& swayAreas) {
    QRect available = s->availableGeometry();
    for (const QRect& area : swayAreas)
        if (s->geometry().contains(area.center())) available = area & s->geometry();
    return {toRect(s->geometry()), toRect(available)};
}

std::vector<QRect> swayAreas() {
    return SwayIpc::available() ? SwayIpc::workAreas() : std::vector<QRect>{};
}
} // namespace

std::vector<Placement::Screen> screens() {
    const auto areas = swayAreas();
    std::vector<Placement::Screen> out;
    for (const QScreen* s : QGuiApplication::screens()) out.push_back(of(s, areas));
    return out;
}

Placement::Screen primary() {
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? of(s, swayAreas()) : Placement::Screen{};
}

void followChanges(QObject* context, std::function<void()> changed) {
    const auto watch = [context, changed](QScreen* s) {
        QObject::connect(s, &QScreen::geometryChanged, context, changed);
        QObject::connect(s, &QScreen::availableGeometryChanged, context, changed);
        QObject::connect(s, &QScreen::logicalDotsPerInchChanged, context, changed);
    };
    for (QScreen* s : QGuiApplication::screens()) watch(s);
    QObject::connect(qGuiApp, &QGuiApplication::screenAdded, context, [watch, changed](QScreen* s) {
        watch(s);
        changed();
    });
    QObject::connect(qGuiApp, &QGuiApplication::screenRemoved, context, changed);
}

} // namespace ScreenGeometry
