#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QMenu;
class QSystemTrayIcon;
class StatusNotifierItem;

// The icon in the desktop's panel: the tank for a fraction, the readout beside it where the
// panel can show a label (else in the tooltip), a left click reported as activation and the
// menu on a right click. Where a panel takes StatusNotifierItems, the program's own item
// (which passes on where the click was); otherwise the XEmbed tray. Never both. Renews what is
// shown only when it changes.
class Tray : public QObject {
    Q_OBJECT
public:
    explicit Tray(QMenu* menu, QObject* parent = nullptr);
    ~Tray() override;

    // Chooses the way to the panel and shows the icon.
    void show();
    // The fraction, the tooltip's lines (a title first), the label beside the icon and a text
    // as wide as the widest label will be.
    void setReading(double fraction, const QStringList& tooltip, const QString& label,
                    const QString& labelGuide);
    // An entry put in front of the menu where the panel shows only the menu on a click.
    void setLeadingMenuEntry(const QString& label, std::function<void()> run);
    // Where the icon sits, when the tray host says so.
    std::optional<QRect> iconGeometry() const;
    // Whether a panel is there to show the icon.
    bool hostAvailable() const;
    bool usesStatusNotifierItem() const { return sni_ != nullptr; }

    // A click, with the panel's position of it when it gave one.
    std::function<void(std::optional<QPoint>)> onActivate;
    std::function<void()> onSecondaryActivate;

    // What is shown (for tests).
    std::optional<double> shownFraction() const { return fraction_; }
    QString shownTooltip() const { return tooltip_.join(QLatin1Char('\n')); }

private:
    void apply();

    QMenu* menu_;
    std::unique_ptr<QSystemTrayIcon> icon_;
    std::unique_ptr<StatusNotifierItem> sni_;
    std::optional<double> fraction_;
    QStringList tooltip_;
    QString label_, guide_;
    QString leadingLabel_;
    std::function<void()> leadingRun_;
};
