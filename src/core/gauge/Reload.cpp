#include "core/gauge/Reload.hpp"

#include "core/gauge/Format.hpp"
#include "core/settings/Store.hpp"
#include "core/system/ClaudeDirs.hpp"

namespace Reload {

Request request(const Store& store) {
    return {ClaudeDirs::logFolders(store.get(Settings::projectsPath)),
            store.get(Settings::includeCacheReads), store.get(Settings::windowHours), std::nullopt};
}

Result run(const Request& r, UsageCache& cache, const Clock& clock) {
    Result out;
    const TimePoint now = clock.now();
    const auto day = Time::localDay(now);
    const auto snap = cache.reload(r.folders, r.cacheReads, r.windowHours, now, day.first,
                                   day.second, r.onlyThese ? &*r.onlyThese : nullptr);
    out.block = snap.block;
    out.totals = snap.totals;
    out.logs = {snap.unreadable.count > 0, snap.entries, r.folders};
    return out;
}

GaugeState state(const Store& store, const std::optional<UsageBlock>& block, const LiveHold& live,
                 const Clock& clock, const LogFacts& logs) {
    const SteadyPoint steady = clock.steady();
    GaugeState s = Gauge::compute(block, live.reading(steady), store.get(Settings::budget),
                                  store.plan().name, clock.now());
    s.logsUnreadable = logs.logsUnreadable;
    if (!s.live) {
        s.liveNote = LiveUsageClient::failureNote(live.failure());
        // A wait the user would otherwise take for a hang.
        if (const auto next = live.nextAskIn(steady); next && *next > std::chrono::minutes(1))
            s.liveNote += "; next try in " + fmtLong(next->count());
    }
    if (!s.live && logs.entries == 0) {
        s.noData = true;
        s.lookedIn = logs.lookedIn;
    }
    return s;
}

} // namespace Reload
