#include "app/windows/DeviceWindow.hpp"

#include "app/windows/Compositing.hpp"

#include <QPainterPath>
#include <QRegion>
#include <QVBoxLayout>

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
