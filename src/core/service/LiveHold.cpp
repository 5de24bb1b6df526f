#include "core/service/LiveHold.hpp"

#include <algorithm>

using std::chrono::duration_cast;
using std::chrono::milliseconds;
using std::chrono::seconds;

bool LiveHold::due(bool force, SteadyPoint now, const PosixFile::FileStamp& credentials) const {
    if (force) return true;
    // New credentials after a refused or missing token are worth a try at once; the same
    // token would be refused again.
    if (refusedWith_ && *refusedWith_ != credentials) return true;
    if (failure_ == LiveFailure::SignedOut) return false;
    if (notBefore_ && now < *notBefore_) return false;
    return !receivedAt_ || now - *receivedAt_ > kInterval;
}

void LiveHold::apply(const LiveFetch& f, SteadyPoint now, const PosixFile::FileStamp& credentials) {
    if (f.usage && !f.usage->limits.empty()) {
        reading_ = f.usage;
        receivedAt_ = now;
        notBefore_.reset();
        failure_ = LiveFailure::None;
        failures_ = 0;
        refusedWith_.reset();
        return;
    }
    // An answer without a limit counts as a failure: there is still no reading.
    failure_ = f.usage ? LiveFailure::NotUnderstood : f.failure;
    ++failures_;
    const int doublings = std::min(failures_ - 1, 10);
    seconds wait = std::min<seconds>(kFirstWait * (1 << doublings), kLongestWait);
    if (f.retryAfter) wait = std::max(wait, std::min(*f.retryAfter, kLongestRetryAfter));
    notBefore_ = now + wait;
    if (failure_ == LiveFailure::SignedOut || failure_ == LiveFailure::NoCredentials)
        refusedWith_ = credentials;
    else
        refusedWith_.reset();
}

std::optional<LiveUsage> LiveHold::reading(SteadyPoint now) const {
    if (!reading_ || !receivedAt_ || now - *receivedAt_ > kStale) return std::nullopt;
    return reading_;
}

std::optional<seconds> LiveHold::nextAskIn(SteadyPoint now) const {
    if (failure_ == LiveFailure::SignedOut || !notBefore_ || now >= *notBefore_)
        return std::nullopt;
    return duration_cast<seconds>(*notBefore_ - now + seconds(1) - milliseconds(1));
}

namespace {
int64_t msOf(SteadyPoint t) {
    return duration_cast<milliseconds>(t.time_since_epoch()).count();
}
SteadyPoint fromMs(int64_t ms) {
    return SteadyPoint(duration_cast<SteadyPoint::duration>(milliseconds(ms)));
}
} // namespace

LiveHold::Saved LiveHold::save() const {
    Saved s;
    s.reading = reading_;
    if (receivedAt_) s.receivedAt = msOf(*receivedAt_);
    if (notBefore_) s.notBefore = msOf(*notBefore_);
    s.failure = failure_;
    s.failures = failures_;
    s.refusedWith = refusedWith_;
    return s;
}

LiveHold LiveHold::restore(const Saved& s) {
    LiveHold h;
    if (s.reading && !s.reading->limits.empty() && s.receivedAt) {
        h.reading_ = s.reading;
        h.receivedAt_ = fromMs(*s.receivedAt);
    }
    if (s.notBefore) h.notBefore_ = fromMs(*s.notBefore);
    h.failure_ = s.failure;
    h.failures_ = std::max(0, s.failures);
    h.refusedWith_ = s.refusedWith;
    return h;
}
