#include "app/DeviceWindow.hpp"

#include <QVBoxLayout>

DeviceWindow::DeviceWindow(Store& store, Qt::WindowFlags flags, const QString& title, QSize size)
    : QWidget(nullptr, flags | Qt::FramelessWindowHint), device_(new DeviceView(store, this)) {
    setWindowTitle(title);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(size);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(device_);
}
