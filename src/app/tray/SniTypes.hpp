#pragma once

#include <QByteArray>
#include <QDBusArgument>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

// The structures org.kde.StatusNotifierItem and com.canonical.dbusmenu carry, with their
// D-Bus marshalling.

// (iiay): one picture of the icon, ARGB32 in network byte order.
struct SniPixmap {
    int width = 0;
    int height = 0;
    QByteArray argb;
};
using SniPixmaps = QList<SniPixmap>;

// (sa(iiay)ss): the tooltip.
struct SniToolTip {
    QString iconName;
    SniPixmaps pixmaps;
    QString title;
    QString text;
};

// (ia{sv}av): a menu entry and, below it, its children (each one of these in a variant).
struct DBusMenuLayout {
    int id = 0;
    QVariantMap properties;
    QVariantList children;
};

// (ia{sv}): an entry's properties.
struct DBusMenuItem {
    int id = 0;
    QVariantMap properties;
};
using DBusMenuItems = QList<DBusMenuItem>;

// (ias): the properties an entry no longer has.
struct DBusMenuItemKeys {
    int id = 0;
    QStringList names;
};
using DBusMenuItemKeysList = QList<DBusMenuItemKeys>;

// (isvu): one event of EventGroup.
struct DBusMenuEvent {
    int id = 0;
    QString eventId;
    QDBusVariant data;
    uint timestamp = 0;
};
using DBusMenuEvents = QList<DBusMenuEvent>;

Q_DECLARE_METATYPE(SniPixmap)
Q_DECLARE_METATYPE(SniToolTip)
Q_DECLARE_METATYPE(DBusMenuLayout)
Q_DECLARE_METATYPE(DBusMenuItem)
Q_DECLARE_METATYPE(DBusMenuItemKeys)
Q_DECLARE_METATYPE(DBusMenuEvent)

QDBusArgument& operator<<(QDBusArgument& a, const SniPixmap& p);
const QDBusArgument& operator>>(const QDBusArgument& a, SniPixmap& p);
QDBusArgument& operator<<(QDBusArgument& a, const SniToolTip& t);
const QDBusArgument& operator>>(const QDBusArgument& a, SniToolTip& t);
QDBusArgument& operator<<(QDBusArgument& a, const DBusMenuLayout& l);
const QDBusArgument& operator>>(const QDBusArgument& a, DBusMenuLayout& l);
QDBusArgument& operator<<(QDBusArgument& a, const DBusMenuItem& i);
const QDBusArgument& operator>>(const QDBusArgument& a, DBusMenuItem& i);
QDBusArgument& operator<<(QDBusArgument& a, const DBusMenuItemKeys& k);
const QDBusArgument& operator>>(const QDBusArgument& a, DBusMenuItemKeys& k);
QDBusArgument& operator<<(QDBusArgument& a, const DBusMenuEvent& e);
const QDBusArgument& operator>>(const QDBusArgument& a, DBusMenuEvent& e);

// Makes the types known to Qt's D-Bus layer; call before exporting or reading them.
void registerSniTypes();
