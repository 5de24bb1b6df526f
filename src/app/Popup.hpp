#pragma once

#include "app/DeviceWindow.hpp"

#include <QElapsedTimer>
#include <QRect>

// The full-size device in a frameless popup of 360 x 660 beside the tray icon. It closes on a
// click elsewhere or Escape; every opening starts on the gauge screen.
class Popup : public DeviceWindow {
    Q_OBJECT
public:
    static constexpr int kWidth = 360, kHeight = 660;

    explicit Popup(Store& store);

    // Opens next to the anchor (the icon's geometry, or the pointer as an empty rectangle).
    void openAt(QRect anchor);
    // Closed just now, by the very click that would otherwise open it again.
    bool closedMomentsAgo() const;

protected:
    void hideEvent(QHideEvent* e) override;

private:
    QElapsedTimer sinceHidden_;
};
