#pragma once

#include "app/tray/SniTypes.hpp"
#include "app/tray/TrayReading.hpp"

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QObject>
#include <QPoint>

#include <functional>
#include <optional>

class DBusMenu;
class QMenu;

// The tray icon as the desktop's panel takes it over D-Bus (org.kde.StatusNotifierItem at
// /StatusNotifierItem, its menu as com.canonical.dbusmenu): the tank, the readout beside it
// (where the panel shows a label), the tooltip, and clicks with the panel's position of them.
// Registers with the panel's watcher when published; the owner registers it again with a
// watcher that replaced the first.
class StatusNotifierItem : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kPath = "/StatusNotifierItem";
    static constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";

    explicit StatusNotifierItem(QMenu* menu, QObject* parent = nullptr);
    ~StatusNotifierItem() override;

    // Puts the item on the bus and registers it; false without a session bus.
    bool publish();
    void registerWithWatcher();

    // Changes what is shown; the panel is told only of what changed.
    void setReading(const TrayReading& reading);

    // A click: the panel's global position of it, none when it did not say where.
    std::function<void(std::optional<QPoint>)> onActivate;
    std::function<void()> onSecondaryActivate;
    std::function<void(std::optional<QPoint>)> onContextMenu;

    // For the adaptor.
    const SniPixmaps& pixmaps() const { return pixmaps_; }
    SniToolTip toolTip() const;
    const QString& label() const { return label_; }
    const QString& labelGuide() const { return guide_; }
    const QString& title() const { return title_; }
    const QString& accessibleDesc() const { return accessible_; }
    DBusMenu& menu() { return *menu_; }

signals:
    void newIcon();
    void newToolTip();
    void newLabel(const QString& label, const QString& guide);

private:
    // The label told again once a host has read the item: a label sent while GNOME's host is
    // still reading it (AppIndicator 59) is held back until the next change, and one equal to
    // what it read is dropped, so another text of the same width is told a moment first.
    void tellLabelAgain();

    DBusMenu* menu_;
    int relabel_ = 0; // tells under way
    bool drawn_ = false;
    std::optional<double> fraction_; // none: the tank of "nothing known"
    bool marked_ = false;
    SniPixmaps pixmaps_;
    QString title_ = QStringLiteral("Dramwell");
    QString description_;
    QString label_;
    QString guide_;
    QString accessible_;
};

class StatusNotifierItemAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)
    Q_PROPERTY(QString IconName READ empty)
    Q_PROPERTY(SniPixmaps IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ empty)
    Q_PROPERTY(SniPixmaps OverlayIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionIconName READ empty)
    Q_PROPERTY(SniPixmaps AttentionIconPixmap READ noPixmaps)
    Q_PROPERTY(QString IconThemePath READ empty)
    Q_PROPERTY(SniToolTip ToolTip READ toolTip)
    Q_PROPERTY(QString IconAccessibleDesc READ accessibleDesc)
    Q_PROPERTY(QString AttentionAccessibleDesc READ accessibleDesc)
    Q_PROPERTY(QString XAyatanaLabel READ label)
    Q_PROPERTY(QString XAyatanaLabelGuide READ labelGuide)
    Q_PROPERTY(uint XAyatanaOrderingIndex READ orderingIndex)
public:
    explicit StatusNotifierItemAdaptor(StatusNotifierItem* item);

    QString category() const { return QStringLiteral("ApplicationStatus"); }
    QString id() const { return QStringLiteral("dramwell"); }
    QString title() const { return item_->title(); }
    QString status() const { return QStringLiteral("Active"); }
    int windowId() const { return 0; }
    bool itemIsMenu() const { return false; }
    QDBusObjectPath menu() const;
    QString empty() const { return {}; }
    SniPixmaps iconPixmap() const { return item_->pixmaps(); }
    SniPixmaps noPixmaps() const { return {}; }
    SniToolTip toolTip() const { return item_->toolTip(); }
    QString label() const { return item_->label(); }
    QString labelGuide() const { return item_->labelGuide(); }
    QString accessibleDesc() const { return item_->accessibleDesc(); }
    uint orderingIndex() const { return 0; }

public slots:
    void Activate(int x, int y);
    void SecondaryActivate(int x, int y);
    void XAyatanaSecondaryActivate(uint timestamp);
    void ContextMenu(int x, int y);
    void Scroll(int delta, const QString& orientation);
    void ProvideXdgActivationToken(const QString& token);

signals:
    void NewTitle();
    void NewIcon();
    void NewAttentionIcon();
    void NewOverlayIcon();
    void NewToolTip();
    void NewStatus(const QString& status);
    void XAyatanaNewLabel(const QString& label, const QString& guide);

private:
    StatusNotifierItem* item_;
};
