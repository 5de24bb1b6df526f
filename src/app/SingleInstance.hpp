#pragma once

#include "core/AppId.hpp"

#include <QObject>

#include <functional>
#include <memory>

class QLockFile;

// One running tray application per session. The first holds the application's name on the
// session bus (the bus frees it when the process ends, however it ends) and answers
// org.freedesktop.Application.Activate; a later one asks the first to show itself and leaves.
// Without a session bus a lock file in XDG_RUNTIME_DIR stands in.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kAppId = AppId::kId;
    static constexpr const char* kObjectPath = "/org/dramwell/Dramwell";

    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this process is the one; otherwise the running one has been asked to show
    // itself (where a bus allows) and this one should end.
    bool claim();

    std::function<void()> onActivate;

private:
    std::unique_ptr<QLockFile> lock_;
};
