#pragma once

#include "core/gauge/Gauge.hpp"
#include "core/gauge/Reload.hpp"
#include "core/service/LiveHold.hpp"
#include "core/system/Clock.hpp"
#include "core/usage/FolderWatch.hpp"
#include "core/usage/Worker.hpp"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class Store;
struct SettingInfo;
class UsageCache;

// The running gauge: reloads the logs on a timer and as they are written, asks the live
// endpoint when it is due (each in a background thread of its own: a slow request never holds
// up the logs), and recomputes the state every second on the main thread.
class AppModel : public QObject {
    Q_OBJECT
public:
    AppModel(Store& store, const Clock& clock, QObject* parent = nullptr);
    ~AppModel() override;

    void start();
    // Starts one reload and returns; its results arrive later on the main thread. The endpoint
    // is asked too when it is due (see LiveHold) and no request is under way; a forced reload
    // asks it in any case (unless a request is under way) and walks the whole folder.
    void reload(bool forceLive);

    // Whether writes to the logs are noticed as they happen (else the timer is all there is).
    bool watching() const { return watch_ && watch_->active(); }

    const GaugeState& state() const { return state_; }
    int64_t todayTokens() const { return todayTokens_; }
    int64_t lifetimeTokens() const { return lifetimeTokens_; }

    std::function<void()> onUpdate;
    // Something the user must be told (the credentials cannot be read), once per cause.
    std::function<void(const std::string&)> onNotice;

    // For tests: the refresh period in force in milliseconds, how many reloads were started
    // and how many of them have handed their results back.
    int refreshIntervalMs() const { return refreshTimer_.interval(); }
    int reloadsStarted() const { return reloadsStarted_; }
    int reloadsDelivered() const { return reloadsDelivered_; }
    int liveRequestsDelivered() const { return liveDelivered_; }
    bool liveRequestInFlight() const { return liveInFlight_; }
    // No request under way and none waiting to follow one.
    bool liveIdle() const { return !liveInFlight_ && !forceAfterFlight_; }

private:
    void scheduleRefresh();
    void watchFolder();
    void folderChanged();
    void post(Reload::Request request);
    void askLive(bool force);
    void settingsChanged(const SettingInfo& key);
    void deliver(const Reload::Result& r);
    void deliverLive(const LiveFetch& f, const PosixFile::FileStamp& credentials);
    void recompute();
    void takeShared();
    bool claudeCodeTaken() const;
    void checkRefillNotification(const GaugeState& s, TimePoint now);
    void checkLimitNotice(const GaugeState& s, TimePoint now);

    Store& store_;
    const Clock& clock_;
    int observer_ = 0;
    int reloadsStarted_ = 0;
    int reloadsDelivered_ = 0;
    GaugeState state_;
    int64_t todayTokens_ = 0;
    int64_t lifetimeTokens_ = 0;
    Reload::LogFacts logs_;
    std::optional<UsageBlock> block_;
    LiveHold live_;
    PosixFile::FileStamp sharedStamp_; // the shared hold's file as last read or written
    std::string toldUnshared_;         // why the hold could not be shared, as said on stderr
    bool liveInFlight_ = false;
    bool forceAfterFlight_ = false; // a forced ask came while one was under way
    int liveDelivered_ = 0;
    std::string credentialsTold_; // the last credentials problem told
    QTimer refreshTimer_;
    // Writes to the logs, gathered until they have been quiet for a moment.
    std::unique_ptr<FolderWatch> watch_;
    std::unique_ptr<QSocketNotifier> watchNotifier_;
    std::vector<std::string> watchedFolders_;
    std::string watchProblem_; // the last one reported
    FolderWatch::Changes pending_;
    QTimer settleTimer_;
    Stopwatch firstChange_{clock_};
    Stopwatch lastWalk_{clock_}; // the last reload that walked the whole folder
    QTimer tickTimer_;
    std::shared_ptr<UsageCache> cache_;

    // Lets background work hand results back only while the model exists.
    struct Handle {
        std::mutex mu;
        AppModel* model = nullptr;
    };
    std::shared_ptr<Handle> handle_;
    std::atomic<bool> stopping_{false}; // cuts a live request short at shutdown
    // Last members: destroyed first, so no reload or request is running once the rest goes.
    Worker worker_;
    Worker liveWorker_;
};
