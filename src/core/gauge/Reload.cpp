/*
 * Leads from the settings to a finished gauge state in two stages. The first reads the logs
 * through the cache and yields the current block, the totals and facts about the logs. The second
 * joins the block and those facts with the live reading and adds the pace; it reads no logs, so it
 * can be repeated on the same result as time passes. Steady time ages the live reading and its
 * samples, while wall-clock time places blocks and refills.
 */
#include "core/gauge/Reload.hpp"

#include "core/gauge/Format.hpp"
#include "core/settings/Store.hpp"
#include "core/system/ClaudeDirs.hpp"

#include <algorithm>

namespace Reload {

Request request(const Store& store) {
    // The settings are copied into the request, so `run` needs no access to the store. The empty
    // last field reaches the cache as a null pointer.
    return {ClaudeDirs::logFolders(store.get(Settings::projectsPath)),
            store.get(Settings::includeCacheReads), store.get(Settings::windowHours), std::nullopt};
}

Result run(const Request& r, UsageCache& cache, const Clock& clock) {
    Result out;
    // One reading of the clock gives both the day's bounds and the time of the reload, so the two
    // cannot fall on different sides of midnight.
    const TimePoint now = clock.now();
    const auto day = Time::localDay(now);
    const auto snap = cache.reload(r.folders, r.cacheReads, r.windowHours, now, day.first,
                                   day.second, r.onlyThese ? &*r.onlyThese : nullptr);
    out.block = snap.block;
    out.totals = snap.totals;
    out.logs = {snap.unreadable.count > 0, snap.entries, r.folders};
    return out;
}

Pace paceOf(const GaugeState& s, const LiveHold& live, const std::optional<UsageBlock>& block,
            SteadyPoint steady, TimePoint now) {
    Pace p;
    // The samples are stamped in steady milliseconds, so they must be compared with this clock and
    // not with `now`.
    const int64_t steadyMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(steady.time_since_epoch()).count();
    const auto logs = block ? Paces::logsRate(*block, s.budget, now) : std::nullopt;
    if (s.resetSeconds) {
        const bool liveSession =
            s.live && std::any_of(s.limits.begin(), s.limits.end(),
                                  [](const GaugeLimit& l) { return l.kind == LimitKind::session; });
        const auto recent =
            liveSession ? Paces::recentRate(live.samples(), true, steadyMs) : std::nullopt;
        // A live session is measured against the fixed five hours, as is one without a block;
        // otherwise the block's own length counts. The minimum of 1 s keeps Paces::window from
        // dividing by zero.
        const int64_t window =
            liveSession || !block
                ? Paces::kSessionSeconds
                : std::max<int64_t>(1, (Time::toMillis(block->end) - Time::toMillis(block->start)) /
                                           1000);
        // The state holds the share left and `window` wants the share used, so 0.62 left goes in
        // as 0.38. The rate of the live samples is preferred, and that of the logs fills in when
        // there is none.
        p.session =
            Paces::window(1 - s.fraction, *s.resetSeconds, window, recent ? recent : logs, now);
    }
    // The week has no rate from the logs to fall back on: without enough samples its pace still
    // gives the shares but no time of running out.
    if (s.weekFraction && s.weekResetSeconds)
        p.week = Paces::window(1 - *s.weekFraction, *s.weekResetSeconds, Paces::kWeekSeconds,
                               Paces::recentRate(live.samples(), false, steadyMs), now);
    return p;
}

GaugeState state(const Store& store, const std::optional<UsageBlock>& block, const LiveHold& live,
                 const Clock& clock, const LogFacts& logs, const std::string& modelInUse) {
    // Both clocks are read once and passed on, so the reading, its age and the pace all refer to
    // the same moment.
    const SteadyPoint steady = clock.steady();
    const TimePoint now = clock.now();
    GaugeState s = Gauge::compute(block, live.reading(steady), store.get(Settings::budget),
                                  store.plan().name, now, modelInUse);
    s.liveFrom = live.source(steady);
    if (const auto age = live.age(steady)) s.liveAgeSeconds = age->count();
    // paceOf reads the fractions, resets, limits and budget from `s`, so this must come after
    // Gauge::compute.
    s.pace = paceOf(s, live, block, steady, now);
    s.logsUnreadable = logs.logsUnreadable;
    s.liveUnshared = live.unshared();
    if (!s.live) {
        s.liveNote = LiveUsageClient::failureNote(live.failure());
        // A wait the user would otherwise take for a hang.
        if (const auto next = live.nextAskIn(steady); next && *next > std::chrono::minutes(1))
            s.liveNote += "; next try in " + spokenDuration(next->count());
    }
    // Empty logs alone do not mean that there is nothing to show: with a live reading the gauge
    // still has its figures.
    if (!s.live && logs.entries == 0) {
        s.noData = true;
        s.lookedIn = logs.lookedIn;
    }
    return s;
}

} // namespace Reload
