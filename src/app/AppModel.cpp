#include "app/AppModel.hpp"

#include "app/Notify.hpp"
#include "core/Store.hpp"
#include "core/UsageCache.hpp"

#include <QMetaObject>

#include <cmath>

AppModel::AppModel(Store& store, QObject* parent)
    : QObject(parent), store_(store), cache_(std::make_shared<UsageCache>()),
      handle_(std::make_shared<Handle>()) {
    handle_->model = this;
    observer_ = store_.observe([this] { settingsChanged(); });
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
    const double period = Gauge::refreshPeriod(store_.refreshSeconds());
    refreshTimer_.start(static_cast<int>(std::min(period * 1000.0, 2147483647.0)));
}

void AppModel::settingsChanged() {
    scheduleRefresh();
    reload(false);
}

void AppModel::reload(bool forceLive) {
    // Everything the background needs is copied here, on the main thread.
    const std::string folder = store_.projectsPath();
    const bool cacheReads = store_.includeCacheReads();
    const double windowHours = store_.windowHours();
    const std::string api = store_.string("apiBaseURL").value_or(Store::defaultApiBaseURL);
    const bool wantLive = live_.wantLive(forceLive, Time::now());
    worker_.post([=, stop = &stopping_, cache = cache_, handle = handle_] {
        Result r;
        const TimePoint now = Time::now();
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
    live_.apply(r.live, r.attempted, Time::now());
    recompute();
}

void AppModel::recompute() {
    const TimePoint now = Time::now();
    GaugeState s = Gauge::compute(block_, live_.reading, store_.budget(), store_.plan().name, now);
    checkRefillNotification(s);
    state_ = std::move(s);
    if (onUpdate) onUpdate();
}

void AppModel::checkRefillNotification(const GaugeState& s) {
    const double now = static_cast<double>(Time::toMillis(Time::now())) / 1000.0;
    const double marker = store_.number(Refill::kMarkerKey).value_or(0);
    const Refill::Decision d = Refill::check(s, store_.notifyOnReset(), marker, now);
    switch (d.action) {
    case Refill::Action::None:
        break;
    case Refill::Action::Schedule:
        Notify::scheduleRefill(d.after);
        store_.setNumber(Refill::kMarkerKey, d.marker);
        break;
    case Refill::Action::RemoveAndClear:
        Notify::removeRefill();
        [[fallthrough]];
    case Refill::Action::Clear:
        // The marker is written only when it changes: this runs every second all day.
        if (marker != 0) store_.setNumber(Refill::kMarkerKey, 0);
        break;
    }
}
