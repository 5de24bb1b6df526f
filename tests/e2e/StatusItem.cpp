/*
 * Finds tray items by asking the session's watcher over D-Bus, reads their tooltips, and polls the
 * program's command-line status. The watcher's list supplies the service and path that address the
 * tooltip request. A failed bus call yields an empty list or no value rather than an error.
 */
#include "StatusItem.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>

#include <cstdlib>

using namespace testsupport;

namespace desktop {

QStringList registeredItems() {
    QDBusMessage m =
        QDBusMessage::createMethodCall("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                                       "org.freedesktop.DBus.Properties", "Get");
    m << QString("org.kde.StatusNotifierWatcher") << QString("RegisteredStatusNotifierItems");
    const QDBusMessage r = QDBusConnection::sessionBus().call(m, QDBus::Block, 3000);
    // An empty list therefore means either no items or no answer from a watcher.
    if (r.type() != QDBusMessage::ReplyMessage) return {};
    return r.arguments().first().value<QDBusVariant>().variant().toStringList();
}

QList<Picture> readPictures(const QDBusArgument& arg) {
    QList<Picture> out;
    arg.beginArray();
    while (!arg.atEnd()) {
        Picture p;
        arg.beginStructure();
        arg >> p.w >> p.h >> p.argb;
        arg.endStructure();
        out << p;
    }
    arg.endArray();
    return out;
}

// The property arrives as a variant holding a structure, whose fields must be read in their exact
// order.
std::optional<std::pair<QString, QString>> toolTip(const QString& service, const QString& path) {
    QDBusMessage m =
        QDBusMessage::createMethodCall(service, path, "org.freedesktop.DBus.Properties", "Get");
    m << QString("org.kde.StatusNotifierItem") << QString("ToolTip");
    // Asked without blocking: the program may be asking this process (its watcher) meanwhile.
    QDBusPendingCall call = QDBusConnection::sessionBus().asyncCall(m, 5000);
    // Waits longer than the call's own 5000 ms limit, so a timeout has ended the call before its
    // reply is read.
    waitUntil([&] { return call.isFinished(); }, 6000);
    const QDBusMessage reply = call.reply();
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    const QDBusArgument arg =
        reply.arguments().first().value<QDBusVariant>().variant().value<QDBusArgument>();
    QString iconName, title, text;
    arg.beginStructure();
    arg >> iconName;
    // The pictures are discarded, but reading them moves the shared read position on to the title.
    readPictures(arg);
    arg >> title >> text;
    arg.endStructure();
    return std::make_pair(title, text);
}

std::optional<std::pair<QString, QString>> registeredToolTip() {
    const QStringList items = registeredItems();
    if (items.isEmpty()) return std::nullopt;
    const QString& item = items.first();
    const qsizetype slash = item.indexOf('/');
    if (slash < 0) return toolTip(item, "/StatusNotifierItem");
    // GNOME's watcher writes "name@/path".
    QString service = item.left(slash);
    // For example, ":1.52@/a/b" splits at index 6 into ":1.52@" and "/a/b", and the service
    // becomes ":1.52".
    if (service.endsWith('@')) service.chop(1);
    return toolTip(service, item.mid(slash));
}

std::vector<std::string> withBus(const Home& home) {
    auto env = home.env();
    env.push_back(std::string("DBUS_SESSION_BUS_ADDRESS=") +
                  std::getenv("DBUS_SESSION_BUS_ADDRESS"));
    return env;
}

std::pair<bool, RunResult> statusHolding(const Home& home, const std::string& wanted, int ms) {
    RunResult r;
    const bool got = waitUntil(
        [&] {
            r = run({DRAMWELL_BIN, "--status", "--json"}, withBus(home), 20);
            // This is a plain text search of the output, so `wanted` must match the JSON's spacing
            // too.
            return r.out.find(wanted) != std::string::npos;
        },
        ms);
    return {got, r};
}

} // namespace desktop
