#include "app/tray/Tray.hpp"

#include "app/tray/DBusMenu.hpp"
#include "app/tray/StatusNotifierItem.hpp"
#include "app/tray/TankIcon.hpp"
#include "gfx/StatusIcon.hpp"

#include <QCursor>
#include <QDBusConnection>
#include <QMenu>
#include <QSystemTrayIcon>

Tray::Tray(QMenu* menu, QObject* parent) : QObject(parent), menu_(menu) {
    connect(&hosts_, &HostWatch::changed, this, [this] { choose(); });
    connect(&hosts_, &HostWatch::watcherAppeared, this, [this] {
        if (sni_)
            sni_->registerWithWatcher(); // a new watcher knows no items
        else
            choose();
    });
}

Tray::~Tray() = default;

void Tray::show() {
    if (shown_) return;
    shown_ = true;
    // Waits for the bus, so the first choice rests on an answer already in and not on the initial
    // false.
    hosts_.probeNow();
    choose();
}

// The item is registered with any watcher there is, host or not (a host may come without a
// word); the XEmbed icon serves until a host shows the item, and never beside one.
void Tray::choose() {
    if (!shown_) return;
    if (hosts_.watcherPresent())
        makeOwnItem();
    else if (sni_) {
        sni_.reset();
        hosts_.setItemName({});
    }
    // Where a watcher claims a host, Qt's tray icon would become a second item of its own, not
    // an XEmbed one: then there is no icon until a host lists the item.
    if (sni_ && hosts_.hostAvailable())
        icon_.reset();
    else if (!hosts_.hostClaimed())
        useXEmbed();
    else
        icon_.reset();
    const std::pair<bool, bool> path{hostAvailable(), usesStatusNotifierItem()};
    if (path != path_) {
        path_ = path;
        emit pathChanged();
    }
}

void Tray::makeOwnItem() {
    if (sni_) return;
    sni_ = std::make_unique<StatusNotifierItem>(menu_);
    sni_->onActivate = [this](std::optional<QPoint> at) {
        if (onActivate) onActivate(at);
    };
    sni_->onSecondaryActivate = [this] {
        if (onSecondaryActivate) onSecondaryActivate();
    };
    sni_->onContextMenu = [this](std::optional<QPoint> at) {
        menu_->popup(at.value_or(QCursor::pos()));
    };
    if (leadingRun_) sni_->menu().setLeadingEntry(leadingLabel_, leadingRun_);
    apply();
    if (!sni_->publish()) {
        sni_.reset();
        return;
    }
    hosts_.setItemName(QDBusConnection::sessionBus().baseService());
}

// Qt's tray icon, which embeds itself in an XEmbed tray whenever one is there. Made only while
// no watcher offers a host, so Qt settles on XEmbed rather than an item of its own.
void Tray::useXEmbed() {
    if (icon_) return;
    icon_ = std::make_unique<QSystemTrayIcon>();
    icon_->setContextMenu(menu_);
    connect(icon_.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason r) {
                if (r == QSystemTrayIcon::Trigger && onActivate) onActivate(std::nullopt);
                if (r == QSystemTrayIcon::MiddleClick && onSecondaryActivate) onSecondaryActivate();
            });
    iconDrawn_ = false;
    apply();
    icon_->show();
}

void Tray::setReading(const TrayReading& reading) {
    TrayReading r = reading;
    if (r.fraction) r.fraction = gfx::iconFraction(*r.fraction); // drawn alike: the same
    // Without hasReading_, a first reading equal to the default one would be dropped as unchanged.
    if (hasReading_ && r == reading_) return;
    hasReading_ = true;
    reading_ = r;
    apply();
}

// Hands the reading to the backend in use; each tells its panel only of what changed.
void Tray::apply() {
    if (sni_) sni_->setReading(reading_);
    if (icon_) {
        if (!iconDrawn_ || iconFraction_ != reading_.fraction || iconMarked_ != reading_.marked) {
            iconDrawn_ = true;
            iconFraction_ = reading_.fraction;
            iconMarked_ = reading_.marked;
            icon_->setIcon(QIcon(new TankIconEngine(reading_.fraction, reading_.marked)));
        }
        if (icon_->toolTip() != shownTooltip()) icon_->setToolTip(shownTooltip());
    }
}

std::optional<double> Tray::shownFraction() const {
    if (!hasReading_) return std::nullopt;
    return reading_.fraction;
}

void Tray::setLeadingMenuEntry(const QString& label, std::function<void()> run) {
    leadingLabel_ = label;
    leadingRun_ = std::move(run);
    // With no item yet, the entry waits here until useOwnItem() makes one.
    if (sni_) sni_->menu().setLeadingEntry(leadingLabel_, leadingRun_);
}

std::optional<QRect> Tray::iconGeometry() const {
    if (!icon_) return std::nullopt;
    const QRect g = icon_->geometry();
    if (g.isEmpty()) return std::nullopt;
    return g;
}

bool Tray::hostAvailable() const {
    return usesStatusNotifierItem() || (icon_ && QSystemTrayIcon::isSystemTrayAvailable());
}

bool Tray::usesStatusNotifierItem() const {
    return sni_ && hosts_.hostAvailable();
}
