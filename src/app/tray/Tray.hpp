#pragma once

// app/tray: the tray item: our own StatusNotifierItem and menu over D-Bus, or an XEmbed icon,
// the tank icon, and the watch for a panel that shows them.

#include "app/tray/HostWatch.hpp"
#include "app/tray/TrayReading.hpp"

#include <QObject>
#include <QPoint>
#include <QRect>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QMenu;
class QSystemTrayIcon;
class StatusNotifierItem;

// The icon in the desktop's panel: the tank for a fraction, the readout beside it where the
// panel can show a label (else in the tooltip), a left click reported as activation and the
// menu on a right click. Where a panel takes StatusNotifierItems, the program's own item
// (which passes on where the click was); otherwise the XEmbed tray. Never both shown, and the
// choice follows panels that come and go for the whole run. Renews what is shown only when it
// changes.
class Tray : public QObject {
    Q_OBJECT
public:
    explicit Tray(QMenu* menu, QObject* parent = nullptr);
    ~Tray() override;

    // Chooses the way to the panel and shows the icon.
    void show();
    void setReading(const TrayReading& reading);
    // An entry put in front of the menu where the panel shows only the menu on a click.
    void setLeadingMenuEntry(const QString& label, std::function<void()> run);
    // Where the icon sits, when the tray host says so.
    std::optional<QRect> iconGeometry() const;
    // Whether a panel is there to show the icon.
    bool hostAvailable() const;
    // Whether a panel shows the program's own item.
    bool usesStatusNotifierItem() const;

    // A click, with the panel's position of it when it gave one.
    std::function<void(std::optional<QPoint>)> onActivate;
    std::function<void()> onSecondaryActivate;

    // What is shown (for tests).
    std::optional<double> shownFraction() const;
    QString shownTooltip() const { return reading_.tooltip.join(QLatin1Char('\n')); }

signals:
    // The way to the panel changed (a panel with a watcher came or went).
    void pathChanged();

private:
    void choose();
    void makeOwnItem();
    void useXEmbed();
    void apply();

    QMenu* menu_;
    HostWatch hosts_;
    bool shown_ = false;
    std::pair<bool, bool> path_; // host available, own item shown: as last told
    std::unique_ptr<QSystemTrayIcon> icon_;
    std::unique_ptr<StatusNotifierItem> sni_;
    bool hasReading_ = false;
    TrayReading reading_;
    bool iconDrawn_ = false;
    std::optional<double> iconFraction_; // what the XEmbed icon was drawn for
    bool iconMarked_ = false;
    QString leadingLabel_;
    std::function<void()> leadingRun_;
};
