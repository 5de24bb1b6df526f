#pragma once

#include "core/system/AppId.hpp"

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

    enum class Claim {
        mine,        // this process is the one
        shown,       // the running one was asked to show itself; this one ends
        notAnswering // another process holds the name but did not answer (hung or stopped)
    };
    // Needs nothing read from disk first: a start must not block before the name is held.
    Claim claim();
    // The process holding the name, after notAnswering; 0 when the bus does not say.
    uint holderPid() const { return holderPid_; }

    std::function<void()> onActivate;

private:
    std::unique_ptr<QLockFile> lock_;
    uint holderPid_ = 0;
};
