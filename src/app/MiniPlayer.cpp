#include "app/MiniPlayer.hpp"

#include "app/ScreenGeometry.hpp"
#include "app/X11Atom.hpp"
#include "core/Store.hpp"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

namespace {

// A move is over once the window has kept still this long; each write replaces the file.
constexpr int kSettleMs = 400;

} // namespace

MiniPlayer::MiniPlayer(Store& store)
    : DeviceWindow(store, Qt::Tool | Qt::WindowStaysOnTopHint,
                   QStringLiteral("Dramwell Mini Player"), {kWidth, kHeight}),
      store_(store) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    device().look.compact = true;
    device().setupCompactChrome();
    saveTimer_.setSingleShot(true);
    connect(&saveTimer_, &QTimer::timeout, this, [this] { savePosition(); });
}

void MiniPlayer::present() {
    if (!isVisible()) {
        const Placement::Point p = Placement::miniOrigin(
            store_.get(Settings::miniX), store_.get(Settings::miniY), ScreenGeometry::screens(),
            ScreenGeometry::primary(), kWidth, kHeight, kMargin);
        move(p.x, p.y);
        applyDesktopHints();
    }
    show();
    raise();
}

// A Wayland compositor places windows itself and never tells a client where: the position Qt
// reports there is (0, 0), not a place worth remembering over the one stored.
bool MiniPlayer::positionKnown() {
    return QGuiApplication::platformName() != QLatin1String("wayland");
}

void MiniPlayer::moveEvent(QMoveEvent* e) {
    QWidget::moveEvent(e);
    if (isVisible() && positionKnown()) saveTimer_.start(kSettleMs);
}

void MiniPlayer::savePosition() {
    saveTimer_.stop();
    if (!positionKnown()) return;
    const QPoint p = pos();
    if (store_.get(Settings::miniX) != double(p.x())) store_.set(Settings::miniX, double(p.x()));
    if (store_.get(Settings::miniY) != double(p.y())) store_.set(Settings::miniY, double(p.y()));
}

// Qt has no words for "every workspace" and "not in the taskbar"; X11 window managers read
// them from these properties when the window is mapped (Qt keeps them when it adds its own).
void MiniPlayer::applyDesktopHints() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11) return;
    xcb_connection_t* c = x11->connection();
    const auto w = static_cast<xcb_window_t>(winId());
    const xcb_atom_t state = X11Atom::intern(c, "_NET_WM_STATE");
    const xcb_atom_t states[] = {X11Atom::intern(c, "_NET_WM_STATE_SKIP_TASKBAR"),
                                 X11Atom::intern(c, "_NET_WM_STATE_SKIP_PAGER"),
                                 X11Atom::intern(c, "_NET_WM_STATE_STICKY")};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, state, XCB_ATOM_ATOM, 32, 3, states);
    const uint32_t allDesktops = 0xFFFFFFFF;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, X11Atom::intern(c, "_NET_WM_DESKTOP"),
                        XCB_ATOM_CARDINAL, 32, 1, &allDesktops);
    xcb_flush(c);
}
