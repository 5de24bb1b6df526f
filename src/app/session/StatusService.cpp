/*
 * Serves the model's state over D-Bus, encoding it afresh on each State call, so the model must
 * outlive this object.
 */
#include "app/session/StatusService.hpp"

#include "app/AppModel.hpp"
#include "core/gauge/StatusLine.hpp"

#include <QDBusConnection>

StatusService::StatusService(const AppModel& model, QObject* parent)
    : QObject(parent), model_(model) {}

bool StatusService::publish() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // State is exported under the Q_CLASSINFO interface name, which must stay equal to kInterface.
    return bus.isConnected() && bus.registerObject(kPath, this, QDBusConnection::ExportAllSlots);
}

QString StatusService::State() const {
    return QString::fromStdString(StatusLine::encode(model_.state()));
}
