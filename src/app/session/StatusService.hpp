#pragma once

#include "core/gauge/Gauge.hpp"

#include <QObject>
#include <QString>

#include <optional>

class AppModel;

// The running application's gauge on the session bus, for `dramwell --status`: one method,
// State, answering the model's current state as a JSON document. Asking costs the running
// application nothing: no reading of the logs, no request to the endpoint.
class StatusService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.dramwell.Dramwell.Gauge")
public:
    static constexpr const char* kPath = "/org/dramwell/Dramwell/Gauge";
    static constexpr const char* kInterface = "org.dramwell.Dramwell.Gauge";

    explicit StatusService(const AppModel& model, QObject* parent = nullptr);
    // Offers the state on the session bus; false without one.
    bool publish();

public slots:
    QString State() const;

private:
    const AppModel& model_;
};
