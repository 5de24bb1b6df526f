#pragma once

// core/service: the live usage endpoint, the token it is asked with, the reading held by age and
// shared between processes, and the signed-in account's plan tier.

#include "core/service/LiveFailure.hpp"
#include "core/system/ClaudeDirs.hpp"
#include "core/system/Clock.hpp"
#include "core/system/Time.hpp"

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What a limit of the plan counts.
enum class LimitKind {
    session,   // the five-hour window
    week,      // the seven-day window of all models
    modelWeek, // a seven-day window of one model
    other,     // a kind this program does not know, kept by the service's name
};

// One limit as the endpoint reports it.
struct LiveLimit {
    LimitKind kind = LimitKind::session;
    // modelWeek: the model's display name ("Fable"); other: the service's kind; else empty.
    std::string name;
    double utilization = 0; // percent used, as sent
    TimePoint resetsAt;
    std::string severity; // as sent ("normal", "warning", ...); empty when not sent
    bool active = false;  // the service says this is the limit holding the user back now
    bool operator==(const LiveLimit&) const = default;
};

// Paid usage beyond the plan, when the user has it switched on; each figure as sent.
struct ExtraUsage {
    std::optional<double> monthlyLimit, usedCredits, utilization;
    bool operator==(const ExtraUsage&) const = default;
};

// The endpoint's answer: every limit it could be read for, in the order session, week, model
// weeks, other kinds (each group in the answer's order).
struct LiveUsage {
    std::vector<LiveLimit> limits;
    std::optional<ExtraUsage> extra;

    const LiveLimit* session() const { return find(LimitKind::session); }
    const LiveLimit* week() const { return find(LimitKind::week); }
    const LiveLimit* find(LimitKind kind) const {
        for (const LiveLimit& l : limits)
            if (l.kind == kind) return &l;
        return nullptr;
    }
    bool operator==(const LiveUsage&) const = default;
};

// One request's outcome: the reading, or why there is none.
struct LiveFetch {
    std::optional<LiveUsage> usage;
    LiveFailure failure = LiveFailure::None;
    std::string detail; // for a person: the files looked in, the status, the time-out
    // The service's Retry-After, in seconds from now (from a number or an HTTP date).
    std::optional<std::chrono::seconds> retryAfter;
    // The credentials file is there but could not be read: which, and why.
    std::string credentialsProblem;
};

namespace LiveUsageClient {

// Asks the usage endpoint once, as fetchSync, and says why when there is no reading.
LiveFetch fetch(double timeoutSeconds, const std::string& apiBaseURL,
                const std::atomic<bool>* cancel = nullptr);

// Asks the usage endpoint once. Blocks for at most timeout + 2 seconds, or about a second after
// `cancel` turns true; no result on any failure. The token is sent in the Authorization header
// and nowhere else.
std::optional<LiveUsage> fetchSync(double timeoutSeconds, const std::string& apiBaseURL,
                                   const std::atomic<bool>* cancel = nullptr);

// The signed-in user's access token: the credentials file of Claude Code's folders first (see
// ClaudeDirs), then the Secret Service ("secret-tool lookup service Claude Code-credentials"),
// which is given until the deadline to answer. Without one, `why` says where it looked.
// `fileProblem` is set when the credentials file is there but cannot be read.
std::optional<std::string>
accessToken(SteadyPoint deadline = Clock::system().steady() + std::chrono::seconds(10),
            std::string* why = nullptr, std::string* fileProblem = nullptr);

// The credentials file looked at first: the first of Claude Code's folders that has one.
inline std::string credentialsPath() {
    return ClaudeDirs::firstFound(ClaudeDirs::credentialsFiles());
}

// A Retry-After value: whole seconds, or an HTTP date taken against `now` (seconds since the
// epoch). None when it reads as neither; never negative.
std::optional<std::chrono::seconds> retryAfter(std::string_view value, int64_t now);

// claudeAiOauth.accessToken of a credentials document, when a non-empty string.
std::optional<std::string> tokenFrom(std::string_view document);

// resets_at: fractional seconds of any length dropped, then an internet date-time.
std::optional<TimePoint> parseISO(std::string_view text);

// The endpoint for a base URL, or nothing when the token may not go there: https anywhere,
// plain http only to a loopback address.
std::optional<std::string> endpointURL(const std::string& apiBaseURL);

// The answer for a status and body: nothing unless the status is exactly 200 and the body a
// JSON object. The "limits" list is read first; the older members ("five_hour", "seven_day",
// "seven_day_<model>") fill in the kinds it lacks. A limit whose figure or reset time cannot
// be read is left out and the others stand; the answer may hold none.
std::optional<LiveUsage> parseResponse(long status, std::string_view body);

} // namespace LiveUsageClient
