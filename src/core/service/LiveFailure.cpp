#include "core/service/LiveFailure.hpp"

namespace LiveUsageClient {

std::string failureNote(LiveFailure f) {
    switch (f) {
    case LiveFailure::None:
        return {};
    case LiveFailure::NoCredentials:
        return "Sign in to Claude Code for live readings";
    case LiveFailure::BadEndpoint:
        return "No live reading: the endpoint setting is refused";
    case LiveFailure::SignedOut:
        return "No live reading: signed out";
    case LiveFailure::RateLimited:
        return "No live reading: rate limited";
    case LiveFailure::ServiceError:
        return "No live reading: service error";
    case LiveFailure::NotUnderstood:
        return "No live reading: answer not understood";
    case LiveFailure::NoConnection:
        return "No live reading: no connection";
    }
    return {};
}

} // namespace LiveUsageClient
