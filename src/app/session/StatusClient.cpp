/*
 * Makes one blocking State call to the running application over the session bus and decodes the
 * text it returns; each step that fails before decoding gives nullopt.
 */
#include "app/session/StatusClient.hpp"

#include "app/session/StatusService.hpp"
#include "core/gauge/StatusLine.hpp"
#include "core/system/AppId.hpp"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

namespace StatusClient {

std::optional<GaugeState> ask(int timeoutMs) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return std::nullopt;
    // Only the application that holds the name is asked; nobody else can answer for it.
    if (!bus.interface()->isServiceRegistered(AppId::kId)) return std::nullopt;
    const QDBusMessage m = QDBusMessage::createMethodCall(AppId::kId, StatusService::kPath,
                                                          StatusService::kInterface, "State");
    const QDBusReply<QString> reply = bus.call(m, QDBus::Block, timeoutMs);
    // Invalid covers an error reply, no answer within timeoutMs, and a reply whose value is not a
    // string.
    if (!reply.isValid()) return std::nullopt;
    return StatusLine::decode(reply.value().toStdString());
}

} // namespace StatusClient
