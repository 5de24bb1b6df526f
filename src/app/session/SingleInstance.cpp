#include "app/session/SingleInstance.hpp"

#include "core/system/Clock.hpp"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDir>
#include <QLockFile>
#include <QVariantMap>

#include <chrono>
#include <unistd.h>

namespace {

// A running copy answers at once; one that has not in this long is hung or stopped.
constexpr int kAnswerMs = 5000;
// What counts as at once, on both sides: the running copy acts on a request only this soon
// after it was made, and the starting one takes only a reply this soon as the popup shown.
// Short of the wait, as the bus's time-out may fire a little early.
constexpr qint64 kInTimeMs = kAnswerMs - 500;

// A second start says when it asked (on the steady clock, the same in every process of the
// boot), so that a copy that was hung does not act on a request its sender has given up on.
constexpr const char* kAskedAt = "dramwell-asked-at";

qint64 steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               Clock::system().steady().time_since_epoch())
        .count();
}

// org.freedesktop.Application, as desktop launchers and other instances call it.
class ApplicationAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    explicit ApplicationAdaptor(SingleInstance* owner)
        : QDBusAbstractAdaptor(owner), owner_(owner) {}

public slots:
    void Activate(const QVariantMap& platformData) {
        if (!givenUp(platformData)) activate();
    }
    void Open(const QStringList&, const QVariantMap& platformData) {
        if (!givenUp(platformData)) activate();
    }
    void ActivateAction(const QString&, const QVariantList&, const QVariantMap&) {}

private:
    // A second start's request that came too late for it (a launcher's has no time).
    static bool givenUp(const QVariantMap& platformData) {
        const auto at = platformData.find(QString::fromLatin1(kAskedAt));
        return at != platformData.end() && steadyMs() - at->toLongLong() >= kInTimeMs;
    }
    void activate() {
        if (owner_->onActivate) owner_->onActivate();
    }
    SingleInstance* owner_;
};

QString lockPath() {
    QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (dir.isEmpty() || !QDir::isAbsolutePath(dir)) dir = QDir::tempPath();
    return dir + QStringLiteral("/dramwell-%1.lock").arg(getuid());
}

} // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {
    new ApplicationAdaptor(this);
}

SingleInstance::~SingleInstance() = default;

SingleInstance::Claim SingleInstance::claim() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        // The object first, so an instance that sees the name can already call it.
        bus.registerObject(kObjectPath, this);
        if (bus.registerService(kAppId)) return Claim::mine;
        bus.unregisterObject(kObjectPath);
        QDBusMessage m = QDBusMessage::createMethodCall(kAppId, kObjectPath,
                                                        "org.freedesktop.Application", "Activate");
        const qint64 asked = steadyMs();
        m << QVariantMap{{QString::fromLatin1(kAskedAt), asked}};
        const QDBusMessage reply = bus.call(m, QDBus::Block, kAnswerMs);
        if (reply.type() == QDBusMessage::ReplyMessage && steadyMs() - asked < kInTimeMs)
            return Claim::shown;
        const QDBusReply<uint> pid = bus.interface()->servicePid(QString::fromLatin1(kAppId));
        holderPid_ = pid.isValid() ? pid.value() : 0;
        return Claim::notAnswering;
    }
    lock_ = std::make_unique<QLockFile>(lockPath());
    lock_->setStaleLockTime(0); // stale only when its process is gone, however old
    return lock_->tryLock(0) ? Claim::mine : Claim::shown;
}

#include "SingleInstance.moc"
