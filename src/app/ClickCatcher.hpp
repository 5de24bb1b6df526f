#pragma once

#include <QWidget>

#include <functional>

// An invisible window over the work area, just below the popup, that takes the click meant to
// close it. Under Xwayland an X11 program sees no click on the desktop or on Wayland windows,
// and a click on the bare desktop moves no focus, so the popup would otherwise stay open. It
// never takes the focus itself: some compositors (sway) focus every window they map.
class ClickCatcher : public QWidget {
    Q_OBJECT
public:
    ClickCatcher();
    // Covers the area (a screen's work area) and shows.
    void cover(const QRect& area);
    std::function<void()> onClick;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
};
