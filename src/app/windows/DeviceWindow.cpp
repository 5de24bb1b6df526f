#include "app/windows/DeviceWindow.hpp"

#include "app/windows/Compositing.hpp"
#include "app/windows/X11Root.hpp"

#include <QGuiApplication>
#include <QPainterPath>
#include <QRegion>
#include <QVBoxLayout>

#include <xcb/xcb.h>

DeviceWindow::DeviceWindow(Store& store, Qt::WindowFlags flags, const QString& title, QSize size)
    : QWidget(nullptr, flags | Qt::FramelessWindowHint), device_(new DeviceView(store, this)),
      fullSize_(size) {
    setWindowTitle(title);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(size);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(device_);
    device_->cutToBody = true;
}

void DeviceWindow::fitTo(const Placement::Screen& screen) {
    const double k =
        Placement::fitScale(fullSize_.width(), fullSize_.height(), screen.available, kScreenMargin);
    const QSize size(int(fullSize_.width() * k + 0.5), int(fullSize_.height() * k + 0.5));
    if (size != this->size()) setFixedSize(size);
}

// A compositor may have come or gone since the last showing.
void DeviceWindow::showEvent(QShowEvent* e) {
    cutToDevice();
    QWidget::showEvent(e);
}

void DeviceWindow::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    if (isVisible()) cutToDevice();
}

void DeviceWindow::cutToDevice() {
    if (Compositing::active())
        clearMask();
    else
        setMask(QRegion(device_->bodyOutline().toFillPolygon().toPolygon()));
}

// A window hidden while its window manager has yet to map it can be mapped all the same:
// GNOME's mutter, busy at that moment, maps it late and passes over the notice that it was
// withdrawn. Once it is mapped, an unmap is one the manager cannot miss.
bool DeviceWindow::nativeEvent(const QByteArray& type, void* message, qintptr* result) {
    if (type == "xcb_generic_event_t" && !isVisible()) {
        const auto* e = static_cast<const xcb_generic_event_t*>(message);
        if ((e->response_type & 0x7f) == XCB_MAP_NOTIFY &&
            reinterpret_cast<const xcb_map_notify_event_t*>(e)->window == xcb_window_t(winId()))
            unmapAgain();
    }
    return QWidget::nativeEvent(type, message, result);
}

// As a client withdraws a window: unmapped, and told to the root window.
void DeviceWindow::unmapAgain() {
    xcb_connection_t* c = X11Root::connection();
    if (!c) return;
    const auto w = static_cast<xcb_window_t>(winId());
    xcb_unmap_window(c, w);
    xcb_unmap_notify_event_t notice{};
    notice.response_type = XCB_UNMAP_NOTIFY;
    notice.event = X11Root::of(c);
    notice.window = w;
    X11Root::tellWindowManager(c, &notice);
}
