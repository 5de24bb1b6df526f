#pragma once

#include <QDBusServiceWatcher>
#include <QObject>

// Follows, for the whole run, whether a panel takes StatusNotifierItems: a watcher
// (org.kde.StatusNotifierWatcher) on the session bus that says a host is registered. Panels come
// and go: an extension switched on late, a panel restarted, a bar started after the program.
class HostWatch : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";
    static constexpr const char* kWatcherPath = "/StatusNotifierWatcher";

    explicit HostWatch(QObject* parent = nullptr);

    // Asks the bus now, waiting for the answer (at start, before anything is shown).
    void probeNow();
    bool hostAvailable() const { return available_; }

signals:
    // Sent only when the answer changes.
    void changed(bool hostAvailable);
    // The watcher was replaced by a new one: items must register again.
    void watcherRestarted();

private slots:
    void probeAgain();

private:
    void probe();
    void set(bool available);

    QDBusServiceWatcher services_;
    bool available_ = false;
    unsigned asked_ = 0; // answers to older questions are dropped
};
