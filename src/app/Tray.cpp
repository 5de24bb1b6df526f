/*
 * Shows the tray icon through one of two backends and keeps the last reading, so that it can be
 * handed over whenever a backend appears. show() tries the StatusNotifierItem first and falls back
 * to QSystemTrayIcon when no host is there or publishing fails. setReading() and
 * setLeadingMenuEntry() may come before show(): they store their values, and show() passes them
 * on.
 */
#include "app/Tray.hpp"

#include "app/DBusMenu.hpp"
#include "app/StatusNotifierItem.hpp"
#include "app/TankIcon.hpp"
#include "gfx/StatusIcon.hpp"

#include <QCursor>
#include <QMenu>
#include <QSystemTrayIcon>

Tray::Tray(QMenu* menu, QObject* parent) : QObject(parent), menu_(menu) {
    tooltip_ = {QStringLiteral("Dramwell")}; // until the first reading
}

Tray::~Tray() = default;

void Tray::show() {
    if (icon_ || sni_) return;
    if (StatusNotifierItem::hostAvailable()) {
        sni_ = std::make_unique<StatusNotifierItem>(menu_);
        // The callback is looked up at the time of the click, so the owner may set onActivate
        // after show().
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
        // Filled in before publishing, so the panel's first look already finds the reading and the
        // menu complete.
        apply();
        if (sni_->publish()) return;
        sni_.reset();
    }
    icon_ = std::make_unique<QSystemTrayIcon>();
    icon_->setContextMenu(menu_);
    connect(icon_.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason r) {
                if (r == QSystemTrayIcon::Trigger && onActivate) onActivate(std::nullopt);
                if (r == QSystemTrayIcon::MiddleClick && onSecondaryActivate) onSecondaryActivate();
            });
    apply();
    icon_->show();
}

void Tray::setReading(double fraction, const QStringList& tooltip, const QString& label,
                      const QString& labelGuide) {
    const double f = gfx::iconFraction(fraction); // fractions drawn alike count as one
    // fraction_ is empty before the first reading, so that one counts as a change whatever its
    // value.
    const bool iconChanged = fraction_ != f;
    const bool textChanged = tooltip_ != tooltip || label_ != label || guide_ != labelGuide;
    fraction_ = f;
    tooltip_ = tooltip;
    label_ = label;
    guide_ = labelGuide;
    if (icon_ && iconChanged) icon_->setIcon(QIcon(new TankIconEngine(f)));
    if (icon_ && textChanged) icon_->setToolTip(shownTooltip());
    if (sni_ && (iconChanged || textChanged)) apply();
}

// Hands everything to the backend in use; each tells its panel only of what changed.
void Tray::apply() {
    // A full tank is drawn until a reading arrives.
    const double f = fraction_.value_or(1.0);
    if (sni_) {
        // The first line is the title and the others form the body: {"Dramwell", "a", "b"} gives
        // "Dramwell" and "a\nb".
        const QStringList rest = tooltip_.mid(1);
        sni_->setReading(f, tooltip_.value(0), rest.join(QLatin1Char('\n')), label_, guide_);
    }
    if (icon_) {
        icon_->setIcon(QIcon(new TankIconEngine(f)));
        icon_->setToolTip(shownTooltip());
    }
}

void Tray::setLeadingMenuEntry(const QString& label, std::function<void()> run) {
    leadingLabel_ = label;
    leadingRun_ = std::move(run);
    if (sni_) sni_->menu().setLeadingEntry(leadingLabel_, leadingRun_);
}

std::optional<QRect> Tray::iconGeometry() const {
    if (!icon_) return std::nullopt;
    const QRect g = icon_->geometry();
    // An empty rectangle means the host does not tell where the icon is.
    if (g.isEmpty()) return std::nullopt;
    return g;
}

bool Tray::hostAvailable() const {
    return sni_ != nullptr || QSystemTrayIcon::isSystemTrayAvailable();
}
