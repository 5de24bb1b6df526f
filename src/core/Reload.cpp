#include "core/Reload.hpp"

#include "core/Store.hpp"

namespace Reload {

Request request(const Store& store, const Gauge::LiveHold& live, bool forceLive, TimePoint now) {
    return {store.get(Settings::projectsPath), store.get(Settings::includeCacheReads),
            store.get(Settings::windowHours),  store.get(Settings::apiBaseURL),
            live.wantLive(forceLive, now),     std::nullopt};
}

Result run(const Request& r, UsageCache& cache, const Clock& clock,
           const std::atomic<bool>* cancel) {
    Result out;
    const TimePoint now = clock.now();
    const auto day = Gauge::localDay(now);
    const auto snap = cache.reload(r.folder, r.cacheReads, r.windowHours, now, day.first,
                                   day.second, r.onlyThese ? &*r.onlyThese : nullptr);
    out.block = snap.block;
    out.totals = snap.totals;
    out.logsUnreadable = snap.unreadable.count > 0;
    out.attempted = r.wantLive;
    if (r.wantLive)
        out.live = LiveUsageClient::fetchSync(Gauge::kLiveTimeoutSeconds, r.api, cancel);
    return out;
}

GaugeState state(const Store& store, const std::optional<UsageBlock>& block,
                 const Gauge::LiveHold& live, TimePoint now, bool logsUnreadable) {
    GaugeState s =
        Gauge::compute(block, live.reading, store.get(Settings::budget), store.plan().name, now);
    s.logsUnreadable = logsUnreadable;
    return s;
}

} // namespace Reload
