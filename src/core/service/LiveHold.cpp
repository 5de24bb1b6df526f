#include "core/service/LiveHold.hpp"

#include <algorithm>

using std::chrono::duration_cast;
using std::chrono::milliseconds;
using std::chrono::seconds;

namespace {
int64_t msOf(SteadyPoint t) {
    return duration_cast<milliseconds>(t.time_since_epoch()).count();
}
SteadyPoint fromMs(int64_t ms) {
    return SteadyPoint(duration_cast<SteadyPoint::duration>(milliseconds(ms)));
}
} // namespace

bool LiveHold::claudeCodeFresh(SteadyPoint now, seconds within) const {
    return claudeCode_ && claudeCodeAt_ && now - *claudeCodeAt_ <= within;
}

bool LiveHold::endpointFresh(SteadyPoint now) const {
    // Beside Claude Code's figures the endpoint is asked seldom: what only it tells holds on.
    const seconds stale =
        claudeCodeFresh(now, kStale) ? kBesideClaudeCode + kStale : seconds(kStale);
    return reading_ && receivedAt_ && now - *receivedAt_ <= stale;
}

bool LiveHold::due(bool force, SteadyPoint now, const PosixFile::FileStamp& credentials) const {
    if (force) return true;
    // New credentials after a refused or missing token are worth a try at once; the same
    // token would be refused again.
    if (refusedWith_ && *refusedWith_ != credentials) return true;
    if (failure_ == LiveFailure::SignedOut) return false;
    if (notBefore_ && now < *notBefore_) return false;
    const seconds interval = claudeCodeFresh(now, kInterval) ? kBesideClaudeCode : kInterval;
    return !receivedAt_ || now - *receivedAt_ > interval;
}

void LiveHold::apply(const LiveFetch& f, SteadyPoint now, const PosixFile::FileStamp& credentials) {
    if (f.usage && !f.usage->limits.empty()) {
        reading_ = f.usage;
        receivedAt_ = now;
        notBefore_.reset();
        failure_ = LiveFailure::None;
        failures_ = 0;
        refusedWith_.reset();
        addSample(*f.usage, now);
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

void LiveHold::takeClaudeCode(const LiveUsage& usage, SteadyPoint now) {
    if (usage.limits.empty()) return;
    claudeCode_ = usage;
    claudeCodeAt_ = now;
    addSample(usage, now);
}

void LiveHold::addSample(const LiveUsage& u, SteadyPoint now) {
    Sample s{msOf(now), std::nullopt, std::nullopt};
    if (const LiveLimit* l = u.session()) s.session = l->utilization;
    if (const LiveLimit* l = u.week()) s.week = l->utilization;
    if (!s.session && !s.week) return;
    const int64_t every = duration_cast<milliseconds>(kSampleEvery).count();
    if (!samples_.empty() && s.atMs - samples_.back().atMs < every &&
        s.atMs >= samples_.back().atMs)
        samples_.back() = s; // the newest figure of this minute
    else
        samples_.push_back(s);
    const int64_t from = s.atMs - duration_cast<milliseconds>(kHistory).count();
    std::erase_if(samples_, [&](const Sample& x) { return x.atMs < from || x.atMs > s.atMs; });
}

void LiveHold::takeReadings(const LiveHold& o, bool claudeCode) {
    if (o.reading_ && o.receivedAt_ && (!receivedAt_ || *o.receivedAt_ > *receivedAt_)) {
        reading_ = o.reading_;
        receivedAt_ = o.receivedAt_;
    }
    if (claudeCode && o.claudeCode_ && o.claudeCodeAt_ &&
        (!claudeCodeAt_ || *o.claudeCodeAt_ > *claudeCodeAt_)) {
        claudeCode_ = o.claudeCode_;
        claudeCodeAt_ = o.claudeCodeAt_;
    }
    std::vector<Sample> all = samples_;
    all.insert(all.end(), o.samples_.begin(), o.samples_.end());
    std::sort(all.begin(), all.end(),
              [](const Sample& a, const Sample& b) { return a.atMs < b.atMs; });
    samples_.clear();
    const int64_t every = duration_cast<milliseconds>(kSampleEvery).count();
    for (const Sample& s : all)
        if (samples_.empty() || s.atMs - samples_.back().atMs >= every) samples_.push_back(s);
    if (!samples_.empty()) {
        const int64_t from = samples_.back().atMs - duration_cast<milliseconds>(kHistory).count();
        std::erase_if(samples_, [&](const Sample& x) { return x.atMs < from; });
    }
}

std::optional<LiveUsage> LiveHold::reading(SteadyPoint now) const {
    const bool fromClaudeCode = claudeCodeFresh(now, kStale);
    const bool fromEndpoint = endpointFresh(now);
    if (!fromClaudeCode) {
        if (!fromEndpoint || now - *receivedAt_ > kStale) return std::nullopt;
        return reading_;
    }
    LiveUsage out;
    const bool endpointNewer =
        fromEndpoint && now - *receivedAt_ <= kStale && *receivedAt_ > *claudeCodeAt_;
    for (const LimitKind kind : {LimitKind::session, LimitKind::week}) {
        const LiveLimit* mine = claudeCode_->find(kind);
        const LiveLimit* theirs = fromEndpoint ? reading_->find(kind) : nullptr;
        const LiveLimit* pick = endpointNewer && theirs ? theirs : mine ? mine : theirs;
        if (!pick) continue;
        LiveLimit l = *pick;
        if (theirs) { // what only the service says of it
            l.active = theirs->active;
            l.severity = theirs->severity;
        }
        out.limits.push_back(l);
    }
    if (fromEndpoint) {
        for (const LiveLimit& l : reading_->limits)
            if (l.kind != LimitKind::session && l.kind != LimitKind::week) out.limits.push_back(l);
        out.extra = reading_->extra;
    }
    return out;
}

LiveSource LiveHold::source(SteadyPoint now) const {
    if (!reading(now)) return LiveSource::none;
    if (!claudeCodeFresh(now, kStale)) return LiveSource::service;
    const bool endpointNewer =
        receivedAt_ && now - *receivedAt_ <= kStale && *receivedAt_ > *claudeCodeAt_ &&
        (reading_->session() || (!claudeCode_->session() && reading_->week()));
    return endpointNewer ? LiveSource::service : LiveSource::claudeCode;
}

std::optional<seconds> LiveHold::age(SteadyPoint now) const {
    switch (source(now)) {
    case LiveSource::service:
        return duration_cast<seconds>(now - *receivedAt_);
    case LiveSource::claudeCode:
        return duration_cast<seconds>(now - *claudeCodeAt_);
    case LiveSource::none:
        break;
    }
    return std::nullopt;
}

std::optional<seconds> LiveHold::nextAskIn(SteadyPoint now) const {
    if (failure_ == LiveFailure::SignedOut || !notBefore_ || now >= *notBefore_)
        return std::nullopt;
    return duration_cast<seconds>(*notBefore_ - now + seconds(1) - milliseconds(1));
}

LiveHold::Saved LiveHold::save() const {
    Saved s;
    s.reading = reading_;
    if (receivedAt_) s.receivedAt = msOf(*receivedAt_);
    if (notBefore_) s.notBefore = msOf(*notBefore_);
    s.failure = failure_;
    s.failures = failures_;
    s.refusedWith = refusedWith_;
    s.claudeCode = claudeCode_;
    if (claudeCodeAt_) s.claudeCodeAt = msOf(*claudeCodeAt_);
    s.samples = samples_;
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
    if (s.claudeCode && !s.claudeCode->limits.empty() && s.claudeCodeAt) {
        h.claudeCode_ = s.claudeCode;
        h.claudeCodeAt_ = fromMs(*s.claudeCodeAt);
    }
    h.samples_ = s.samples;
    return h;
}
