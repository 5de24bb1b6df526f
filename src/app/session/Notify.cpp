/*
 * Sends desktop notifications over the session bus and keeps the timers for those due later. Two
 * long-lived notifiers do the timed work, one for the session's refill and one for the other
 * limits, so each replaces its own notification and not the other's. Each remembers the id the
 * service gave it and passes that id with the next call. The timers live in this process, so rearm
 * has to set them again from the stored targets after a start.
 */
#include "app/session/Notify.hpp"

#include "core/gauge/Gauge.hpp"
#include "core/gauge/LimitNotice.hpp"
#include "core/settings/Store.hpp"
#include "core/system/AppId.hpp"
#include "core/system/Clock.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QObject>
#include <QTimer>
#include <QVariantMap>

#include <algorithm>
#include <climits>
#include <cstdint>

namespace {

const char* kService = "org.freedesktop.Notifications";
const char* kPath = "/org/freedesktop/Notifications";
const char* kInterface = "org.freedesktop.Notifications";

} // namespace

namespace NotifyDetail {

// One notification at a time: shown now or at a set time, each replacing the last.
class RefillNotifier : public QObject {
    Q_OBJECT
public:
    RefillNotifier(QString title, QString body) : title_(std::move(title)), body_(std::move(body)) {
        timer_.setSingleShot(true);
        // Qt's default coarse timer may be off by 5%, which on a five-hour wait is 15 minutes.
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { show(); });
        QDBusConnection::sessionBus().connect(kService, kPath, kInterface, "NotificationClosed",
                                              this, SLOT(closed(uint, uint)));
    }

    void schedule(std::chrono::milliseconds delay) {
        // QTimer takes an int of milliseconds: a delay of 0 or -5000 becomes 1000, and the longest
        // wait is 2147483647 ms, about 24.8 days.
        const auto ms = std::clamp<int64_t>(delay.count(), 1000, INT32_MAX);
        // Starting a running timer restarts it, which is how a new schedule replaces the pending
        // one.
        timer_.start(static_cast<int>(ms));
    }

    // The texts of the notification to come.
    void setTexts(QString title, QString body) {
        title_ = std::move(title);
        body_ = std::move(body);
    }

    // A notice now, in place of the last one shown; the one scheduled stays scheduled.
    void showNow(const QString& title, const QString& body) { send(title, body, false); }

    void remove() {
        // Stopped before the id is looked at, so a pending notification is dropped even when none
        // is on screen.
        timer_.stop();
        if (shownId_ == 0) return;
        QDBusMessage m =
            QDBusMessage::createMethodCall(kService, kPath, kInterface, "CloseNotification");
        m << shownId_;
        QDBusConnection::sessionBus().asyncCall(m);
        // Cleared without waiting for an answer; the service's later signal for the old id then no
        // longer matches in closed(), and the next notification starts as a new one.
        shownId_ = 0;
    }

    bool pending() const { return timer_.isActive(); }
    std::function<void()> onShown;

private:
    void show() { send(title_, body_, true); }

    void send(const QString& title, const QString& body, bool refill) {
        QDBusMessage m = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Notify");
        QVariantMap hints;
        hints.insert("suppress-sound", true); // the program plays its own sound
        hints.insert("desktop-entry", QString::fromLatin1(AppId::kId));
        // The second argument is the id to replace, where 0 asks for a new notification; the final
        // -1 leaves the display time to the service.
        m << QStringLiteral("Dramwell") << shownId_ << QString() << title << body << QStringList()
          << hints << int(-1);
        auto* watch = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(m), this);
        QObject::connect(watch, &QDBusPendingCallWatcher::finished, this,
                         [this](QDBusPendingCallWatcher* w) {
                             QDBusPendingReply<uint> reply = *w;
                             // The id arrives after send() has returned, through the event loop.
                             // On an error the old value is kept.
                             if (!reply.isError()) shownId_ = reply.value();
                             w->deleteLater();
                         });
        // Runs once the call is queued, before any reply, and not for a notice sent through
        // showNow.
        if (refill && onShown) onShown();
    }

private slots:
    void closed(uint id, uint) {
        // The service's signal can concern another program's notification, so other ids are
        // ignored.
        if (id == shownId_) shownId_ = 0;
    }

private:
    QTimer timer_;
    uint shownId_ = 0;
    QString title_, body_;
};

} // namespace NotifyDetail

namespace {

NotifyDetail::RefillNotifier& refill() {
    // Lives as long as the application.
    static auto* r = new NotifyDetail::RefillNotifier(QString::fromUtf8(::Refill::kTitle),
                                                      QString::fromUtf8(::Refill::kBody));
    return *r;
}

// The other limits' notices: the one that says a limit is spent, then its refill.
NotifyDetail::RefillNotifier& limitRefill() {
    // The body starts empty because it depends on the limit's name; announceLimit and rearm set it
    // before they schedule.
    static auto* r = new NotifyDetail::RefillNotifier(QString::fromUtf8(::Refill::kTitle), {});
    return *r;
}

QString refilledBody(const std::string& name) {
    return QString::fromStdString(LimitNotice::refilledBody(name));
}

} // namespace

namespace Notify {

void scheduleRefill(std::chrono::milliseconds delay) {
    refill().schedule(delay);
}

void removeRefill() {
    refill().remove();
}

void announceLimit(const std::string& name, TimePoint refillAt, std::chrono::milliseconds delay) {
    // showNow sends the texts it is given and leaves the stored ones alone; those set next are
    // read when the timer fires. With a delay of two hours, the spent notice appears now and the
    // refill takes its place two hours later.
    limitRefill().showNow(QString::fromStdString(LimitNotice::reachedText(name, refillAt)), {});
    limitRefill().setTexts(QString::fromUtf8(::Refill::kTitle), refilledBody(name));
    limitRefill().schedule(delay);
}

void removeLimit() {
    limitRefill().remove();
}

void rearm(const Store& store, const Clock& clock) {
    const TimePoint target = store.get(Settings::refillAt), now = clock.now();
    // A target equal to now or already past is skipped, with no late notice: for 14:00, a start at
    // 13:30 waits 30 minutes and a start at 14:00 arms nothing.
    if (target > now) refill().schedule(target - now);
    const TimePoint limit = store.get(Settings::limitRefillAt);
    if (limit > now) {
        limitRefill().setTexts(QString::fromUtf8(::Refill::kTitle),
                               refilledBody(store.get(Settings::limitRefillName)));
        limitRefill().schedule(limit - now);
    }
}

bool pending() {
    return refill().pending();
}

bool limitPending() {
    return limitRefill().pending();
}

void setOnShown(std::function<void()> callback) {
    // Copied here first, as the next line moves the callback away; both notifiers report to the
    // same one.
    refill().onShown = callback;
    limitRefill().onShown = std::move(callback);
}

QDBusPendingCall message(const QString& body) {
    QDBusMessage m = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Notify");
    QVariantMap hints;
    hints.insert("desktop-entry", QString::fromLatin1(AppId::kId));
    // The notification specification wants a byte for this hint, hence uchar; 1 is normal urgency.
    hints.insert("urgency", QVariant::fromValue(uchar(1)));
    // Id 0 always opens a new notification, and the id in the reply is not kept here, so neither
    // remove function closes this one.
    m << QStringLiteral("Dramwell") << uint(0) << QString() << QStringLiteral("Dramwell") << body
      << QStringList() << hints << int(-1);
    // Without a notification service the caller's stderr has said it.
    return QDBusConnection::sessionBus().asyncCall(m, 3000);
}

} // namespace Notify

#include "Notify.moc"
