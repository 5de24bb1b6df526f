/*
 * Carries one reload through three steps: request copies what it needs out of the store, run reads
 * the logs and, if wanted, the live endpoint from that copy, and state merges the block with the
 * held live reading. run never touches the store.
 */
#include "core/Reload.hpp"

#include "core/ClaudeDirs.hpp"
#include "core/Store.hpp"

namespace Reload {

Request request(const Store& store, const Gauge::LiveHold& live, bool forceLive, TimePoint now) {
    return {ClaudeDirs::logFolders(store.get(Settings::projectsPath)),
            store.get(Settings::includeCacheReads),
            store.get(Settings::windowHours),
            store.get(Settings::apiBaseURL),
            live.wantLive(forceLive, now),
            std::nullopt};
}

Result run(const Request& r, UsageCache& cache, const Clock& clock,
           const std::atomic<bool>* cancel) {
    Result out;
    // Read once, so the day's limits and the cache work from the same moment even across midnight.
    const TimePoint now = clock.now();
    const auto day = Gauge::localDay(now);
    const auto snap = cache.reload(r.folders, r.cacheReads, r.windowHours, now, day.first,
                                   day.second, r.onlyThese ? &*r.onlyThese : nullptr);
    out.block = snap.block;
    out.totals = snap.totals;
    out.logs = {snap.unreadable.count > 0, snap.entries, r.folders};
    // Tells a live request that failed from one never made, as both leave out.live empty.
    out.attempted = r.wantLive;
    if (r.wantLive) {
        LiveFetch f = LiveUsageClient::fetch(Gauge::kLiveTimeoutSeconds, r.api, cancel);
        out.live = std::move(f.usage);
        out.liveFailure = f.failure;
    }
    return out;
}

GaugeState state(const Store& store, const std::optional<UsageBlock>& block,
                 const Gauge::LiveHold& live, TimePoint now, const LogFacts& logs) {
    GaugeState s =
        Gauge::compute(block, live.reading, store.get(Settings::budget), store.plan().name, now);
    s.logsUnreadable = logs.logsUnreadable;
    if (!s.live) s.liveNote = LiveUsageClient::failureNote(live.failure);
    // A live reading is enough to show something, so empty logs count as no data only without one.
    if (!s.live && logs.entries == 0) {
        s.noData = true;
        s.lookedIn = logs.lookedIn;
    }
    return s;
}

} // namespace Reload
