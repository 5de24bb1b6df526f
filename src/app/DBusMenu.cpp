/*
 * Offers a QMenu to the desktop over D-Bus in the dbusmenu form. DBusMenu translates between
 * actions and ids, and DBusMenuAdaptor passes the bus calls on to it. An id is a position, not a
 * lasting name: 0 is the root and the entries count up from 1, so ids shift when the menu is
 * rebuilt or a leading entry appears. Such changes raise revision_ and emit layoutUpdated, which
 * tells the host to fetch the layout again. Clicks are queued on the event loop instead of run
 * inside the bus call.
 */
#include "app/DBusMenu.hpp"

#include <QAction>
#include <QDBusMetaType>
#include <QKeySequence>
#include <QMenu>
#include <QTimer>

namespace {

// The first entry's id; with a leading entry that one takes it.
constexpr int kFirst = 1;

// "Ctrl+R" as dbusmenu spells it: [["Control", "R"]].
QList<QStringList> shortcutOf(const QKeySequence& keys) {
    // One inner list per chord: "Ctrl+K, Ctrl+C" becomes [["Control", "K"], ["Control", "C"]].
    // Portable text keeps the key names independent of the user's language.
    QList<QStringList> out;
    for (int i = 0; i < keys.count(); ++i) {
        QStringList parts =
            QKeySequence(keys[i]).toString(QKeySequence::PortableText).split(QLatin1Char('+'));
        for (QString& p : parts) {
            if (p == QLatin1String("Ctrl")) p = QStringLiteral("Control");
            if (p == QLatin1String("Meta")) p = QStringLiteral("Super");
        }
        out << parts;
    }
    return out;
}

} // namespace

DBusMenu::DBusMenu(QMenu* menu, QObject* parent) : QObject(parent), menu_(menu) {
    registerSniTypes();
    qDBusRegisterMetaType<QList<QStringList>>();
    // Owned by this object as its child, which is also where Qt looks for adaptors when an object
    // is exported on the bus.
    new DBusMenuAdaptor(this);
}

void DBusMenu::setLeadingEntry(const QString& label, std::function<void()> run) {
    leadingLabel_ = label;
    leadingRun_ = std::move(run);
    // Gaining or losing the leading entry moves the id of each action by one, so the whole tree
    // from the root, 0, is declared stale. An empty function means there is no leading entry.
    emit layoutUpdated(++revision_, 0);
}

QAction* DBusMenu::action(int id) const {
    // With a leading entry, id 3 gives 3 - 1 - 1 = 1, the second action; without one it gives 2,
    // the third. The root and the leading entry come out negative and so have no action.
    const int index = id - kFirst - (leadingRun_ ? 1 : 0);
    if (!menu_ || index < 0 || index >= menu_->actions().size()) return nullptr;
    return menu_->actions()[index];
}

bool DBusMenu::contains(int id) const {
    return id == 0 || (leadingRun_ && id == kFirst) || action(id);
}

QVariantMap DBusMenu::properties(int id, const QStringList& names) const {
    QVariantMap p;
    if (id == 0) {
        p.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    } else if (leadingRun_ && id == kFirst) {
        p.insert(QStringLiteral("label"), leadingLabel_);
        p.insert(QStringLiteral("enabled"), true);
    } else if (const QAction* a = action(id)) {
        if (a->isSeparator()) {
            p.insert(QStringLiteral("type"), QStringLiteral("separator"));
        } else {
            p.insert(QStringLiteral("label"), a->text());
            p.insert(QStringLiteral("enabled"), a->isEnabled());
            p.insert(QStringLiteral("visible"), a->isVisible());
            if (a->isCheckable()) {
                p.insert(QStringLiteral("toggle-type"), QStringLiteral("checkmark"));
                p.insert(QStringLiteral("toggle-state"), a->isChecked() ? 1 : 0);
            }
            if (!a->shortcut().isEmpty())
                p.insert(QStringLiteral("shortcut"),
                         QVariant::fromValue(shortcutOf(a->shortcut())));
            if (!a->icon().name().isEmpty())
                p.insert(QStringLiteral("icon-name"), a->icon().name());
        }
    }
    // No names means all properties. Names the entry does not have are left out of the answer.
    if (names.isEmpty()) return p;
    QVariantMap wanted;
    for (const QString& n : names)
        if (p.contains(n)) wanted.insert(n, p.value(n));
    return wanted;
}

DBusMenuLayout DBusMenu::layout(int parentId, int depth, const QStringList& names) const {
    DBusMenuLayout l;
    l.id = parentId;
    l.properties = properties(parentId, names);
    // The menu is flat, so only the root has children, and a depth other than 0, such as -1 for no
    // limit, yields the full list.
    if (parentId != 0 || depth == 0 || !menu_) return l;
    const int count = static_cast<int>(menu_->actions().size()) + (leadingRun_ ? 1 : 0);
    for (int id = kFirst; id < kFirst + count; ++id) {
        DBusMenuLayout child;
        child.id = id;
        child.properties = properties(id, names);
        l.children << QVariant::fromValue(child);
    }
    return l;
}

bool DBusMenu::clicked(int id) {
    // The function is copied into the timer's lambda, so a later setLeadingEntry() cannot replace
    // it before it runs.
    if (leadingRun_ && id == kFirst) {
        // After the answer has gone: what runs may take a while, or end the program.
        QTimer::singleShot(0, this, [run = leadingRun_] { run(); });
        return true;
    }
    QAction* a = action(id);
    if (!a || a->isSeparator() || !a->isEnabled()) return false;
    // The action is the timer's context object: if a rebuild deletes it first, the call is dropped
    // instead of reaching a dead pointer.
    QTimer::singleShot(0, a, [a] { a->trigger(); });
    return true;
}

bool DBusMenu::aboutToShow(int id) {
    // Entries have no submenus, so only the root can need an update before it opens. The rebuild
    // has to precede the new revision, or the host could fetch the old entries under the new
    // number.
    if (id != 0 || !menu_) return false;
    emit menu_->aboutToShow(); // the menu's owner rebuilds it from the current state
    emit layoutUpdated(++revision_, 0);
    return true;
}

DBusMenuAdaptor::DBusMenuAdaptor(DBusMenu* menu) : QDBusAbstractAdaptor(menu), menu_(menu) {
    connect(menu, &DBusMenu::layoutUpdated, this, &DBusMenuAdaptor::LayoutUpdated);
}

uint DBusMenuAdaptor::GetLayout(int parentId, int recursionDepth, const QStringList& names,
                                DBusMenuLayout& layout) {
    layout = menu_->layout(parentId, recursionDepth, names);
    return menu_->revision();
}

DBusMenuItems DBusMenuAdaptor::GetGroupProperties(const QList<int>& ids, const QStringList& names) {
    DBusMenuItems items;
    for (const int id : ids)
        if (menu_->contains(id)) items << DBusMenuItem{id, menu_->properties(id, names)};
    return items;
}

QDBusVariant DBusMenuAdaptor::GetProperty(int id, const QString& name) {
    return QDBusVariant(menu_->properties(id, {name}).value(name));
}

void DBusMenuAdaptor::Event(int id, const QString& eventId, const QDBusVariant&, uint) {
    // Other events, such as hovering or opening, need no action here.
    if (eventId == QLatin1String("clicked")) menu_->clicked(id);
}

// Only unknown ids are returned as errors; a click on a disabled entry is ignored without one.
QList<int> DBusMenuAdaptor::EventGroup(const DBusMenuEvents& events) {
    QList<int> errors;
    for (const DBusMenuEvent& e : events) {
        if (!menu_->contains(e.id))
            errors << e.id;
        else if (e.eventId == QLatin1String("clicked"))
            menu_->clicked(e.id);
    }
    return errors;
}

bool DBusMenuAdaptor::AboutToShow(int id) {
    return menu_->aboutToShow(id);
}

// For ids 0, 1 and 99 in a menu of one entry, the result is [0] and idErrors is [99]; entry 1
// exists but needs no update, so it is in neither.
QList<int> DBusMenuAdaptor::AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors) {
    QList<int> updates;
    for (const int id : ids) {
        if (!menu_->contains(id))
            idErrors << id;
        else if (menu_->aboutToShow(id))
            updates << id;
    }
    return updates;
}
