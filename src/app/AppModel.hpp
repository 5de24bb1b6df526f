#pragma once

#include "core/Clock.hpp"
#include "core/Gauge.hpp"
#include "core/Worker.hpp"

#include <QObject>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class Store;
struct SettingInfo;
class UsageCache;

// The running gauge: reloads the logs (and, when due, the live reading) on a timer in the
// background, and recomputes the state every second on the main thread.
class AppModel : public QObject {
    Q_OBJECT
public:
    AppModel(Store& store, const Clock& clock, QObject* parent = nullptr);
    ~AppModel() override;

    void start();
    // Starts one reload and returns; its results arrive later on the main thread.
    void reload(bool forceLive);

    const GaugeState& state() const { return state_; }
    int64_t todayTokens() const { return todayTokens_; }
    int64_t lifetimeTokens() const { return lifetimeTokens_; }

    std::function<void()> onUpdate;

    // For tests: the refresh period in force in milliseconds, how many reloads were started
    // and how many of them have handed their results back.
    int refreshIntervalMs() const { return refreshTimer_.interval(); }
    int reloadsStarted() const { return reloadsStarted_; }
    int reloadsDelivered() const { return reloadsDelivered_; }

private:
    struct Result {
        std::optional<UsageBlock> block;
        Gauge::Totals totals;
        std::optional<LiveUsage> live;
        bool attempted = false;
    };
    void scheduleRefresh();
    void settingsChanged(const SettingInfo& key);
    void deliver(const Result& r);
    void recompute();
    void checkRefillNotification(const GaugeState& s, TimePoint now);

    Store& store_;
    const Clock& clock_;
    int observer_ = 0;
    int reloadsStarted_ = 0;
    int reloadsDelivered_ = 0;
    GaugeState state_;
    int64_t todayTokens_ = 0;
    int64_t lifetimeTokens_ = 0;
    std::optional<UsageBlock> block_;
    Gauge::LiveHold live_;
    QTimer refreshTimer_;
    QTimer tickTimer_;
    std::shared_ptr<UsageCache> cache_;

    // Lets background work hand results back only while the model exists.
    struct Handle {
        std::mutex mu;
        AppModel* model = nullptr;
    };
    std::shared_ptr<Handle> handle_;
    std::atomic<bool> stopping_{false}; // cuts a live request short at shutdown
    // Last member: destroyed first, so no reload is running once the rest goes.
    Worker worker_;
};
