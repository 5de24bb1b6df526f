#pragma once

#include "core/gauge/Gauge.hpp"
#include "core/service/LiveHold.hpp"
#include "core/system/Clock.hpp"
#include "core/usage/UsageCache.hpp"

#include <optional>
#include <string>
#include <vector>

class Store;

// One reload of the logs through a cache, and the gauge's state from it and the held live
// reading. The request is taken from the store on its thread; the work may run on any other.
// The live endpoint is asked apart from this (it may take seconds; the logs never wait on it).
namespace Reload {

struct Request {
    std::vector<std::string> folders; // the projects folders to read, added together
    bool cacheReads = false;
    double windowHours = 5;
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
    UsageReader::Totals totals;
    LogFacts logs;
};

Request request(const Store& store);

Result run(const Request& r, UsageCache& cache, const Clock& clock);

// The state from the last reload's block and the held live reading, by `clock`; with no entry
// in the logs and no reading, the state says that nothing is known. `modelInUse` (as Claude
// Code names it) judges which limit binds, else the block's latest entry does.
GaugeState state(const Store& store, const std::optional<UsageBlock>& block, const LiveHold& live,
                 const Clock& clock, const LogFacts& logs, const std::string& modelInUse = {});

// The pace of the session and the week in a state: the live figures' recent change when the
// hold has their history, else the block's tokens against the budget.
Pace paceOf(const GaugeState& s, const LiveHold& live, const std::optional<UsageBlock>& block,
            SteadyPoint steady, TimePoint now);

} // namespace Reload
