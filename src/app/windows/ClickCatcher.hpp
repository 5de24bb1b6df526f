#pragma once

#include <QWidget>

#include <functional>
#include <vector>

// An invisible window over one screen's work area, with holes where the popup (and the mini
// player) are, that takes the click meant to close the popup. Under Xwayland an X11 program
// sees no click on the desktop or on Wayland windows, and a click on the bare desktop moves no
// focus, so the popup would otherwise stay open. It bypasses the window manager where it can:
// managed, a window the size of a screen is made full screen on whichever monitor the
// compositor picks (mutter). sway gives such a window no clicks: there it is managed, and
// never takes the focus (sway focuses every window it maps).
class ClickCatcher : public QWidget {
    Q_OBJECT
public:
    explicit ClickCatcher(bool bypassWindowManager);
    // Covers the area (a screen's work area) but for the holes, and shows.
    void cover(const QRect& area, const std::vector<QRect>& holes);
    std::function<void()> onClick;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
};
