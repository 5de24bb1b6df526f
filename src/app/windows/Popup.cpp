/*
 * Opens the device by an anchor rectangle and closes it on Escape, on a press elsewhere or when it
 * loses activation. The constructor picks one of two window kinds: a Qt::Popup, which receives
 * outside presses itself, or a managed tool window, which watches its activation and under xcb
 * lays click catchers over the screens. Opening fits and moves the window before the catchers are
 * cut around it, then shows it after them. A press handed to another window is followed by its
 * moves and release through an application-wide event filter.
 */
#include "app/windows/Popup.hpp"

#include "app/session/DesktopSession.hpp"
#include "app/windows/ScreenGeometry.hpp"
#include "app/windows/SwayIpc.hpp"
#include "app/windows/WindowActivation.hpp"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWindow>

namespace {
// A click on the icon first closes the popup (a click outside it), then reaches the icon.
constexpr int kReopenGuardMs = 300;
// The window's map reaches sway a few milliseconds after show().
constexpr int kSwayRetryMs = 20, kSwayAttempts = 25;
} // namespace

// Called while the base class is being built, so it can depend on no member of the object.
bool Popup::managedKind() {
    return DesktopSession::nativeWayland() || DesktopSession::wayland() || DesktopSession::gnome();
}

Popup::Popup(Store& store)
    : DeviceWindow(store,
                   managedKind() ? Qt::Tool | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint
                                 : Qt::Popup | Qt::NoDropShadowWindowHint,
                   QStringLiteral("Dramwell"), {kWidth, kHeight}),
      managed_(managedKind()) {
    // Qt could otherwise replay the press that closed the popup, on top of the one mousePressEvent
    // hands over itself.
    setAttribute(Qt::WA_NoMouseReplay);
    catchClicks_ = managed_ && QGuiApplication::platformName() == QLatin1String("xcb");
}

void Popup::openAt(QRect anchor) {
    // Drops a hand-on whose release never came, so the filter cannot redirect this opening's
    // pointer events.
    if (std::exchange(handedOn_, false)) qApp->removeEventFilter(this);
    device().look.screen = Screen::gauge;
    device().announce();
    const Placement::Rect a = ScreenGeometry::toRect(anchor);
    const auto screens = ScreenGeometry::screens();
    const auto screen = Placement::screenFor({a.x + a.w / 2, a.y + a.h / 2}, screens);
    std::optional<QPoint> at;
    lastAnchor_ = anchor;
    // With no screen found for the anchor's centre, the window keeps its size and place. Otherwise
    // the fit comes first, since the placement uses the fitted width and height.
    if (screen) {
        fitTo(*screen);
        const Placement::Point p = Placement::popupAt(a, *screen, width(), height());
        at = QPoint(p.x, p.y);
        move(*at);
    }
    // A deactivation counts only after this opening's own activation; a flag left from last time
    // would let an early one close the window.
    wasActive_ = false;
    coverTheScreens(screens); // first: under sway the window mapped last has the focus
    show();
    raise();
    if (at) placeBySway(this, at->x(), at->y());
    if (managed_)
        WindowActivation::activate(this);
    else
        activateWindow();
    // The keys work from the first one pressed, however the popup opened.
    device().setFocus(Qt::PopupFocusReason);
    // DeviceView's three-argument update hides QWidget's, hence the qualified call.
    device().QWidget::update();
}

void Popup::coverTheScreens(const std::vector<Placement::Screen>& screens) {
    if (!catchClicks_) return;
    // Reads the popup's own geometry, so the window must already be fitted and moved.
    std::vector<QRect> holes{geometry()};
    if (passTo_ && passTo_->isVisible()) holes.push_back(passTo_->frameGeometry());
    while (catchers_.size() < screens.size()) {
        catchers_.push_back(std::make_unique<ClickCatcher>(!SwayIpc::available()));
        catchers_.back()->onClick = [this] { hide(); };
    }
    // Catchers are kept for reuse: when three screens become two, the third is only hidden.
    for (size_t i = 0; i < catchers_.size(); ++i) {
        if (i < screens.size()) {
            catchers_[i]->cover(ScreenGeometry::toQRect(screens[i].available), holes);
            placeBySway(catchers_[i].get(), screens[i].available.x, screens[i].available.y);
        } else
            catchers_[i]->hide();
    }
}

// sway centres the floating windows it maps and ignores where the client put them; it moves
// them on command, once it knows the window.
void Popup::placeBySway(QWidget* w, int x, int y, int attempt) {
    if (!SwayIpc::available() || QGuiApplication::platformName() != QLatin1String("xcb")) return;
    if (!w->isVisible() || SwayIpc::moveWindow(w->winId(), {x, y})) return;
    // Counted from attempt 0, 25 retries 20 ms apart end after about 500 ms. The timer's context
    // is w, so destroying w cancels the retry.
    if (attempt < kSwayAttempts)
        QTimer::singleShot(kSwayRetryMs, w,
                           [this, w, x, y, attempt] { placeBySway(w, x, y, attempt + 1); });
}

void Popup::screensChanged() {
    if (isVisible()) openAt(lastAnchor_);
}

bool Popup::closedMomentsAgo() const {
    // Before the first hiding the timer is invalid and the answer is no; 120 ms after one it is
    // yes, at 300 ms no again.
    return sinceHidden_.isValid() && sinceHidden_.elapsed() < kReopenGuardMs;
}

void Popup::hideEvent(QHideEvent* e) {
    sinceHidden_.start();
    for (const auto& c : catchers_) c->hide();
    QWidget::hideEvent(e);
}

void Popup::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        hide();
        return;
    }
    DeviceWindow::keyPressEvent(e);
}

bool Popup::event(QEvent* e) {
    if (managed_ && e->type() == QEvent::WindowActivate) wasActive_ = true;
    if (managed_ && e->type() == QEvent::WindowDeactivate && wasActive_ && isVisible()) hide();
    return DeviceWindow::event(e);
}

// As a Qt::Popup it holds the pointer and sees the press outside it first.
void Popup::mousePressEvent(QMouseEvent* e) {
    handedOn_ = false;
    const QPoint global = e->globalPosition().toPoint();
    QWidget* to = passTo_;
    // A press inside, or with no visible target under it, takes the usual path, where QWidget
    // closes a Qt::Popup pressed outside its bounds.
    if (rect().contains(e->position().toPoint()) || !to || !to->isVisible() ||
        !to->frameGeometry().contains(global) || !to->windowHandle()) {
        DeviceWindow::mousePressEvent(e);
        return;
    }
    hide();
    QMouseEvent press(QEvent::MouseButtonPress, to->mapFromGlobal(e->globalPosition()),
                      e->globalPosition(), e->button(), e->buttons(), e->modifiers());
    QCoreApplication::sendEvent(to->windowHandle(), &press);
    // The button is still down, and its moves and release may keep arriving at this window, so the
    // filter stays until the release.
    if (!handedOn_) qApp->installEventFilter(this);
    handedOn_ = true;
}

bool Popup::eventFilter(QObject* watched, QEvent* e) {
    const bool move = e->type() == QEvent::MouseMove;
    const bool release = e->type() == QEvent::MouseButtonRelease;
    QWidget* to = passTo_;
    if (!handedOn_ || (!move && !release) || !to || !to->windowHandle())
        return DeviceWindow::eventFilter(watched, e);
    const bool toTheOther =
        watched == to || watched == to->windowHandle() ||
        (watched->isWidgetType() && to->isAncestorOf(static_cast<QWidget*>(watched)));
    const bool toThisOne = watched == this || watched == windowHandle();
    // A release already bound elsewhere ends the hand-on and passes untouched.
    if (release && !toThisOne) { // on its way where the press went (Qt 6.4)
        handedOn_ = false;
        qApp->removeEventFilter(this);
        return false;
    }
    if (!toThisOne || toTheOther) return false;
    auto* m = static_cast<QMouseEvent*>(e);
    QMouseEvent same(e->type(), to->mapFromGlobal(m->globalPosition()), m->globalPosition(),
                     m->button(), m->buttons(), m->modifiers());
    // The resent event meets this filter too, but being bound for the other window it is let
    // through, not sent again.
    QCoreApplication::sendEvent(to->windowHandle(), &same);
    if (release) {
        handedOn_ = false;
        qApp->removeEventFilter(this);
    }
    return true;
}
