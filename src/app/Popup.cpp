#include "app/Popup.hpp"

#include "app/ScreenGeometry.hpp"

#include <QVBoxLayout>

namespace {
// A click on the icon first closes the popup (a click outside it), then reaches the icon.
constexpr int kReopenGuardMs = 300;
} // namespace

Popup::Popup(Store& store, QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint), device_(new DeviceView(store, this)) {
    setWindowTitle(QStringLiteral("Dramwell"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoMouseReplay);
    setFixedSize(kWidth, kHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(device_);
}

void Popup::openAt(QRect anchor) {
    device_->screen = Screen::gauge;
    const Placement::Rect a = ScreenGeometry::toRect(anchor);
    const auto screen =
        Placement::screenFor({a.x + a.w / 2, a.y + a.h / 2}, ScreenGeometry::screens());
    if (screen) {
        const Placement::Point p = Placement::popupAt(a, *screen, kWidth, kHeight);
        move(p.x, p.y);
    }
    show();
    raise();
    activateWindow();
    device_->QWidget::update();
}

bool Popup::closedMomentsAgo() const {
    return sinceHidden_.isValid() && sinceHidden_.elapsed() < kReopenGuardMs;
}

void Popup::hideEvent(QHideEvent* e) {
    sinceHidden_.start();
    QWidget::hideEvent(e);
}
