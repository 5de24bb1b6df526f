#pragma once

#include "app/tray/SniTypes.hpp"

#include <QDBusAbstractAdaptor>
#include <QDBusContext>
#include <QDBusVariant>
#include <QMap>
#include <QObject>
#include <QPointer>

#include <functional>

class QAction;
class QMenu;

// A QMenu offered to the panel as com.canonical.dbusmenu, the menu a StatusNotifierItem
// names: entries are numbered by position (0 is the menu itself), a click runs the action, and
// before showing it the panel asks for it to be brought up to date. Panels keep what they read:
// a changed label, check mark, enabled or visible state is announced per entry, a change of the
// entries themselves as a new layout.
// The D-Bus context (for error replies) is the adapted object's, not the adaptor's.
class DBusMenu : public QObject, public QDBusContext {
    Q_OBJECT
public:
    static constexpr const char* kPath = "/MenuBar";

    explicit DBusMenu(QMenu* menu, QObject* parent = nullptr);

    // An entry in front of the menu's own, for panels where a click shows only the menu.
    void setLeadingEntry(const QString& label, std::function<void()> run);

    // What the adaptor answers.
    DBusMenuLayout layout(int parentId, int depth, const QStringList& names) const;
    QVariantMap properties(int id, const QStringList& names) const;
    bool contains(int id) const;
    bool clicked(int id);
    // Rebuilds the menu; true when the panel should fetch the layout again.
    bool aboutToShow(int id);
    uint revision() const { return revision_; }
    // Tells the panel what changed since it was last told; the menu's own changes are told
    // once the event loop runs.
    // True when the entries themselves changed (a new layout).
    bool announce();

signals:
    void layoutUpdated(uint revision, int parent);
    void itemsPropertiesUpdated(const DBusMenuItems& updated, const DBusMenuItemKeysList& removed);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* action(int id) const;
    int count() const;
    QMap<int, QVariantMap> everything() const;

    QPointer<QMenu> menu_;
    QString leadingLabel_;
    std::function<void()> leadingRun_;
    uint revision_ = 1;
    QMap<int, QVariantMap> told_; // what the panel was last told, by entry
    bool announcePending_ = false;
};

class DBusMenuAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ version)
    Q_PROPERTY(QString TextDirection READ textDirection)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath)
public:
    explicit DBusMenuAdaptor(DBusMenu* menu);

    uint version() const { return 3; }
    QString textDirection() const { return QStringLiteral("ltr"); }
    QString status() const { return QStringLiteral("normal"); }
    QStringList iconThemePath() const { return {}; }

public slots:
    uint GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                   DBusMenuLayout& layout);
    DBusMenuItems GetGroupProperties(const QList<int>& ids, const QStringList& propertyNames);
    QDBusVariant GetProperty(int id, const QString& name);
    void Event(int id, const QString& eventId, const QDBusVariant& data, uint timestamp);
    QList<int> EventGroup(const DBusMenuEvents& events);
    bool AboutToShow(int id);
    QList<int> AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors);

signals:
    void ItemsPropertiesUpdated(const DBusMenuItems& updated, const DBusMenuItemKeysList& removed);
    void LayoutUpdated(uint revision, int parent);
    void ItemActivationRequested(int id, uint timestamp);

private:
    DBusMenu* menu_;
};
