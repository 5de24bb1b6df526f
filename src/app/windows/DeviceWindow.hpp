#pragma once

// app/windows: the device on screen: its view under the pointer and keys, the popup and the mini
// player, their places on the screens, and what each window system needs of them.

#include "app/windows/DeviceView.hpp"
#include "core/gauge/Placement.hpp"

#include <QWidget>

class Store;

// A frameless, see-through top-level window that holds one device, at its full size or
// smaller where a screen's work area is too small for it. Outside the
// device's rounded body it is clear where the desktop blends windows, and cut away where it
// does not.
class DeviceWindow : public QWidget {
    Q_OBJECT
public:
    DeviceWindow(Store& store, Qt::WindowFlags flags, const QString& title, QSize size);

    DeviceView& device() { return *device_; }
    // Takes the largest size, up to the full one, that fits the screen's work area with a
    // margin (the device is drawn from vectors: sharp at any size).
    void fitTo(const Placement::Screen& screen);

    static constexpr int kScreenMargin = 16;

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool nativeEvent(const QByteArray& type, void* message, qintptr* result) override;

private:
    void cutToDevice();
    void unmapAgain();

    DeviceView* device_;
    QSize fullSize_;
};
