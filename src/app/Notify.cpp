/*
 * Shows one desktop notification when a refill is due, over the session bus. The free functions
 * all go to a single notifier, whose one-shot timer leads to the Notify call; the id the server
 * returns is kept so that the notification can later be replaced or closed. Bus calls are
 * asynchronous, so the id is known only once the event loop has delivered the reply.
 */
#include "app/Notify.hpp"

#include "core/Gauge.hpp"
#include "core/Store.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QObject>
#include <QTimer>
#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace {

const char* kService = "org.freedesktop.Notifications";
const char* kPath = "/org/freedesktop/Notifications";
const char* kInterface = "org.freedesktop.Notifications";

} // namespace

namespace NotifyDetail {

class RefillNotifier : public QObject {
    Q_OBJECT
public:
    RefillNotifier() {
        timer_.setSingleShot(true);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { show(); });
        QDBusConnection::sessionBus().connect(kService, kPath, kInterface, "NotificationClosed",
                                              this, SLOT(closed(uint, uint)));
    }

    // Starting a running timer restarts it, so at most one refill is pending. The wait is at least
    // a second (0.2 becomes 1000 ms) and is capped at the largest int, about 24.8 days in
    // milliseconds.
    void schedule(double seconds) {
        const double s = std::max(seconds, 1.0);
        timer_.start(static_cast<int>(std::min(s * 1000.0, 2147483647.0)));
    }

    void remove() {
        timer_.stop();
        // Zero means that no notification is known to be up.
        if (shownId_ == 0) return;
        QDBusMessage m =
            QDBusMessage::createMethodCall(kService, kPath, kInterface, "CloseNotification");
        m << shownId_;
        QDBusConnection::sessionBus().asyncCall(m);
        shownId_ = 0;
    }

    bool pending() const { return timer_.isActive(); }
    std::function<void()> onShown;

private:
    void show() {
        QDBusMessage m = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Notify");
        QVariantMap hints;
        hints.insert("suppress-sound", true); // the program plays its own sound
        hints.insert("desktop-entry", QStringLiteral("dramwell"));
        // Passing the last id replaces a notification still on display; 0 asks for a new one. The
        // final -1 leaves the display time to the server.
        m << QStringLiteral("Dramwell") << shownId_ << QString()
          << QString::fromUtf8(::Refill::kTitle) << QString::fromUtf8(::Refill::kBody)
          << QStringList() << hints << int(-1);
        auto* watch = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(m), this);
        QObject::connect(watch, &QDBusPendingCallWatcher::finished, this,
                         [this](QDBusPendingCallWatcher* w) {
                             QDBusPendingReply<uint> reply = *w;
                             if (!reply.isError()) shownId_ = reply.value();
                             w->deleteLater();
                         });
        // Runs as soon as the call is sent, whatever the server answers.
        if (onShown) onShown();
    }

private slots:
    // The server signals the closing of other programs' notifications too, so only a matching id
    // clears ours.
    void closed(uint id, uint) {
        if (id == shownId_) shownId_ = 0;
    }

private:
    QTimer timer_;
    uint shownId_ = 0;
};

} // namespace NotifyDetail

namespace {

NotifyDetail::RefillNotifier& refill() {
    static auto* r = new NotifyDetail::RefillNotifier; // lives as long as the application
    return *r;
}

} // namespace

namespace Notify {

void scheduleRefill(double seconds) {
    refill().schedule(seconds);
}

void removeRefill() {
    refill().remove();
}

// The stored marker is an absolute time in seconds: a target of 1000 at 940 starts a wait of 60. A
// missing marker reads as 0, and a target already reached schedules nothing.
void rearm(const Store& store, double nowSeconds) {
    const double target = store.number(::Refill::kMarkerKey).value_or(0);
    if (target > nowSeconds) refill().schedule(target - nowSeconds);
}

bool pending() {
    return refill().pending();
}

void setOnShown(std::function<void()> callback) {
    refill().onShown = std::move(callback);
}

} // namespace Notify

#include "Notify.moc"
