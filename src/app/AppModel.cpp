#include "app/AppModel.hpp"

#include "app/Notify.hpp"
#include "core/Store.hpp"
#include "core/UsageCache.hpp"

#include <QMetaObject>

#include <cmath>

AppModel::AppModel(Store& store, const Clock& clock, QObject* parent)
    : QObject(parent), store_(store), clock_(clock), cache_(std::make_shared<UsageCache>(clock)),
      handle_(std::make_shared<Handle>()) {
    handle_->model = this;
    observer_ = store_.observe([this](const SettingInfo& key) { settingsChanged(key); });
    refreshTimer_.setTimerType(Qt::CoarseTimer);
    connect(&refreshTimer_, &QTimer::timeout, this, [this] { reload(false); });
    connect(&tickTimer_, &QTimer::timeout, this, [this] { recompute(); });
}

AppModel::~AppModel() {
    stopping_ = true;
    store_.unobserve(observer_);
    std::lock_guard<std::mutex> lock(handle_->mu);
    handle_->model = nullptr;
}

void AppModel::start() {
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
    scheduleRefresh();
    reload(false);
}

void AppModel::reload(bool forceLive) {
    // Everything the background needs is copied here, on the main thread.
    const std::string folder = store_.get(Settings::projectsPath);
    const bool cacheReads = store_.get(Settings::includeCacheReads);
    const double windowHours = store_.get(Settings::windowHours);
    const std::string api = store_.get(Settings::apiBaseURL);
    const bool wantLive = live_.wantLive(forceLive, clock_.now());
    ++reloadsStarted_;
    worker_.post([=, &clock = clock_, stop = &stopping_, cache = cache_, handle = handle_] {
        Result r;
        const TimePoint now = clock.now();
        const auto day = Gauge::localDay(now);
        const auto snap =
            cache->reload(folder, cacheReads, windowHours, now, day.first, day.second);
        r.block = snap.block;
        r.totals = snap.totals;
        r.attempted = wantLive;
        if (wantLive) r.live = LiveUsageClient::fetchSync(Gauge::kLiveTimeoutSeconds, api, stop);
        std::lock_guard<std::mutex> lock(handle->mu);
        if (AppModel* m = handle->model)
            QMetaObject::invokeMethod(
                m, [m, r] { m->deliver(r); }, Qt::QueuedConnection);
    });
}

void AppModel::deliver(const Result& r) {
    block_ = r.block;
    todayTokens_ = r.totals.today;
    lifetimeTokens_ = r.totals.lifetime;
    live_.apply(r.live, r.attempted, clock_.now());
    ++reloadsDelivered_;
    recompute();
}

void AppModel::recompute() {
    const TimePoint now = clock_.now();
    GaugeState s = Gauge::compute(block_, live_.reading, store_.get(Settings::budget),
                                  store_.plan().name, now);
    checkRefillNotification(s, now);
    state_ = std::move(s);
    if (onUpdate) onUpdate();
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
