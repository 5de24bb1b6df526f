/*
 * Writes the tray's and the menu's structures into D-Bus messages and reads them back. Both
 * operators of a pair take the fields in the same order, that of the D-Bus signature, so a change
 * to one needs the same change in the other. registerSniTypes() hands the operators to Qt, which
 * then uses them for properties, arguments and signals of these types.
 */
#include "app/tray/SniTypes.hpp"

#include <QDBusMetaType>

QDBusArgument& operator<<(QDBusArgument& a, const SniPixmap& p) {
    a.beginStructure();
    a << p.width << p.height << p.argb;
    a.endStructure();
    return a;
}

const QDBusArgument& operator>>(const QDBusArgument& a, SniPixmap& p) {
    a.beginStructure();
    a >> p.width >> p.height >> p.argb;
    a.endStructure();
    return a;
}

QDBusArgument& operator<<(QDBusArgument& a, const SniToolTip& t) {
    a.beginStructure();
    a << t.iconName << t.pixmaps << t.title << t.text;
    a.endStructure();
    return a;
}

const QDBusArgument& operator>>(const QDBusArgument& a, SniToolTip& t) {
    a.beginStructure();
    a >> t.iconName >> t.pixmaps >> t.title >> t.text;
    a.endStructure();
    return a;
}

// A D-Bus signature can't contain itself, so children go out as an array of variants rather than
// of nested layouts. An entry 5 with two children is written as 5, its property map and an array
// of two variants, one for each child.
QDBusArgument& operator<<(QDBusArgument& a, const DBusMenuLayout& l) {
    a.beginStructure();
    a << l.id << l.properties;
    // The element type is given up front, so the empty array of an entry without children still
    // has the signature av.
    a.beginArray(qMetaTypeId<QDBusVariant>());
    for (const QVariant& child : l.children) a << QDBusVariant(child);
    a.endArray();
    a.endStructure();
    return a;
}

const QDBusArgument& operator>>(const QDBusArgument& a, DBusMenuLayout& l) {
    a.beginStructure();
    a >> l.id >> l.properties;
    // The loop below appends, so children left from an earlier use of l have to go first.
    l.children.clear();
    a.beginArray();
    while (!a.atEnd()) {
        QDBusVariant v;
        a >> v;
        // Qt leaves a structure inside a variant as an unread QDBusArgument; a reader turns it
        // into a DBusMenuLayout with qdbus_cast.
        l.children << v.variant();
    }
    a.endArray();
    a.endStructure();
    return a;
}

QDBusArgument& operator<<(QDBusArgument& a, const DBusMenuItem& i) {
    a.beginStructure();
    a << i.id << i.properties;
    a.endStructure();
    return a;
}

const QDBusArgument& operator>>(const QDBusArgument& a, DBusMenuItem& i) {
    a.beginStructure();
    a >> i.id >> i.properties;
    a.endStructure();
    return a;
}

QDBusArgument& operator<<(QDBusArgument& a, const DBusMenuItemKeys& k) {
    a.beginStructure();
    a << k.id << k.names;
    a.endStructure();
    return a;
}

const QDBusArgument& operator>>(const QDBusArgument& a, DBusMenuItemKeys& k) {
    a.beginStructure();
    a >> k.id >> k.names;
    a.endStructure();
    return a;
}

QDBusArgument& operator<<(QDBusArgument& a, const DBusMenuEvent& e) {
    a.beginStructure();
    a << e.id << e.eventId << e.data << e.timestamp;
    a.endStructure();
    return a;
}

const QDBusArgument& operator>>(const QDBusArgument& a, DBusMenuEvent& e) {
    a.beginStructure();
    a >> e.id >> e.eventId >> e.data >> e.timestamp;
    a.endStructure();
    return a;
}

void registerSniTypes() {
    // The initializer runs on the first call and later calls find it done, so the constructor of
    // every StatusNotifierItem can call this.
    static const bool once = [] {
        qDBusRegisterMetaType<SniPixmap>();
        qDBusRegisterMetaType<SniPixmaps>();
        qDBusRegisterMetaType<SniToolTip>();
        qDBusRegisterMetaType<DBusMenuLayout>();
        qDBusRegisterMetaType<DBusMenuItem>();
        qDBusRegisterMetaType<DBusMenuItems>();
        qDBusRegisterMetaType<DBusMenuItemKeys>();
        qDBusRegisterMetaType<DBusMenuItemKeysList>();
        qDBusRegisterMetaType<DBusMenuEvent>();
        qDBusRegisterMetaType<DBusMenuEvents>();
        // Slots and signals name the lists by these aliases; Qt D-Bus looks the names up
        // as written and skips a method whose type name it does not know.
        qRegisterMetaType<SniPixmaps>("SniPixmaps");
        qRegisterMetaType<DBusMenuItems>("DBusMenuItems");
        qRegisterMetaType<DBusMenuItemKeysList>("DBusMenuItemKeysList");
        qRegisterMetaType<DBusMenuEvents>("DBusMenuEvents");
        return true;
    }();
    (void)once;
}
