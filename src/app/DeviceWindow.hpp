#pragma once

#include "app/DeviceView.hpp"

#include <QWidget>

class Store;

// A frameless, see-through top-level window of a fixed size that holds one device. Outside the
// device's rounded body it is clear where the desktop blends windows, and cut away where it
// does not.
class DeviceWindow : public QWidget {
    Q_OBJECT
public:
    DeviceWindow(Store& store, Qt::WindowFlags flags, const QString& title, QSize size);

    DeviceView& device() { return *device_; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    DeviceView* device_;
};
