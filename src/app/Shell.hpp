#pragma once

#include "app/Tray.hpp"

#include <QMenu>
#include <QObject>
#include <QTimer>

#include <memory>

class AppModel;
class MiniPlayer;
class Popup;
class Store;

// The running tray application: owns the tray icon and its menu, the popup's and the mini
// player's devices, and joins them to the model, the settings and the notifications.
class Shell : public QObject {
    Q_OBJECT
public:
    Shell(Store& store, AppModel& model, QObject* parent = nullptr);
    ~Shell() override;

    // Everything after the crash reporter, in order: tray, popup, notifications, the model,
    // one redraw, the mini player if it was open, then (once the loop runs) a pending report.
    void start();

    // Pushes the model's state into the icon, the tooltip and both devices.
    void refreshUI();

    // At the panel's position of the click when it gave one.
    void togglePopup(std::optional<QPoint> at = std::nullopt);
    // Opens the popup (a second launch asks for this); never closes it.
    void openPopup(std::optional<QPoint> at = std::nullopt);
    bool popupVisible() const;

    // Shows the mini player; `remember` writes "miniOpen".
    void showMini(bool remember = true);
    void hideMini();
    void toggleMini();
    bool miniVisible() const;

    void refreshNow();
    void toggleLoginItem();

    QMenu& menu() { return menu_; }
    Tray& tray() { return tray_; }

private:
    void rebuildMenu();
    void waitForTrayHost();

    Store& store_;
    AppModel& model_;
    QMenu menu_;
    Tray tray_;
    std::unique_ptr<Popup> popup_;
    std::unique_ptr<MiniPlayer> mini_;
    QTimer trayWait_;
    int trayWaitTicks_ = 0;
    bool miniStandIn_ = false; // shown because no tray is there, not by choice
};
