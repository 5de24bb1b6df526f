/*
 * Holds one DeviceView edge to edge in a borderless window and chooses at each showing between
 * blended corners and a cut-out shape.
 */
#include "app/DeviceWindow.hpp"

#include "app/Compositing.hpp"

#include <QPainterPath>
#include <QRegion>
#include <QVBoxLayout>

DeviceWindow::DeviceWindow(Store& store, Qt::WindowFlags flags, const QString& title, QSize size)
    : QWidget(nullptr, flags | Qt::FramelessWindowHint), device_(new DeviceView(store, this)) {
    setWindowTitle(title);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(size);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(device_);
    device_->cutToBody = true;
}

// A compositor may have come or gone since the last showing.
void DeviceWindow::showEvent(QShowEvent* e) {
    // An earlier showing may have left a mask, which would still cut the window's edge in whole
    // pixels.
    if (Compositing::active())
        clearMask();
    else
        setMask(QRegion(device_->bodyOutline().toFillPolygon().toPolygon()));
    QWidget::showEvent(e);
}
