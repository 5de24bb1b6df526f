#include "core/service/LiveShare.hpp"

#include "core/service/LiveCache.hpp"

namespace LiveShare {

LiveHold current(const std::string& cachePath) {
    return LiveCache::current(cachePath);
}

LiveHold askIfDue(const std::string& cachePath, const std::string& apiBaseURL,
                  double timeoutSeconds, const Clock& clock, const std::atomic<bool>* cancel) {
    LiveHold hold = current(cachePath);
    const auto credentials = PosixFile::FileStamp::at(LiveUsageClient::credentialsPath());
    if (!hold.due(false, clock.steady(), credentials)) return hold;
    const LiveCache::AskLock lock(cachePath);
    if (!lock.held()) return hold; // another process is asking
    // Whoever held the lock before may have asked a moment ago.
    hold = current(cachePath);
    if (!hold.due(false, clock.steady(), credentials)) return hold;
    const LiveFetch f = LiveUsageClient::fetch(timeoutSeconds, apiBaseURL, cancel);
    hold.apply(f, clock.steady(), credentials);
    LiveCache::store(cachePath, hold.save());
    return hold;
}

} // namespace LiveShare
