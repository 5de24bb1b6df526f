#pragma once

#include <QDBusServiceWatcher>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

#include <optional>

// Follows, for the whole run, whether a panel shows StatusNotifierItems: a watcher
// (org.kde.StatusNotifierWatcher) on the session bus, a host registered with it, and the
// program's own item in its list. Panels come and go: an extension switched on late, a panel
// restarted, a bar started after the program. Some watchers announce a host that registers
// after them and some do not (Plasma's), so a watcher that appears is asked again a few times
// over the next seconds, besides on each of its signals. And some watchers (KDE's kded5) go
// on saying a host is registered after it has gone: where hosts own the names the protocol
// gives them (org.kde.StatusNotifierHost-PID), the last such name leaving means no host.
class HostWatch : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";
    static constexpr const char* kWatcherPath = "/StatusNotifierWatcher";

    explicit HostWatch(QObject* parent = nullptr);

    // Asks the bus now, waiting for the answer (at start, before anything is shown).
    void probeNow();
    // The item's bus name, once it is registered: the host counts only while the watcher lists
    // it. Empty: any host counts.
    void setItemName(const QString& name);

    bool watcherPresent() const { return present_; }
    // A watcher that says a host is registered, true or not, listing the item or not yet.
    bool hostClaimed() const { return present_ && host_; }
    // A watcher with a host, listing the item.
    bool hostAvailable() const;

signals:
    // Sent only when watcherPresent() or hostAvailable() changes.
    void changed();
    // A new watcher took the name: items must register with it.
    void watcherAppeared();

private slots:
    void probeAgain();

private:
    void probe();
    void followUp();
    void answered(const QVariantMap& properties);
    void apply(bool present, bool host, const std::optional<QStringList>& items);

    QDBusServiceWatcher services_;
    QDBusServiceWatcher hostNames_;
    QStringList namedHosts_;
    bool namedHostSeen_ = false;
    QTimer followUp_;
    int followUps_ = 0;
    bool present_ = false;
    bool host_ = false;
    std::optional<QStringList> items_;
    QString itemName_;
    unsigned asked_ = 0; // answers to older questions are dropped
};
