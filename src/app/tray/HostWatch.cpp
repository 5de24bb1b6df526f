#include "app/tray/HostWatch.hpp"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QVariantMap>

#include <array>

namespace {

// After a watcher appears: asked again at these delays from the last (about 13 s in all).
constexpr std::array<int, 7> kFollowUpMs{250, 250, 500, 1000, 1500, 2500, 7000};
const QString kHostPrefix = QStringLiteral("org.kde.StatusNotifierHost-");

QDBusMessage question() {
    QDBusMessage m = QDBusMessage::createMethodCall(HostWatch::kWatcher, HostWatch::kWatcherPath,
                                                    "org.freedesktop.DBus.Properties", "GetAll");
    m << QString::fromLatin1(HostWatch::kWatcher);
    return m;
}

} // namespace

HostWatch::HostWatch(QObject* parent) : QObject(parent) {
    followUp_.setSingleShot(true);
    connect(&followUp_, &QTimer::timeout, this, [this] { followUp(); });
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    services_.setConnection(bus);
    services_.addWatchedService(kWatcher);
    services_.setWatchMode(QDBusServiceWatcher::WatchForOwnerChange);
    connect(&services_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) {
                if (newOwner.isEmpty()) {
                    followUp_.stop();
                    apply(false, false, std::nullopt);
                    return;
                }
                present_ = true;
                emit watcherAppeared();
                probe();
                followUps_ = 0;
                followUp_.start(kFollowUpMs[0]);
            });
    // The names of hosts that take them; the bus tells only of the org.kde namespace.
    for (const QString& name : bus.interface()->registeredServiceNames().value())
        if (name.startsWith(kHostPrefix)) namedHosts_ << name;
    namedHostSeen_ = !namedHosts_.isEmpty();
    hostNames_.setConnection(bus);
    hostNames_.addWatchedService(QStringLiteral("org.kde*"));
    hostNames_.setWatchMode(QDBusServiceWatcher::WatchForOwnerChange);
    connect(&hostNames_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString& name, const QString&, const QString& newOwner) {
                if (!name.startsWith(kHostPrefix)) return;
                const bool before = hostAvailable();
                namedHosts_.removeAll(name);
                if (!newOwner.isEmpty()) {
                    namedHosts_ << name;
                    namedHostSeen_ = true;
                }
                if (hostAvailable() != before) emit changed();
                probeAgain();
            });
    // A host or an item that comes or goes, where the watcher says so.
    for (const char* signal : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered",
                               "StatusNotifierItemRegistered", "StatusNotifierItemUnregistered"})
        bus.connect(QString(), kWatcherPath, kWatcher, signal, this, SLOT(probeAgain()));
}

bool HostWatch::hostAvailable() const {
    if (!hostClaimed() || (namedHostSeen_ && namedHosts_.isEmpty())) return false;
    if (itemName_.isEmpty() || !items_) return true;
    // Watchers list an item as its bus name, alone or with the object path after it ("/" or,
    // GNOME's, "@/").
    for (const QString& item : *items_)
        if (item == itemName_ || item.startsWith(itemName_ + QLatin1Char('/')) ||
            item.startsWith(itemName_ + QLatin1Char('@')))
            return true;
    return false;
}

void HostWatch::setItemName(const QString& name) {
    itemName_ = name;
    if (present_) probe(); // the answer tells whether it is listed
}

void HostWatch::probeNow() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()->isServiceRegistered(kWatcher)) {
        apply(false, false, std::nullopt);
        return;
    }
    ++asked_;
    const QDBusReply<QVariantMap> reply = bus.call(question(), QDBus::Block, 2000);
    answered(reply.isValid() ? reply.value() : QVariantMap{});
    followUps_ = 0; // its host may register only after it
    followUp_.start(kFollowUpMs[0]);
}

void HostWatch::probeAgain() {
    if (present_) probe();
}

void HostWatch::followUp() {
    probe();
    if (++followUps_ < int(kFollowUpMs.size())) followUp_.start(kFollowUpMs[size_t(followUps_)]);
}

// Without blocking: the watcher may be calling this program at the same moment.
void HostWatch::probe() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    const unsigned asked = ++asked_;
    auto* call = new QDBusPendingCallWatcher(bus.asyncCall(question(), 5000), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this, call, asked] {
        call->deleteLater();
        if (asked != asked_ || !present_) return;
        const QDBusPendingReply<QVariantMap> reply = *call;
        answered(reply.isError() ? QVariantMap{} : reply.value());
    });
}

// A watcher that keeps no list of items is taken to show every item it is given.
void HostWatch::answered(const QVariantMap& p) {
    const QString itemsKey = QStringLiteral("RegisteredStatusNotifierItems");
    apply(true, p.value(QStringLiteral("IsStatusNotifierHostRegistered")).toBool(),
          p.contains(itemsKey) ? std::optional<QStringList>(p.value(itemsKey).toStringList())
                               : std::nullopt);
}

void HostWatch::apply(bool present, bool host, const std::optional<QStringList>& items) {
    const bool wasPresent = present_, wasAvailable = hostAvailable();
    present_ = present;
    host_ = host;
    items_ = items;
    if (present_ != wasPresent || hostAvailable() != wasAvailable) emit changed();
}
