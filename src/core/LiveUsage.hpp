#pragma once

#include "core/Time.hpp"

#include <atomic>
#include <optional>
#include <string>
#include <string_view>

// One allowance window as the endpoint reports it.
struct LiveWindow {
    double utilization = 0; // percent used, as sent
    TimePoint resetsAt;
};

// The endpoint's answer; either window may be missing.
struct LiveUsage {
    std::optional<LiveWindow> session; // "five_hour"
    std::optional<LiveWindow> week;    // "seven_day"
};

namespace LiveUsageClient {

// Asks the usage endpoint once. Blocks for at most timeout + 2 seconds, or about a second after
// `cancel` turns true; no result on any failure. The token is sent in the Authorization header
// and nowhere else.
std::optional<LiveUsage> fetchSync(double timeoutSeconds, const std::string& apiBaseURL,
                                   const std::atomic<bool>* cancel = nullptr);

// The signed-in user's access token: ~/.claude/.credentials.json first, then the Secret
// Service ("secret-tool lookup service Claude Code-credentials"), which is given until the
// deadline to answer.
std::optional<std::string>
accessToken(std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() +
                                                             std::chrono::seconds(10));

// claudeAiOauth.accessToken of a credentials document, when a non-empty string.
std::optional<std::string> tokenFrom(std::string_view document);

// resets_at: fractional seconds of any length dropped, then an internet date-time.
std::optional<TimePoint> parseISO(std::string_view text);

// The endpoint for a base URL, or nothing when the token may not go there: https anywhere,
// plain http only to a loopback address.
std::optional<std::string> endpointURL(const std::string& apiBaseURL);

// The answer for a status and body: nothing unless the status is exactly 200 and the body a
// JSON object.
std::optional<LiveUsage> parseResponse(long status, std::string_view body);

} // namespace LiveUsageClient
