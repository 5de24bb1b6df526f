#include "app/Shell.hpp"

#include "app/AppModel.hpp"
#include "app/session/CrashReporter.hpp"
#include "app/session/DesktopSession.hpp"
#include "app/session/Notify.hpp"
#include "app/session/Sound.hpp"
#include "app/windows/Accessibility.hpp"
#include "app/windows/MiniPlayer.hpp"
#include "app/windows/Popup.hpp"
#include "app/windows/ScreenGeometry.hpp"
#include "app/windows/SwayIpc.hpp"
#include "core/gauge/Readout.hpp"
#include "core/gauge/Theme.hpp"
#include "core/settings/Autostart.hpp"
#include "core/settings/Store.hpp"
#include "core/system/ClaudeDirs.hpp"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMessageBox>

#include <cstdio>

namespace {

// How long a tray host may take to appear before the mini player stands in for the icon.
constexpr int kTrayWaitMs = 5000;
// Once a panel has shown the icon and gone, the stand-in comes sooner.
constexpr int kTrayLostWaitMs = 2000;
constexpr int kTrayPollMs = 250;
constexpr int kTrayLatePollMs = 2000; // while a panel is there, or the stand-in is up
// Long enough for a panel's menu to close and let go of the pointer: the popup takes the pointer
// to see clicks elsewhere, and cannot while the menu holds it.
constexpr int kAfterMenuMs = 250;
// How near a screen's edge a panel's click must lie to be taken as the item's place.
constexpr int kEdgeBand = 64;

// Under Xwayland the pointer's position is where it last was over one of our X11 windows.
bool pointerIsStale() {
    return DesktopSession::nativeWayland() || DesktopSession::wayland() ||
           qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
}

} // namespace

Shell::Shell(Store& store, AppModel& model, QObject* parent)
    : QObject(parent), store_(store), model_(model), tray_(&menu_) {
    Accessibility::install();
    // The menu opening (the panel asks for it first) means a click on the item: that closes
    // the popup, as a click elsewhere would.
    connect(&menu_, &QMenu::aboutToShow, this, [this] {
        updateMenu();
        if (popup_ && popup_->isVisible() && !menuFromDevice_) popup_->hide();
        menuFromDevice_ = false;
    });
    tray_.onActivate = [this](std::optional<QPoint> at) { togglePopup(at); };
    tray_.onSecondaryActivate = [this] { refreshNow(); };
    // GNOME's panel shows only the menu on a click: the gauge gets an entry of its own there.
    if (DesktopSession::gnome())
        tray_.setLeadingMenuEntry(QStringLiteral("Show Gauge"), [this] {
            QTimer::singleShot(kAfterMenuMs, this, [this] { openPopup(); });
        });
    buildMenu(); // a tray that reads the menu before the first opening sees it whole
}

Shell::~Shell() = default;

void Shell::start() {
    // A login entry written before the program was moved would start nothing.
    const std::string self = QCoreApplication::applicationFilePath().toStdString();
    for (const std::string& entry : {Autostart::entryPath(), Autostart::formerEntryPath()})
        if (const auto error = Autostart::followMove(entry, self))
            std::fprintf(stderr, "dramwell: %s\n", error->c_str());
    tray_.show();
    popup_ = std::make_unique<Popup>(store_);
    popup_->device().onPopout = [this] { toggleMini(); };
    popup_->device().onContextMenu = [this](QPoint at) { menuAt(at); };
    // The menu's shortcuts work in the device's windows too, as the menu shows them.
    popup_->addActions(menu_.actions());

    // A monitor plugged or unplugged, a panel moved, the density changed.
    ScreenGeometry::followChanges(this, [this] {
        QTimer::singleShot(0, this, [this] { // once the screens have settled
            if (popup_) popup_->screensChanged();
            if (mini_) mini_->screensChanged();
        });
    });

    Notify::setOnShown([] { SFX::playTail("shield_recharge", 2, 0.35f); });
    Notify::rearm(store_, store_.clock());

    model_.onUpdate = [this] { refreshUI(); };
    model_.start();
    refreshUI();
    if (store_.get(Settings::miniOpen)) showMini();
    QTimer::singleShot(0, this, [] { CrashReporter::presentPendingIfNeeded(); });
    // Panels come and go for the whole run: an XEmbed tray is only seen by asking.
    connect(&trayWait_, &QTimer::timeout, this, [this] { checkTrayHost(); });
    connect(&tray_, &Tray::pathChanged, this, [this] { checkTrayHost(); });
    checkTrayHost();
}

void Shell::checkTrayHost() {
    if (tray_.hostAvailable()) {
        noHostSince_.invalidate();
        hostSeen_ = true;
        // A panel that came late (after the program, at login) takes over from the stand-in,
        // unless the mini player has since been chosen.
        if (miniStandIn_ && mini_) mini_->hide();
        miniStandIn_ = false;
        // The panel's watcher says itself when it goes; only an XEmbed tray must be asked.
        if (tray_.usesStatusNotifierItem())
            trayWait_.stop();
        else
            trayWait_.start(kTrayLatePollMs);
        return;
    }
    if (!noHostSince_.isValid()) {
        noHostSince_.start();
        trayWait_.start(kTrayPollMs);
    }
    if (miniStandIn_ || miniVisible() ||
        noHostSince_.elapsed() < (hostSeen_ ? kTrayLostWaitMs : kTrayWaitMs))
        return;
    std::fputs("dramwell: no system tray to show the icon in; showing the mini player "
               "instead\n",
               stderr);
    showMini(false); // the tray may be back next time: not a choice to remember
    miniStandIn_ = true;
    updateMenu();
    if (!noTrayTold_) {
        noTrayTold_ = true;
        Notify::message(QStringLiteral(
            "This desktop shows no tray icons, so Dramwell shows its mini player instead "
            "(right-click it for the menu). On GNOME, the AppIndicator extension shows tray "
            "icons: Debian package gnome-shell-extension-appindicator."));
    }
    trayWait_.start(kTrayLatePollMs);
}

void Shell::refreshUI() {
    const GaugeState& s = model_.state();
    const Theme theme = Theme::by(store_.get(Settings::themeID));
    const UsageReader::Totals totals{model_.todayTokens(), model_.lifetimeTokens()};
    if (popup_) popup_->device().update(s, theme, totals);
    if (mini_) mini_->device().update(s, theme, totals);
    const bool weekly = store_.get(Settings::menuWeekly);
    if (s.noData && !noDataTold_) {
        noDataTold_ = true;
        Notify::message(QString::fromStdString(std::string(Readout::kNoLogs) + " in " +
                                               ClaudeDirs::join(s.lookedIn) +
                                               ". The gauge starts once Claude Code has run."));
    }
    TrayReading r;
    r.fraction = s.noData ? std::nullopt : std::optional<double>(s.tankFraction());
    r.marked = !s.noData && s.otherBinding();
    r.tooltip.clear();
    for (const auto& line : Readout::tooltipLines(s, weekly))
        r.tooltip << QString::fromStdString(line);
    r.label = QLatin1Char(' ') + QString::fromStdString(Readout::percentReadout(s, weekly));
    r.labelGuide = QLatin1Char(' ') + QString::fromStdString(Readout::labelGuide(s, weekly));
    r.accessible = QString::fromStdString(Readout::a11yReadout(s));
    tray_.setReading(r);
}

void Shell::togglePopup(std::optional<QPoint> at) {
    if (popup_->isVisible()) {
        popup_->hide();
        return;
    }
    if (popup_->closedMomentsAgo()) return; // this click already closed it
    openPopup(at);
}

void Shell::openPopup(std::optional<QPoint> at) {
    if (popup_->isVisible()) {
        popup_->raise();
        return;
    }
    popup_->openAt(popupAnchor(at));
}

QRect Shell::popupAnchor(std::optional<QPoint> at) {
    const auto screens = ScreenGeometry::screens();
    const auto trusted = [&](QPoint p) {
        // sway's bars are Wayland clients: they know the click only within their own surface.
        if (SwayIpc::available()) return false;
        return Placement::trustedClick({p.x(), p.y()}, screens, kEdgeBand);
    };
    if (at && trusted(*at)) {
        lastClick_ = *at;
        return QRect(*at, QSize(0, 0));
    }
    if (const auto icon = tray_.iconGeometry()) return *icon;
    if (!pointerIsStale() && trusted(QCursor::pos())) return QRect(QCursor::pos(), QSize(0, 0));
    if (lastClick_) return QRect(*lastClick_, QSize(0, 0));
    return ScreenGeometry::toQRect(Placement::barEnd(ScreenGeometry::primary()));
}

void Shell::quit() {
    quitRequested_ = true;
    QCoreApplication::quit();
}

bool Shell::popupVisible() const {
    return popup_ && popup_->isVisible();
}

void Shell::showMini(bool remember) {
    if (!mini_) {
        mini_ = std::make_unique<MiniPlayer>(store_);
        // Standing in for a tray that is not there, the mini player is the program: closing it
        // ends it, as nothing would be left to bring it back from.
        mini_->device().onClose = [this] {
            if (!miniStandIn_) return hideMini();
            mini_->savePosition();
            quit();
        };
        mini_->device().onContextMenu = [this](QPoint at) { menuAt(at); };
        mini_->addActions(menu_.actions());
        popup_->passFirstClickTo(mini_.get());
        mini_->device().update(model_.state(), Theme::by(store_.get(Settings::themeID)),
                               {model_.todayTokens(), model_.lifetimeTokens()});
    }
    // Out of the popup that had the keyboard, the keyboard goes along: else no window would have
    // it.
    mini_->present(popup_ && popup_->isVisible() && popup_->isActiveWindow());
    miniStandIn_ = false;
    if (remember) store_.set(Settings::miniOpen, true);
    if (popup_) popup_->hide();
    updateMenu();
}

// The tray's menu at the pointer, over the device window that asked for it.
void Shell::menuAt(QPoint at) {
    menuFromDevice_ = true;
    menu_.popup(at);
}

void Shell::hideMini() {
    miniStandIn_ = false;
    if (!mini_) return;
    mini_->savePosition();
    mini_->hide();
    store_.set(Settings::miniOpen, false);
    updateMenu();
}

void Shell::toggleMini() {
    if (miniVisible())
        hideMini();
    else
        showMini();
}

bool Shell::miniVisible() const {
    return mini_ && mini_->isVisible();
}

void Shell::refreshNow() {
    model_.reload(true);
}

// What the login entries really are; an entry that cannot be read is told once.
bool Shell::loginItemOn() {
    std::string why;
    const bool on = Autostart::enabled(Autostart::entryPath(), &why) ||
                    Autostart::enabled(Autostart::formerEntryPath(), &why);
    if (why != loginProblemTold_) {
        loginProblemTold_ = why;
        if (!why.empty()) {
            std::fprintf(stderr, "dramwell: %s\n", why.c_str());
            Notify::message(QString::fromStdString(why));
        }
    }
    return on;
}

void Shell::toggleLoginItem() {
    const bool on = !loginItemOn();
    auto error = Autostart::setEnabled(Autostart::entryPath(), on,
                                       QCoreApplication::applicationFilePath().toStdString());
    // An entry of an earlier build would start the program a second time.
    if (!error) error = Autostart::setEnabled(Autostart::formerEntryPath(), false, "");
    updateMenu();
    if (!error) return;
    // One box, without a loop of its own: clicks that fail again while it is up only bring it
    // to the front with the latest reason.
    if (!loginError_) {
        loginError_ = new QMessageBox(QMessageBox::Warning, QStringLiteral("Dramwell"),
                                      QStringLiteral("Couldn't change “Open at Login.”"));
        loginError_->setAttribute(Qt::WA_DeleteOnClose);
    }
    loginError_->setInformativeText(QString::fromStdString(*error));
    loginError_->show();
    loginError_->raise();
    loginError_->activateWindow();
}

void Shell::buildMenu() {
    QAction* refresh =
        menu_.addAction(QIcon::fromTheme(QStringLiteral("view-refresh")),
                        QStringLiteral("Refresh Now"), this, [this] { refreshNow(); });
    refresh->setShortcut(QKeySequence(QStringLiteral("Ctrl+R")));
    miniAction_ =
        menu_.addAction(QStringLiteral("Show Mini Player"), this, [this] { toggleMini(); });
    miniAction_->setShortcut(QKeySequence(QStringLiteral("Ctrl+M")));
    loginAction_ =
        menu_.addAction(QStringLiteral("Open at Login"), this, [this] { toggleLoginItem(); });
    loginAction_->setCheckable(true);
    menu_.addSeparator();
    QAction* quit = menu_.addAction(QStringLiteral("Quit Dramwell"), this, &Shell::quit);
    quit->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
    updateMenu();
}

// The entries stay; only what they say changes, so a panel that keeps the menu it read is told
// entry by entry.
void Shell::updateMenu() {
    miniAction_->setText(miniVisible() ? QStringLiteral("Hide Mini Player")
                                       : QStringLiteral("Show Mini Player"));
    miniAction_->setVisible(!miniStandIn_); // hiding the stand-in would leave nothing
    loginAction_->setChecked(loginItemOn());
}
