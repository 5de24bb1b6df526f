#pragma once

#include "app/DeviceView.hpp"

#include <QWidget>

class Store;

// A frameless, see-through top-level window of a fixed size that holds one device.
class DeviceWindow : public QWidget {
    Q_OBJECT
public:
    DeviceWindow(Store& store, Qt::WindowFlags flags, const QString& title, QSize size);

    DeviceView& device() { return *device_; }

private:
    DeviceView* device_;
};
