#include "app/Shell.hpp"

#include "app/AppModel.hpp"
#include "app/CrashReporter.hpp"
#include "app/MiniPlayer.hpp"
#include "app/Notify.hpp"
#include "app/Popup.hpp"
#include "app/Sound.hpp"
#include "core/Autostart.hpp"
#include "core/Readout.hpp"
#include "core/Store.hpp"
#include "core/Theme.hpp"

#include <QCoreApplication>
#include <QCursor>
#include <QMessageBox>

#include <cstdio>

namespace {

// How long a tray host may take to appear before the mini player stands in for the icon.
constexpr int kTrayWaitMs = 5000;
constexpr int kTrayPollMs = 250;
constexpr int kTrayLatePollMs = 2000; // once the stand-in is up

} // namespace

Shell::Shell(Store& store, AppModel& model, QObject* parent)
    : QObject(parent), store_(store), model_(model), tray_(&menu_) {
    connect(&menu_, &QMenu::aboutToShow, this, [this] { rebuildMenu(); });
    tray_.onActivate = [this](std::optional<QPoint> at) { togglePopup(at); };
    tray_.onSecondaryActivate = [this] { refreshNow(); };
    // GNOME's panel shows only the menu on a click: the gauge gets an entry of its own there.
    if (qEnvironmentVariable("XDG_CURRENT_DESKTOP").contains(QLatin1String("GNOME")))
        tray_.setLeadingMenuEntry(QStringLiteral("Show Gauge"), [this] { openPopup(); });
    rebuildMenu(); // a tray that reads the menu before the first opening sees it whole
}

Shell::~Shell() = default;

void Shell::start() {
    tray_.show();
    popup_ = std::make_unique<Popup>(store_);
    popup_->device().onPopout = [this] { toggleMini(); };

    Notify::setOnShown([] { SFX::playTail("shield_recharge", 2, 0.35f); });
    Notify::rearm(store_, store_.clock());

    model_.onUpdate = [this] { refreshUI(); };
    model_.start();
    refreshUI();
    if (store_.get(Settings::miniOpen)) showMini();
    QTimer::singleShot(0, this, [] { CrashReporter::presentPendingIfNeeded(); });
    waitForTrayHost();
}

void Shell::waitForTrayHost() {
    if (tray_.hostAvailable()) return;
    trayWait_.setInterval(kTrayPollMs);
    connect(&trayWait_, &QTimer::timeout, this, [this] {
        if (tray_.hostAvailable()) {
            trayWait_.stop();
            // A panel that came late (after the program, at login) takes over from the
            // stand-in, unless the mini player has since been chosen.
            if (miniStandIn_ && mini_) mini_->hide();
            miniStandIn_ = false;
            return;
        }
        if (miniStandIn_ || ++trayWaitTicks_ * kTrayPollMs < kTrayWaitMs) return;
        std::fputs("dramwell: no system tray to show the icon in; showing the mini player "
                   "instead\n",
                   stderr);
        showMini(false); // the tray may be back next time: not a choice to remember
        miniStandIn_ = true;
        trayWait_.setInterval(kTrayLatePollMs);
    });
    trayWait_.start();
}

void Shell::refreshUI() {
    const GaugeState& s = model_.state();
    const Theme theme = Theme::by(store_.get(Settings::themeID));
    const Gauge::Totals totals{model_.todayTokens(), model_.lifetimeTokens()};
    if (popup_) popup_->device().update(s, theme, totals);
    if (mini_) mini_->device().update(s, theme, totals);
    const bool weekly = store_.get(Settings::menuWeekly);
    QStringList tip;
    for (const auto& line : Readout::tooltipLines(s, weekly)) tip << QString::fromStdString(line);
    tray_.setReading(s.fraction, tip,
                     QLatin1Char(' ') + QString::fromStdString(Readout::percentReadout(s, weekly)),
                     QLatin1Char(' ') + QString::fromStdString(Readout::widestReadout(weekly)));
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
    // At the click when the panel said where, else at the icon, else at the pointer.
    const QRect anchor = at ? QRect(*at, QSize(0, 0))
                            : tray_.iconGeometry().value_or(QRect(QCursor::pos(), QSize(0, 0)));
    popup_->openAt(anchor);
}

bool Shell::popupVisible() const {
    return popup_ && popup_->isVisible();
}

void Shell::showMini(bool remember) {
    if (!mini_) {
        mini_ = std::make_unique<MiniPlayer>(store_);
        mini_->device().onClose = [this] { hideMini(); };
        mini_->device().update(model_.state(), Theme::by(store_.get(Settings::themeID)),
                               {model_.todayTokens(), model_.lifetimeTokens()});
    }
    mini_->present();
    miniStandIn_ = false;
    if (remember) store_.set(Settings::miniOpen, true);
    if (popup_) popup_->hide();
}

void Shell::hideMini() {
    miniStandIn_ = false;
    if (!mini_) return;
    mini_->savePosition();
    mini_->hide();
    store_.set(Settings::miniOpen, false);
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

namespace {
bool loginItemOn() {
    return Autostart::enabled(Autostart::entryPath()) ||
           Autostart::enabled(Autostart::formerEntryPath());
}
} // namespace

void Shell::toggleLoginItem() {
    const bool on = !loginItemOn();
    auto error = Autostart::setEnabled(Autostart::entryPath(), on,
                                       QCoreApplication::applicationFilePath().toStdString());
    // An entry of an earlier build would start the program a second time.
    if (!error) error = Autostart::setEnabled(Autostart::formerEntryPath(), false, "");
    if (!error) return;
    QMessageBox box;
    box.setWindowTitle(QStringLiteral("Dramwell"));
    box.setText(QStringLiteral("Couldn't change “Open at Login.”"));
    box.setInformativeText(QString::fromStdString(*error));
    box.exec();
}

void Shell::rebuildMenu() {
    menu_.clear();
    QAction* refresh =
        menu_.addAction(QIcon::fromTheme(QStringLiteral("view-refresh")),
                        QStringLiteral("Refresh Now"), this, [this] { refreshNow(); });
    refresh->setShortcut(QKeySequence(QStringLiteral("Ctrl+R")));
    QAction* mini = menu_.addAction(miniVisible() ? QStringLiteral("Hide Mini Player")
                                                  : QStringLiteral("Show Mini Player"),
                                    this, [this] { toggleMini(); });
    mini->setShortcut(QKeySequence(QStringLiteral("Ctrl+M")));
    QAction* login =
        menu_.addAction(QStringLiteral("Open at Login"), this, [this] { toggleLoginItem(); });
    login->setCheckable(true);
    login->setChecked(loginItemOn());
    menu_.addSeparator();
    QAction* quit = menu_.addAction(QStringLiteral("Quit Dramwell"), qApp, &QCoreApplication::quit);
    quit->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
}
