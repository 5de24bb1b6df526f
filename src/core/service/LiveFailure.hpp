#pragma once

#include <string>

// Why there is no live reading.
enum class LiveFailure {
    None,
    BadEndpoint,   // the base URL is not one the token may go to
    NoCredentials, // Claude Code is not signed in here
    SignedOut,     // 401 or 403: the token is expired or revoked
    RateLimited,   // 429
    ServiceError,  // any other status
    NotUnderstood, // 200 with a body that is not a JSON object or holds no usable limit
    NoConnection,  // no answer: refused, unreachable, timed out, cancelled
};

namespace LiveUsageClient {

// A few words on a failure for the tooltip: "Sign in to Claude Code for live readings",
// "No live reading: rate limited", ...; empty for none.
std::string failureNote(LiveFailure f);

} // namespace LiveUsageClient
