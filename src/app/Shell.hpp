#pragma once

#include "app/tray/Tray.hpp"
#include "core/system/Clock.hpp"

#include <QMenu>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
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
    // Ends the program: "Quit Dramwell", or closing the stand-in mini player.
    void quit();
    // Whether the user asked the program to end (nothing else may end it).
    bool quitRequested() const { return quitRequested_; }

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
    bool quitRequested_ = false;
    void buildMenu();
    // Brings the menu's labels and check mark up to the current state.
    void updateMenu();
    void checkTrayHost();
    bool loginItemOn();
    // Where the popup opens: the panel's click where it can be believed, the icon, the last
    // click that could be, the end of the panel's bar.
    QRect popupAnchor(std::optional<QPoint> at);

    Store& store_;
    AppModel& model_;
    QMenu menu_;
    QAction* miniAction_ = nullptr;
    QAction* loginAction_ = nullptr;
    QPointer<QMessageBox> loginError_; // the one "Open at Login" failure shown
    Tray tray_;
    std::optional<QPoint> lastClick_;
    std::unique_ptr<Popup> popup_;
    std::unique_ptr<MiniPlayer> mini_;
    QTimer trayWait_;
    Stopwatch noHostSince_;
    bool miniStandIn_ = false;    // shown because no tray is there, not by choice
    bool hostSeen_ = false;       // a panel has shown the icon this run
    bool menuFromDevice_ = false; // the menu asked for by a right click on a device window
    void menuAt(QPoint at);
    bool noTrayTold_ = false; // once a run
    bool noDataTold_ = false;
    std::string loginProblemTold_;
};
