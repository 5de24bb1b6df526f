/*
 * Places the full-size device beside an anchor and notes when it was last hidden. A caller asks
 * closedMomentsAgo before openAt, so that the click that closed the popup does not open it again.
 */
#include "app/Popup.hpp"

#include "app/ScreenGeometry.hpp"

namespace {
// A click on the icon first closes the popup (a click outside it), then reaches the icon.
constexpr int kReopenGuardMs = 300;
} // namespace

Popup::Popup(Store& store)
    : DeviceWindow(store, Qt::Popup, QStringLiteral("Dramwell"), {kWidth, kHeight}) {
    setAttribute(Qt::WA_NoMouseReplay);
}

void Popup::openAt(QRect anchor) {
    device().look.screen = Screen::gauge;
    const Placement::Rect a = ScreenGeometry::toRect(anchor);
    // The anchor's centre picks the screen; an empty anchor is its own centre.
    const auto screen =
        Placement::screenFor({a.x + a.w / 2, a.y + a.h / 2}, ScreenGeometry::screens());
    // With no screen found, the window keeps its last position.
    if (screen) {
        const Placement::Point p = Placement::popupAt(a, *screen, kWidth, kHeight);
        move(p.x, p.y);
    }
    show();
    raise();
    activateWindow();
    device().QWidget::update();
}

bool Popup::closedMomentsAgo() const {
    // The timer is invalid until the first hide, so a popup never yet closed answers false.
    return sinceHidden_.isValid() && sinceHidden_.elapsed() < kReopenGuardMs;
}

void Popup::hideEvent(QHideEvent* e) {
    sinceHidden_.start();
    QWidget::hideEvent(e);
}
