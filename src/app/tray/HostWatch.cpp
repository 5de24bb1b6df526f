/*
 * Keeps one yes-or-no answer up to date: whether the watcher on the session bus reports a
 * registered host. Owner changes of the watcher's name and its host signals lead to a fresh
 * question, asked without blocking by probe(), while probeNow() waits for its reply. Both number
 * their questions through asked_, and an answer that is still current ends in set(), which tells
 * listeners of a change.
 */
#include "app/tray/HostWatch.hpp"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusVariant>

namespace {

QDBusMessage hostQuestion() {
    QDBusMessage m = QDBusMessage::createMethodCall(HostWatch::kWatcher, HostWatch::kWatcherPath,
                                                    "org.freedesktop.DBus.Properties", "Get");
    m << QString::fromLatin1(HostWatch::kWatcher)
      << QStringLiteral("IsStatusNotifierHostRegistered");
    return m;
}

} // namespace

HostWatch::HostWatch(QObject* parent) : QObject(parent) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    services_.setConnection(bus);
    services_.addWatchedService(kWatcher);
    services_.setWatchMode(QDBusServiceWatcher::WatchForOwnerChange);
    connect(&services_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString& oldOwner, const QString& newOwner) {
                if (newOwner.isEmpty()) {
                    set(false);
                    return;
                }
                // A watcher seen for the first time is no restart, so nobody is told to register
                // again. With no old owner, available_ can still be true when an answer arrived
                // before this notice.
                if (!oldOwner.isEmpty() || available_) emit watcherRestarted();
                probe();
            });
    // A host that registers after its watcher (a panel slower than the daemon that owns the
    // watcher) or leaves without it.
    for (const char* signal : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"})
        bus.connect(QString(), kWatcherPath, kWatcher, signal, this, SLOT(probeAgain()));
}

void HostWatch::probeNow() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()->isServiceRegistered(kWatcher)) {
        set(false);
        return;
    }
    // Puts a probe() still under way out of date, so its answer can't overwrite this newer one.
    ++asked_;
    const QDBusReply<QDBusVariant> reply = bus.call(hostQuestion(), QDBus::Block, 2000);
    set(reply.isValid() && reply.value().variant().toBool());
}

void HostWatch::probeAgain() {
    probe();
}

// Without blocking: the watcher may be calling this program at the same moment.
void HostWatch::probe() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    const unsigned question = ++asked_;
    auto* call = new QDBusPendingCallWatcher(bus.asyncCall(hostQuestion(), 5000), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this, call, question] {
        call->deleteLater();
        // With questions 4 and 5 under way asked_ is 5, and the answer to 4 is dropped whichever
        // comes first.
        if (question != asked_) return;
        const QDBusPendingReply<QDBusVariant> reply = *call;
        set(!reply.isError() && reply.value().variant().toBool());
    });
}

void HostWatch::set(bool available) {
    if (available == available_) return;
    // Stored before the signal, because a slot such as Tray::choose() reads hostAvailable() while
    // handling it.
    available_ = available;
    emit changed(available);
}
