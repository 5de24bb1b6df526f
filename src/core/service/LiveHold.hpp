#pragma once

#include "core/service/LiveUsage.hpp"
#include "core/system/Clock.hpp"
#include "core/system/PosixFile.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

// Where a live figure came from.
enum class LiveSource {
    none,
    service,    // the usage endpoint, asked by a Dramwell process
    claudeCode, // what Claude Code handed its status line, from its own requests
};

// The live reading held between requests, and when the endpoint may be asked again. Every age
// is measured on the steady clock: a wall clock set back or forward changes none of them.
//
// A good reading is asked again after kInterval and dropped once older than kStale. A failed
// request is tried again after kFirstWait, doubling with each failure in a row up to
// kLongestWait, and never before the service's Retry-After (up to kLongestRetryAfter). After a
// refusal of the token (401, 403) nothing is asked until the credentials file changes or an ask
// is forced; after finding no token, a new credentials file is tried at once.
//
// Claude Code's own figures of the session and the week, handed to a status line, are held
// beside the endpoint's: while they are younger than kInterval nobody asks the endpoint for
// those, and it is asked only every kBesideClaudeCode for what only it tells (one model's week,
// extra usage), whose figures then hold that much longer.
class LiveHold {
public:
    static constexpr std::chrono::seconds kInterval{30};
    static constexpr std::chrono::seconds kStale{180};
    static constexpr std::chrono::seconds kFirstWait{30};
    static constexpr std::chrono::seconds kLongestWait{15 * 60};
    static constexpr std::chrono::seconds kLongestRetryAfter{3600};
    static constexpr std::chrono::seconds kBesideClaudeCode{5 * 60};
    // The figures' history kept for the pace: a sample a minute at most, this far back.
    static constexpr std::chrono::seconds kSampleEvery{60};
    static constexpr std::chrono::seconds kHistory{40 * 60};

    // Whether to ask now; `credentials` is how the credentials file looks now.
    bool due(bool force, SteadyPoint now, const PosixFile::FileStamp& credentials) const;
    // Takes the outcome of a request made at `now` with the credentials file as it was then.
    void apply(const LiveFetch& f, SteadyPoint now, const PosixFile::FileStamp& credentials);
    // Takes the session and week Claude Code handed its status line at `now`.
    void takeClaudeCode(const LiveUsage& usage, SteadyPoint now);
    // Takes the readings of another copy (the shared file) that are newer than these, and its
    // history; the pacing of requests stays this copy's. Claude Code's only with `claudeCode`.
    void takeReadings(const LiveHold& other, bool claudeCode = true);

    // The reading in force: the session and the week from the newer of the two sources, every
    // other limit and extra usage from the endpoint; none when nothing is fresh enough.
    std::optional<LiveUsage> reading(SteadyPoint now) const;
    // Where the reading's session (else its week) came from, and how old it is.
    LiveSource source(SteadyPoint now) const;
    std::optional<std::chrono::seconds> age(SteadyPoint now) const;
    // Why the last request failed (None after a success).
    LiveFailure failure() const { return failure_; }
    // Why this process's readings cannot be shared with the others (the shared file cannot be
    // written); empty while they can. Not saved: it is this process's own.
    const std::string& unshared() const { return unshared_; }
    void setUnshared(std::string why) { unshared_ = std::move(why); }
    // How long until the next request may be made, while waiting after a failure; none while
    // signed out (nothing is asked until the credentials change) or not waiting.
    std::optional<std::chrono::seconds> nextAskIn(SteadyPoint now) const;

    // The session's and the week's utilisation over time, oldest first.
    struct Sample {
        int64_t atMs = 0; // steady clock
        std::optional<double> session, week;
        bool operator==(const Sample&) const = default;
    };
    const std::vector<Sample>& samples() const { return samples_; }

    // What a copy in another process needs (the shared cache file), as steady-clock
    // milliseconds.
    struct Saved {
        std::optional<LiveUsage> reading;
        std::optional<int64_t> receivedAt, notBefore;
        LiveFailure failure = LiveFailure::None;
        int failures = 0;
        std::optional<PosixFile::FileStamp> refusedWith;
        std::optional<LiveUsage> claudeCode;
        std::optional<int64_t> claudeCodeAt;
        std::vector<Sample> samples;
        bool operator==(const Saved&) const = default;
    };
    Saved save() const;
    static LiveHold restore(const Saved& s);

private:
    bool claudeCodeFresh(SteadyPoint now, std::chrono::seconds within) const;
    bool endpointFresh(SteadyPoint now) const;
    void addSample(const LiveUsage& u, SteadyPoint now);

    std::optional<LiveUsage> reading_; // the endpoint's, always with a limit
    std::optional<SteadyPoint> receivedAt_;
    std::optional<SteadyPoint> notBefore_; // no request before this, unless forced
    LiveFailure failure_ = LiveFailure::None;
    int failures_ = 0; // in a row
    // The credentials file as it was when the token was refused or missing.
    std::optional<PosixFile::FileStamp> refusedWith_;
    std::optional<LiveUsage> claudeCode_; // a session and a week, or one of them
    std::optional<SteadyPoint> claudeCodeAt_;
    std::vector<Sample> samples_;
    std::string unshared_;
};
