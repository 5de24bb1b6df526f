#pragma once

#include "app/windows/DeviceWindow.hpp"

#include "app/windows/ClickCatcher.hpp"
#include "core/system/Clock.hpp"

#include <QPointer>
#include <QRect>

#include <memory>
#include <vector>

// The full-size device in a frameless popup of 360 x 660 (less where the screen is too small)
// beside the tray icon. It closes on a click elsewhere or Escape; every opening starts on the
// gauge screen.
//
// Two kinds of window serve, picked per session: on X11 a Qt::Popup (override-redirect, it
// takes the pointer and keyboard and sees every click elsewhere); under a Wayland compositor
// (the program on Xwayland, or native) and under GNOME Shell, a frameless window the
// compositor manages, which takes the keyboard focus and closes when it loses it: there a popup
// neither gets the keyboard nor sees clicks on other programs' windows, and GNOME's panel must
// see the click on the item that opens its menu, which a popup's grab would take. Under X11
// and Xwayland, invisible windows over the rest of every screen's work area take the click on
// the desktop.
class Popup : public DeviceWindow {
    Q_OBJECT
public:
    static constexpr int kWidth = 360, kHeight = 660;

    explicit Popup(Store& store);

    // Whether this session gets the managed kind.
    static bool managedKind();

    // Opens next to the anchor (the icon's geometry, or the pointer as an empty rectangle).
    void openAt(QRect anchor);
    // Fits and places an open popup again, after the screens changed.
    void screensChanged();
    // Closed just now, by the very click that would otherwise open it again.
    bool closedMomentsAgo() const;
    // A click outside the popup that lands on this window closes the popup and goes on to it,
    // rather than being spent on the closing.
    void passFirstClickTo(QWidget* w) { passTo_ = w; }

protected:
    void hideEvent(QHideEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool event(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    // The rest of a click whose press was handed on, wherever Qt delivers it.
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void placeBySway(QWidget* w, int x, int y, int attempt = 0);
    void coverTheScreens(const std::vector<Placement::Screen>& screens);

    Stopwatch sinceHidden_;
    bool managed_;
    bool catchClicks_ = false;                            // under Xwayland
    std::vector<std::unique_ptr<ClickCatcher>> catchers_; // one for each screen
    bool wasActive_ = false; // the managed kind closes on losing a focus it had
    QPointer<QWidget> passTo_;
    // A press was handed on: the rest of that click follows it. Qt 6.8 gives the moves and the
    // release to the window that had the press, hidden or not (Qt 6.4 gave them to the other).
    bool handedOn_ = false;
    QRect lastAnchor_;
};
