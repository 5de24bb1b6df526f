#include "core/service/LiveShare.hpp"

#include "core/service/LiveCache.hpp"

namespace LiveShare {

LiveHold current(const std::string& cachePath) {
    return LiveCache::current(cachePath);
}

namespace {

struct Ask {
    const std::string& cachePath;
    const std::string& api;
    double timeoutSeconds;
    const Clock& clock;
    const std::atomic<bool>* cancel;
    PosixFile::FileStamp credentials;

    bool due(const LiveHold& h) const { return h.due(false, clock.steady(), credentials); }
    void fetchInto(LiveHold& h) const {
        h.apply(LiveUsageClient::fetch(timeoutSeconds, api, cancel), clock.steady(), credentials);
    }
};

// The shared file cannot be written (`why`): the process's own hold paces it, or nothing is
// asked. A write that works again shares the outcome once more.
LiveHold unshared(const Ask& a, LiveHold hold, std::string why, LiveHold* own) {
    if (!own) {
        hold.setUnshared(std::move(why));
        return hold;
    }
    if (own->unshared().empty()) *own = std::move(hold); // what the file had last
    own->setUnshared(std::move(why));
    if (!a.due(*own)) return *own;
    a.fetchInto(*own);
    own->takeReadings(LiveCache::current(a.cachePath));
    own->setUnshared(LiveCache::store(a.cachePath, own->save()).value_or(""));
    return *own;
}

} // namespace

LiveHold askIfDue(const std::string& cachePath, const std::string& apiBaseURL,
                  double timeoutSeconds, const Clock& clock, const std::atomic<bool>* cancel,
                  LiveHold* own) {
    const Ask a{cachePath,      apiBaseURL,
                timeoutSeconds, clock,
                cancel,         PosixFile::FileStamp::at(LiveUsageClient::credentialsPath())};
    if (own && !own->unshared().empty()) return unshared(a, LiveHold(), own->unshared(), own);
    LiveHold hold = current(cachePath);
    if (!a.due(hold)) return hold;
    const LiveCache::AskLock lock(cachePath);
    if (!lock.problem().empty()) return unshared(a, hold, lock.problem(), own);
    if (!lock.held()) return hold; // another process is asking
    // Whoever held the lock before may have asked a moment ago.
    hold = current(cachePath);
    if (!a.due(hold)) return hold;
    if (auto why = LiveCache::store(cachePath, hold.save()))
        return unshared(a, hold, std::move(*why), own);
    a.fetchInto(hold);
    if (auto why = LiveCache::store(cachePath, hold.save())) hold.setUnshared(std::move(*why));
    if (own) *own = hold;
    return hold;
}

} // namespace LiveShare
