#pragma once

#include "core/Clock.hpp"
#include "core/Gauge.hpp"
#include "core/UsageCache.hpp"

#include <atomic>
#include <optional>
#include <string>
#include <vector>

class Store;

// One reload of the gauge's inputs: the logs through a cache and, when due, the live endpoint.
// The request is taken from the store on its thread; the work may run on any other.
namespace Reload {

struct Request {
    std::vector<std::string> folders; // the projects folders to read, added together
    bool cacheReads = false;
    double windowHours = 5;
    std::string api;
    bool wantLive = false;
    // Only these log files changed since the last reload (see UsageCache::reload); none: look
    // at everything.
    std::optional<std::vector<std::string>> onlyThese;
};

// What the logs came to besides their figures.
struct LogFacts {
    bool logsUnreadable = false;       // some logs or folders are there but could not be read
    size_t entries = 0;                // usage entries read, in all folders
    std::vector<std::string> lookedIn; // the folders looked in
};

struct Result {
    std::optional<UsageBlock> block;
    Gauge::Totals totals;
    std::optional<LiveUsage> live;
    LiveFailure liveFailure = LiveFailure::None;
    bool attempted = false;
    LogFacts logs;
};

Request request(const Store& store, const Gauge::LiveHold& live, bool forceLive, TimePoint now);

// `cancel` cuts a live request short.
Result run(const Request& r, UsageCache& cache, const Clock& clock,
           const std::atomic<bool>* cancel = nullptr);

// The state from the last reload's block and the held live reading, at `now`; with no entry
// in the logs and no reading, the state says that nothing is known.
GaugeState state(const Store& store, const std::optional<UsageBlock>& block,
                 const Gauge::LiveHold& live, TimePoint now, const LogFacts& logs);

} // namespace Reload
