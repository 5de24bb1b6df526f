#pragma once

#include "app/windows/DeviceWindow.hpp"

#include <QTimer>

#include <optional>

class Store;

// The compact device in a small frameless window that floats above the others, on every
// workspace and outside the taskbar. It remembers where it was left ("miniX", "miniY": its
// top-left corner in screen coordinates), written once a move has ended.
class MiniPlayer : public DeviceWindow {
    Q_OBJECT
public:
    static constexpr int kWidth = 264, kHeight = 377, kMargin = 24;

    explicit MiniPlayer(Store& store);

    // Places the window where it was left (or in the default corner) and shows it; with
    // `takeFocus` it asks to be the active window too, else it waits for a click.
    void present(bool takeFocus = false);
    // Writes a pending position now.
    void savePosition();
    // Sized and kept inside the work area again, after the screens changed.
    void screensChanged();

protected:
    void moveEvent(QMoveEvent* e) override;

private:
    void applyDesktopHints();
    void place(std::optional<double> x, std::optional<double> y);

    Store& store_;
    QTimer saveTimer_;
};
