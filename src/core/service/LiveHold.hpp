#pragma once

#include "core/service/LiveUsage.hpp"
#include "core/system/Clock.hpp"
#include "core/system/PosixFile.hpp"

#include <chrono>
#include <optional>

// The live reading held between requests, and when the endpoint may be asked again. Every age
// is measured on the steady clock: a wall clock set back or forward changes none of them.
//
// A good reading is asked again after kInterval and dropped once older than kStale. A failed
// request is tried again after kFirstWait, doubling with each failure in a row up to
// kLongestWait, and never before the service's Retry-After (up to kLongestRetryAfter). After a
// refusal of the token (401, 403) nothing is asked until the credentials file changes or an ask
// is forced; after finding no token, a new credentials file is tried at once.
class LiveHold {
public:
    static constexpr std::chrono::seconds kInterval{30};
    static constexpr std::chrono::seconds kStale{180};
    static constexpr std::chrono::seconds kFirstWait{30};
    static constexpr std::chrono::seconds kLongestWait{15 * 60};
    static constexpr std::chrono::seconds kLongestRetryAfter{3600};

    // Whether to ask now; `credentials` is how the credentials file looks now.
    bool due(bool force, SteadyPoint now, const PosixFile::FileStamp& credentials) const;
    // Takes the outcome of a request made at `now` with the credentials file as it was then.
    void apply(const LiveFetch& f, SteadyPoint now, const PosixFile::FileStamp& credentials);

    // The reading in force: none when there is none or it is older than kStale.
    std::optional<LiveUsage> reading(SteadyPoint now) const;
    // Why the last request failed (None after a success).
    LiveFailure failure() const { return failure_; }
    // How long until the next request may be made, while waiting after a failure; none while
    // signed out (nothing is asked until the credentials change) or not waiting.
    std::optional<std::chrono::seconds> nextAskIn(SteadyPoint now) const;

    // What a copy in another process needs (the shared cache file), as steady-clock
    // milliseconds.
    struct Saved {
        std::optional<LiveUsage> reading;
        std::optional<int64_t> receivedAt, notBefore;
        LiveFailure failure = LiveFailure::None;
        int failures = 0;
        std::optional<PosixFile::FileStamp> refusedWith;
        bool operator==(const Saved&) const = default;
    };
    Saved save() const;
    static LiveHold restore(const Saved& s);

private:
    std::optional<LiveUsage> reading_; // always with a limit
    std::optional<SteadyPoint> receivedAt_;
    std::optional<SteadyPoint> notBefore_; // no request before this, unless forced
    LiveFailure failure_ = LiveFailure::None;
    int failures_ = 0; // in a row
    // The credentials file as it was when the token was refused or missing.
    std::optional<PosixFile::FileStamp> refusedWith_;
};
