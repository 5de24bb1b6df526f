#include "app/session/StatusService.hpp"

#include "app/AppModel.hpp"
#include "app/session/SingleInstance.hpp"
#include "core/gauge/StatusLine.hpp"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

StatusService::StatusService(const AppModel& model, QObject* parent)
    : QObject(parent), model_(model) {}

bool StatusService::publish() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.registerObject(kPath, this, QDBusConnection::ExportAllSlots);
}

QString StatusService::State() const {
    return QString::fromStdString(StatusLine::encode(model_.state()));
}

namespace StatusClient {

std::optional<GaugeState> ask(int timeoutMs) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return std::nullopt;
    // Only the application that holds the name is asked; nobody else can answer for it.
    if (!bus.interface()->isServiceRegistered(SingleInstance::kAppId)) return std::nullopt;
    const QDBusMessage m = QDBusMessage::createMethodCall(
        SingleInstance::kAppId, StatusService::kPath, StatusService::kInterface, "State");
    const QDBusReply<QString> reply = bus.call(m, QDBus::Block, timeoutMs);
    if (!reply.isValid()) return std::nullopt;
    return StatusLine::decode(reply.value().toStdString());
}

} // namespace StatusClient
