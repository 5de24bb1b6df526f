/*
 * Publishes a QMenu to the panel in the dbusmenu protocol. DBusMenu numbers the entries, turns
 * them into properties and compares them with told_, the state last announced, to decide which
 * signal goes out; DBusMenuAdaptor is the bus side, which forwards calls in and signals out.
 * Changes to the menu reach announce() through the event filter, and clicks run from the event
 * loop once the bus call has returned. Id 0 is the root, and the entries follow it in menu order.
 */
#include "app/tray/DBusMenu.hpp"

#include <QAction>
#include <QDBusMetaType>
#include <QEvent>
#include <QKeySequence>
#include <QMenu>
#include <QTimer>

#include <algorithm>

namespace {

// The first entry's id; with a leading entry that one takes it.
constexpr int kFirst = 1;

// "Ctrl+R" as dbusmenu spells it: [["Control", "R"]].
QList<QStringList> shortcutOf(const QKeySequence& keys) {
    QList<QStringList> out;
    for (int i = 0; i < keys.count(); ++i) {
        // A sequence of several chords gives one list each. "Meta+Shift+Q" becomes {"Super",
        // "Shift", "Q"}.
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
    qRegisterMetaType<QList<QStringList>>("QList<QStringList>");
    new DBusMenuAdaptor(this);
    if (menu_) menu_->installEventFilter(this);
    // The starting point for comparison: later announcements report only what differs from here.
    told_ = everything();
}

// Adding the entry moves each action's id up by one, the first from 1 to 2; announce() compares
// the whole menu again and tells the panel.
void DBusMenu::setLeadingEntry(const QString& label, std::function<void()> run) {
    leadingLabel_ = label;
    leadingRun_ = std::move(run);
    announce();
}

bool DBusMenu::eventFilter(QObject* watched, QEvent* e) {
    const auto t = e->type();
    if (watched == menu_ && !announcePending_ &&
        (t == QEvent::ActionAdded || t == QEvent::ActionChanged || t == QEvent::ActionRemoved)) {
        // One announcement for a burst of changes (a menu updated entry by entry).
        announcePending_ = true;
        // A zero timer fires once control is back in the event loop, when the burst is over; until
        // then the flag holds off further timers.
        QTimer::singleShot(0, this, [this] { announce(); });
    }
    return QObject::eventFilter(watched, e);
}

QMap<int, QVariantMap> DBusMenu::everything() const {
    QMap<int, QVariantMap> all;
    // With three entries this covers ids 0 to 3, the root included.
    for (int id = 0; id < kFirst + count(); ++id) all.insert(id, properties(id, {}));
    return all;
}

// Tells the panel what changed since the last time and returns true only when the layout itself
// did. Different ids, or an entry turning into a separator or back, need a new layout; other
// differences go out as property updates.
bool DBusMenu::announce() {
    announcePending_ = false;
    const QMap<int, QVariantMap> now = everything();
    const bool entriesChanged =
        now.keys() != told_.keys() || std::any_of(now.keyBegin(), now.keyEnd(), [&](int id) {
            return now[id].value(QStringLiteral("type")) !=
                   told_.value(id).value(QStringLiteral("type"));
        });
    if (entriesChanged) {
        // The new state is stored before the signal goes out, so a nested announcement would
        // compare against it. The raised revision is what GetLayout hands out from now on.
        told_ = now;
        emit layoutUpdated(++revision_, 0);
        return true;
    }
    DBusMenuItems updated;
    DBusMenuItemKeysList removed;
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        const QVariantMap before = told_.value(it.key());
        QVariantMap changed;
        for (auto p = it->cbegin(); p != it->cend(); ++p)
            if (before.value(p.key()) != p.value()) changed.insert(p.key(), p.value());
        // A property that is gone, such as a removed shortcut, has no new value and must be listed
        // by name.
        QStringList gone;
        for (auto p = before.cbegin(); p != before.cend(); ++p)
            if (!it->contains(p.key())) gone << p.key();
        if (!changed.isEmpty()) updated << DBusMenuItem{it.key(), changed};
        if (!gone.isEmpty()) removed << DBusMenuItemKeys{it.key(), gone};
    }
    told_ = now;
    if (!updated.isEmpty() || !removed.isEmpty()) emit itemsPropertiesUpdated(updated, removed);
    return false;
}

int DBusMenu::count() const {
    return (menu_ ? static_cast<int>(menu_->actions().size()) : 0) + (leadingRun_ ? 1 : 0);
}

QAction* DBusMenu::action(int id) const {
    // With a leading entry id 2 gives index 0; without one id 1 does. The root and the leading
    // entry come out negative and have no action.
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
        // A separator carries only its type, which is also what announce() compares to notice a
        // layout change.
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
    // An empty list asks for all properties; names the entry does not have are left out of the
    // answer.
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
    // The menu is one level deep, so only the root has children. Depth 0 asks for the entry alone;
    // other depths, negative ones included, list the children.
    if (parentId != 0 || depth == 0) return l;
    for (int id = kFirst; id < kFirst + count(); ++id) {
        DBusMenuLayout child;
        child.id = id;
        child.properties = properties(id, names);
        l.children << QVariant::fromValue(child);
    }
    return l;
}

bool DBusMenu::clicked(int id) {
    if (leadingRun_ && id == kFirst) {
        // After the answer has gone: what runs may take a while, or end the program.
        QTimer::singleShot(0, this, [run = leadingRun_] { run(); });
        return true;
    }
    QAction* a = action(id);
    if (!a || a->isSeparator() || !a->isEnabled()) return false;
    // The action is the timer's context: if it is deleted before the timer fires, the click is
    // dropped.
    QTimer::singleShot(0, a, [this, a, id] {
        a->trigger();
        // A panel may have flipped its check mark on the click; it hears the state that holds
        // even when the change failed and nothing moved.
        if (a->isCheckable()) {
            // Forgetting the announced state makes announce() see a difference and send the mark
            // again, even if it is the same as before.
            told_[id].remove(QStringLiteral("toggle-state"));
            announce();
        }
    });
    return true;
}

bool DBusMenu::aboutToShow(int id) {
    // Only the root opens as a menu; other ids have nothing to refresh.
    if (id != 0 || !menu_) return false;
    emit menu_->aboutToShow(); // the menu's owner brings it up to date
    return announce();         // told before the answer, so the panel shows it right
}

DBusMenuAdaptor::DBusMenuAdaptor(DBusMenu* menu) : QDBusAbstractAdaptor(menu), menu_(menu) {
    connect(menu, &DBusMenu::layoutUpdated, this, &DBusMenuAdaptor::LayoutUpdated);
    connect(menu, &DBusMenu::itemsPropertiesUpdated, this,
            &DBusMenuAdaptor::ItemsPropertiesUpdated);
}

uint DBusMenuAdaptor::GetLayout(int parentId, int recursionDepth, const QStringList& names,
                                DBusMenuLayout& layout) {
    // The layout goes back through the reference, the revision as the return value; D-Bus sends
    // both as the reply.
    layout = menu_->layout(parentId, recursionDepth, names);
    return menu_->revision();
}

DBusMenuItems DBusMenuAdaptor::GetGroupProperties(const QList<int>& ids, const QStringList& names) {
    DBusMenuItems items;
    // Unknown ids are skipped, so the answer can be shorter than the request.
    for (const int id : ids)
        if (menu_->contains(id)) items << DBusMenuItem{id, menu_->properties(id, names)};
    return items;
}

QDBusVariant DBusMenuAdaptor::GetProperty(int id, const QString& name) {
    const QVariantMap p = menu_->properties(id, {name});
    if (!menu_->contains(id) || !p.contains(name)) {
        // An error reply is possible only while a bus call is being handled. It takes the place of
        // the normal reply, so the empty value below then goes unused.
        if (menu_->calledFromDBus())
            menu_->sendErrorReply(
                QDBusError::InvalidArgs,
                menu_->contains(id)
                    ? QStringLiteral("Entry %1 has no property %2").arg(id).arg(name)
                    : QStringLiteral("No menu entry %1").arg(id));
        return QDBusVariant(QString());
    }
    return QDBusVariant(p.value(name));
}

void DBusMenuAdaptor::Event(int id, const QString& eventId, const QDBusVariant&, uint) {
    if (!menu_->contains(id)) {
        if (menu_->calledFromDBus())
            menu_->sendErrorReply(QDBusError::InvalidArgs,
                                  QStringLiteral("No menu entry %1").arg(id));
        return;
    }
    // Other events on a known entry, such as hovering, are accepted and ignored.
    if (eventId == QLatin1String("clicked")) menu_->clicked(id);
}

// One unknown id does not stop the rest: it is collected for the answer and the other events are
// still handled.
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

// Returns the ids whose layout changed and must be fetched again; unknown ones go to idErrors.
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
