#pragma once

#include <QObject>
#include <QRect>
#include <QString>
#include <QSystemTrayIcon>

#include <functional>
#include <optional>

class QMenu;

// The icon in the desktop's tray: the tank for a fraction, the readout as its tooltip (trays
// show no text beside an icon), a left click reported as activation and the menu on a right
// click. Renews the picture and the tooltip only when they change.
class Tray : public QObject {
    Q_OBJECT
public:
    explicit Tray(QMenu* menu, QObject* parent = nullptr);

    void show();
    void setReading(double fraction, const QString& tooltip);
    // Where the icon sits, when the tray host says so.
    std::optional<QRect> iconGeometry() const;
    // Whether any tray host is there to show the icon.
    static bool hostAvailable();

    std::function<void()> onActivate;

    // What is shown (for tests).
    std::optional<double> shownFraction() const { return fraction_; }
    QString shownTooltip() const { return tooltip_; }

private:
    QSystemTrayIcon icon_;
    std::optional<double> fraction_;
    QString tooltip_;
};
