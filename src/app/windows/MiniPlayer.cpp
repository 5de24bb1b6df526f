#include "app/windows/MiniPlayer.hpp"
#include "app/windows/X11Root.hpp"

#include "app/windows/ScreenGeometry.hpp"
#include "app/windows/WindowPlace.hpp"
#include "app/windows/X11Atom.hpp"
#include "core/settings/Store.hpp"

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

void MiniPlayer::present(bool takeFocus) {
    if (!isVisible()) {
        place(store_.get(Settings::miniX), store_.get(Settings::miniY));
        applyDesktopHints();
    }
    show();
    raise();
    if (takeFocus) activateWindow();
    // The device has the keys once the window is active, from a click or the window manager.
    device().setFocus(Qt::OtherFocusReason);
}

// Sized for the screen it goes on, then wholly inside that screen's work area.
void MiniPlayer::place(std::optional<double> x, std::optional<double> y) {
    const auto screens = ScreenGeometry::screens();
    const Placement::Screen primary = ScreenGeometry::primary();
    const auto origin = [&] {
        return Placement::miniOrigin(x, y, screens, primary, width(), height(), kMargin);
    };
    // The size depends on the screen, and the screen on the place: fit, then place again.
    Placement::Point p = origin();
    if (const auto screen =
            Placement::screenFor({p.x + width() / 2, p.y + height() / 2}, screens)) {
        fitTo(*screen);
        p = origin();
    }
    move(p.x, p.y);
}

void MiniPlayer::screensChanged() {
    if (!isVisible()) return;
    const QPoint at = WindowPlace::reported(this).value_or(pos());
    place(double(at.x()), double(at.y()));
}

void MiniPlayer::moveEvent(QMoveEvent* e) {
    QWidget::moveEvent(e);
    if (isVisible()) saveTimer_.start(kSettleMs);
}

// Only a place the window system reports: a move a window manager refused (sway) or one it
// cannot tell (a Wayland compositor, where Qt reads (0, 0)) is not worth remembering.
void MiniPlayer::savePosition() {
    saveTimer_.stop();
    const auto p = WindowPlace::reported(this);
    if (!p) return;
    if (store_.get(Settings::miniX) != double(p->x())) store_.set(Settings::miniX, double(p->x()));
    if (store_.get(Settings::miniY) != double(p->y())) store_.set(Settings::miniY, double(p->y()));
}

// Qt has no words for "every workspace" and "not in the taskbar"; X11 window managers read
// them from these properties when the window is mapped (Qt keeps them when it adds its own).
void MiniPlayer::applyDesktopHints() {
    xcb_connection_t* c = X11Root::connection();
    if (!c) return;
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
