#include "app/AppModel.hpp"

#include "app/session/Notify.hpp"
#include "core/gauge/LimitNotice.hpp"
#include "core/gauge/Reload.hpp"
#include "core/service/LiveCache.hpp"
#include "core/settings/Store.hpp"
#include "core/system/ClaudeDirs.hpp"
#include "core/system/Note.hpp"
#include "core/usage/UsageCache.hpp"

#include <QMetaObject>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

AppModel::AppModel(Store& store, const Clock& clock, QObject* parent)
    : QObject(parent), store_(store), clock_(clock), cache_(std::make_shared<UsageCache>(clock)),
      handle_(std::make_shared<Handle>()) {
    handle_->model = this;
    if (const std::string& summary = store_.locations().logSummary; !summary.empty())
        cache_->keepSummary(summary, noteOnStderr);
    observer_ = store_.observe([this](const SettingInfo& key) { settingsChanged(key); });
    refreshTimer_.setTimerType(Qt::CoarseTimer);
    connect(&refreshTimer_, &QTimer::timeout, this, [this] { reload(false); });
    // Each second: the countdowns, and the live reading asked for as soon as it is due rather
    // than at the next reload of the logs.
    connect(&tickTimer_, &QTimer::timeout, this, [this] {
        recompute();
        askLive(false);
    });
    settleTimer_.setSingleShot(true);
    connect(&settleTimer_, &QTimer::timeout, this, [this] { reload(false); });
}

AppModel::~AppModel() {
    stopping_ = true;
    store_.unobserve(observer_);
    {
        std::lock_guard<std::mutex> lock(handle_->mu);
        handle_->model = nullptr;
    }
    cache_->saveSummary(); // what was read since it was last written, for the next start
}

void AppModel::start() {
    // What every process left: a reading, Claude Code's figures, a back-off the service asked.
    if (const std::string& cache = store_.locations().liveCache; !cache.empty()) {
        live_ = LiveCache::current(cache);
        sharedStamp_ = PosixFile::FileStamp::at(cache);
    }
    watchFolder();
    reload(false);
    scheduleRefresh();
    tickTimer_.start(1000);
}

void AppModel::scheduleRefresh() {
    refreshTimer_.stop();
    refreshTimer_.start(static_cast<int>(store_.get(Settings::refreshSeconds) * 1000.0));
}

void AppModel::settingsChanged(const SettingInfo& key) {
    if (key.scope != SettingScope::Model) return;
    if (key.id == SettingId::projectsPath) watchFolder();
    scheduleRefresh();
    reload(false);
}

// (Re)starts watching the projects folder; a folder that cannot be watched is reported once
// and tried again at the next timed reload.
void AppModel::watchFolder() {
    // Claude Code's folders may come after the program: a folder that is there now and was not
    // when the watch started is a reason to watch again.
    const auto folders = ClaudeDirs::logFolders(store_.get(Settings::projectsPath));
    if (watching() && !watch_->rootMoved() && folders == watchedFolders_ &&
        ClaudeDirs::distinctFolders(folders) == watch_->roots())
        return;
    watchNotifier_.reset();
    watch_ = std::make_unique<FolderWatch>(folders);
    watchedFolders_ = folders;
    pending_ = {};
    lastWalk_.invalidate(); // what came before the watch was not seen: walk it all
    if (!watch_->active()) {
        if (watch_->problem() != watchProblem_)
            std::fprintf(stderr, "dramwell: %s\n",
                         watch_->fallbackMessage(store_.get(Settings::refreshSeconds)).c_str());
        watchProblem_ = watch_->problem();
        if (watch_->fd() < 0) return;
    } else {
        watchProblem_.clear();
    }
    watchNotifier_ = std::make_unique<QSocketNotifier>(watch_->fd(), QSocketNotifier::Read);
    connect(watchNotifier_.get(), &QSocketNotifier::activated, this, [this] { folderChanged(); });
}

void AppModel::folderChanged() {
    const bool before = pending_.any;
    watch_->drain(pending_);
    if (!pending_.any) return;
    if (!before) firstChange_.start();
    const qint64 left = FolderWatch::kLongestWait.count() - firstChange_.elapsed();
    settleTimer_.start(static_cast<int>(std::clamp<qint64>(left, 0, FolderWatch::kSettle.count())));
}

void AppModel::reload(bool forceLive) {
    watchFolder();
    FolderWatch::Changes changes;
    std::swap(changes, pending_);
    settleTimer_.stop();
    Reload::Request request = Reload::request(store_);
    // While the folder is watched, only what the watch saw is read, except at start, on
    // "Refresh Now", after a structural change and every FolderWatch::kFullWalk.
    const bool walk =
        forceLive || !watching() || changes.structural || !lastWalk_.isValid() ||
        lastWalk_.elapsed() >= std::chrono::milliseconds(FolderWatch::kFullWalk).count();
    if (walk)
        lastWalk_.start();
    else
        request.onlyThese = std::move(changes.files);
    post(std::move(request));
    askLive(forceLive);
}

// One request at a time, on a thread of its own, when the reading is due or forced.
void AppModel::askLive(bool force) {
    if (liveInFlight_) {
        // "Refresh Now" while a request is under way asks again once it is back.
        forceAfterFlight_ = forceAfterFlight_ || force;
        return;
    }
    // Claude Code's figures alone: the credentials are not even looked at.
    if (store_.get(Settings::liveSource) == "claude-code") return;
    const PosixFile::FileStamp credentials =
        PosixFile::FileStamp::at(LiveUsageClient::credentialsPath());
    if (!live_.due(force, clock_.steady(), credentials)) return;
    liveInFlight_ = true;
    liveWorker_.post(
        [api = store_.get(Settings::apiBaseURL), credentials, stop = &stopping_, handle = handle_] {
            LiveFetch f = LiveUsageClient::fetch(Gauge::kLiveTimeoutSeconds, api, stop);
            std::lock_guard<std::mutex> lock(handle->mu);
            if (AppModel* m = handle->model)
                QMetaObject::invokeMethod(
                    m, [m, f = std::move(f), credentials] { m->deliverLive(f, credentials); },
                    Qt::QueuedConnection);
        });
}

void AppModel::deliverLive(const LiveFetch& f, const PosixFile::FileStamp& credentials) {
    liveInFlight_ = false;
    ++liveDelivered_;
    live_.apply(f, clock_.steady(), credentials);
    // Other processes (the status line) take the reading from here instead of asking; what
    // they left meanwhile (Claude Code's figures) stays.
    if (const std::string& cache = store_.locations().liveCache; !cache.empty()) {
        live_.takeReadings(LiveCache::current(cache), claudeCodeTaken());
        // Unshared, the back-off still holds here; the others are told nothing.
        live_.setUnshared(LiveCache::store(cache, live_.save()).value_or(""));
        if (live_.unshared() != toldUnshared_) {
            toldUnshared_ = live_.unshared();
            if (!toldUnshared_.empty())
                std::fprintf(stderr,
                             "dramwell: live readings cannot be shared with other "
                             "Dramwell processes: %s\n",
                             toldUnshared_.c_str());
        }
        sharedStamp_ = PosixFile::FileStamp::at(cache);
    }
    if (f.credentialsProblem != credentialsTold_) {
        credentialsTold_ = f.credentialsProblem;
        if (!credentialsTold_.empty() && onNotice) onNotice(credentialsTold_);
    }
    recompute();
    if (std::exchange(forceAfterFlight_, false)) askLive(true);
}

void AppModel::post(Reload::Request request) {
    // Everything the background needs was copied from the store on the main thread.
    ++reloadsStarted_;
    worker_.post([request = std::move(request), &clock = clock_, cache = cache_, handle = handle_] {
        Reload::Result r = Reload::run(request, *cache, clock);
        std::lock_guard<std::mutex> lock(handle->mu);
        if (AppModel* m = handle->model)
            QMetaObject::invokeMethod(
                m, [m, r = std::move(r)] { m->deliver(r); }, Qt::QueuedConnection);
    });
}

void AppModel::deliver(const Reload::Result& r) {
    block_ = r.block;
    todayTokens_ = r.totals.today;
    lifetimeTokens_ = r.totals.lifetime;
    logs_ = r.logs;
    ++reloadsDelivered_;
    recompute();
}

bool AppModel::claudeCodeTaken() const {
    return store_.get(Settings::liveSource) != "endpoint";
}

// What another process left in the shared hold since it was last read here: Claude Code's
// figures from its status line, above all.
void AppModel::takeShared() {
    const std::string& cache = store_.locations().liveCache;
    if (cache.empty()) return;
    const PosixFile::FileStamp now = PosixFile::FileStamp::at(cache);
    if (now == sharedStamp_) return;
    sharedStamp_ = now;
    live_.takeReadings(LiveCache::current(cache), claudeCodeTaken());
}

void AppModel::recompute() {
    takeShared();
    const TimePoint now = clock_.now();
    GaugeState s = Reload::state(store_, block_, live_, clock_, logs_);
    checkRefillNotification(s, now);
    checkLimitNotice(s, now);
    state_ = std::move(s);
    if (onUpdate) onUpdate();
}

void AppModel::checkLimitNotice(const GaugeState& s, TimePoint now) {
    const TimePoint marker = store_.get(Settings::limitRefillAt);
    const LimitNotice::Decision d =
        LimitNotice::check(s, store_.get(Settings::notifyOnReset), marker, now);
    switch (d.action) {
    case LimitNotice::Action::None:
        break;
    case LimitNotice::Action::Announce:
        Notify::announceLimit(d.name, d.marker, d.after);
        store_.set(Settings::limitRefillName, d.name);
        store_.set(Settings::limitRefillAt, d.marker);
        break;
    case LimitNotice::Action::RemoveAndClear:
        Notify::removeLimit();
        [[fallthrough]];
    case LimitNotice::Action::Clear:
        if (marker != TimePoint()) store_.set(Settings::limitRefillAt, TimePoint());
        break;
    }
}

void AppModel::checkRefillNotification(const GaugeState& s, TimePoint now) {
    const TimePoint marker = store_.get(Settings::refillAt);
    const Refill::Decision d = Refill::check(s, store_.get(Settings::notifyOnReset), marker, now);
    switch (d.action) {
    case Refill::Action::None:
        break;
    case Refill::Action::Schedule:
        Notify::scheduleRefill(d.after);
        store_.set(Settings::refillAt, d.marker);
        break;
    case Refill::Action::RemoveAndClear:
        Notify::removeRefill();
        [[fallthrough]];
    case Refill::Action::Clear:
        // The marker is written only when it changes: this runs every second all day.
        if (marker != TimePoint()) store_.set(Settings::refillAt, TimePoint());
        break;
    }
}
