#include "app/Tray.hpp"

#include "app/TankIcon.hpp"

#include "gfx/StatusIcon.hpp"

#include <QMenu>

Tray::Tray(QMenu* menu, QObject* parent) : QObject(parent) {
    icon_.setContextMenu(menu);
    connect(&icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        if (r == QSystemTrayIcon::Trigger && onActivate) onActivate();
    });
    setReading(1.0, QStringLiteral("Dramwell")); // until the first reading
}

void Tray::show() {
    icon_.show();
}

void Tray::setReading(double fraction, const QString& tooltip) {
    const double f = gfx::iconFraction(fraction); // fractions drawn alike count as one
    if (fraction_ != f) {
        fraction_ = f;
        icon_.setIcon(QIcon(new TankIconEngine(f)));
    }
    if (tooltip_ != tooltip) {
        tooltip_ = tooltip;
        icon_.setToolTip(tooltip);
    }
}

std::optional<QRect> Tray::iconGeometry() const {
    const QRect g = icon_.geometry();
    if (g.isEmpty()) return std::nullopt;
    return g;
}

bool Tray::hostAvailable() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}
