// When the live endpoint is asked again, and how long a reading holds, on the steady clock.
#include "core/service/LiveHold.hpp"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

const SteadyPoint kT0{std::chrono::hours(1000)};
const PosixFile::FileStamp kCredentials{true, 1, 2, 100, 5, 5};

SteadyPoint at(std::chrono::seconds s) {
    return kT0 + s;
}

LiveLimit limit(LimitKind kind, double utilization) {
    LiveLimit l;
    l.kind = kind;
    l.utilization = utilization;
    return l;
}

LiveFetch reading(double utilization) {
    LiveFetch f;
    f.usage = LiveUsage{{limit(LimitKind::session, utilization)}, std::nullopt};
    return f;
}

LiveFetch failure(LiveFailure why, std::optional<std::chrono::seconds> retryAfter = {}) {
    LiveFetch f;
    f.failure = why;
    f.retryAfter = retryAfter;
    return f;
}

// A success, then a service that fails: asked again after 30 s, then after 30, 60, 120 s...;
// the reading holds 180 s and no longer, whether or not anything was asked.
TEST(LiveHold, FailuresWaitLongerEachTimeAndAReadingHoldsThreeMinutes) {
    LiveHold h;
    EXPECT_TRUE(h.due(false, at(0s), kCredentials)); // nothing yet
    h.apply(reading(40), at(0s), kCredentials);
    const struct {
        std::chrono::seconds t;
        bool due;
        bool fails; // when due, the request fails
    } rows[] = {{15s, false, false},  {30s, false, false}, {31s, true, true},
                {45s, false, false},  {60s, false, false}, {61s, true, true},
                {120s, false, false}, {121s, true, true},  {240s, false, false},
                {241s, true, true}};
    for (const auto& r : rows) {
        EXPECT_EQ(h.due(false, at(r.t), kCredentials), r.due) << r.t.count();
        if (r.due && r.fails) h.apply(failure(LiveFailure::ServiceError), at(r.t), kCredentials);
    }
    EXPECT_EQ(h.nextAskIn(at(242s)), 239s); // the fourth wait: 240 s from 241
    EXPECT_TRUE(h.reading(at(180s)));
    EXPECT_FALSE(h.reading(at(181s)));
    EXPECT_EQ(h.failure(), LiveFailure::ServiceError);
    EXPECT_TRUE(h.due(true, at(242s), kCredentials)); // "Refresh Now" asks whatever the wait
    // A success ends the waits.
    h.apply(reading(10), at(300s), kCredentials);
    EXPECT_EQ(h.failure(), LiveFailure::None);
    EXPECT_FALSE(h.nextAskIn(at(301s)));
    EXPECT_TRUE(h.due(false, at(331s), kCredentials));
}

TEST(LiveHold, TheWaitDoublesToFifteenMinutesAtMost) {
    LiveHold h;
    SteadyPoint t = kT0;
    std::chrono::seconds waited{};
    for (int i = 0; i < 12; ++i) {
        h.apply(failure(LiveFailure::NoConnection), t, kCredentials);
        waited = *h.nextAskIn(t);
        t += waited;
    }
    EXPECT_EQ(waited, 15min);
}

TEST(LiveHold, RetryAfterIsHonouredUpToAnHour) {
    const struct {
        std::optional<std::chrono::seconds> retryAfter;
        std::chrono::seconds wait;
    } cases[] = {{std::nullopt, 30s}, {0s, 30s}, {10s, 30s}, {3600s, 3600s}, {7200s, 3600s}};
    for (const auto& c : cases) {
        LiveHold h;
        h.apply(failure(LiveFailure::RateLimited, c.retryAfter), kT0, kCredentials);
        EXPECT_EQ(h.nextAskIn(kT0), c.wait);
        EXPECT_FALSE(h.due(false, kT0 + c.wait - 1s, kCredentials));
        EXPECT_TRUE(h.due(false, kT0 + c.wait, kCredentials));
    }
}

// A refused token is not offered again until the credentials file changes or the user asks.
TEST(LiveHold, ARefusedTokenWaitsForNewCredentials) {
    LiveHold h;
    h.apply(failure(LiveFailure::SignedOut), kT0, kCredentials);
    EXPECT_FALSE(h.due(false, at(86400s), kCredentials));
    EXPECT_FALSE(h.nextAskIn(at(1s))) << "no time to tell: it waits for a sign-in";
    PosixFile::FileStamp signedInAgain = kCredentials;
    signedInAgain.mtimeNs += 1;
    EXPECT_TRUE(h.due(false, at(1s), signedInAgain));
    EXPECT_TRUE(h.due(true, at(1s), kCredentials));
    // An answer without any limit is no reading either; one with a week alone is one.
    LiveFetch none;
    none.usage = LiveUsage{};
    h.apply(none, at(2s), signedInAgain);
    EXPECT_EQ(h.failure(), LiveFailure::NotUnderstood);
    EXPECT_FALSE(h.reading(at(2s)));
    LiveFetch weekOnly;
    weekOnly.usage = LiveUsage{{limit(LimitKind::week, 10)}, std::nullopt};
    h.apply(weekOnly, at(3s), signedInAgain);
    EXPECT_EQ(h.failure(), LiveFailure::None);
    EXPECT_EQ(h.reading(at(3s)), weekOnly.usage);
}

// No token found: asked again at once when a credentials file comes, else after the wait.
TEST(LiveHold, NoTokenWaitsUnlessCredentialsCome) {
    LiveHold h;
    h.apply(failure(LiveFailure::NoCredentials), kT0, PosixFile::FileStamp{});
    EXPECT_FALSE(h.due(false, at(10s), PosixFile::FileStamp{}));
    EXPECT_TRUE(h.due(false, at(10s), kCredentials));
    EXPECT_TRUE(h.due(false, at(30s), PosixFile::FileStamp{}));
}

TEST(LiveHold, SavedAndRestoredWhole) {
    LiveHold h;
    h.apply(reading(40), kT0, kCredentials);
    h.apply(failure(LiveFailure::SignedOut), at(60s), kCredentials);
    const LiveHold back = LiveHold::restore(h.save());
    EXPECT_EQ(back.save(), h.save());
    EXPECT_EQ(back.reading(at(61s))->session()->utilization, 40);
    EXPECT_FALSE(back.due(false, at(1000s), kCredentials));
    EXPECT_EQ(LiveHold::restore({}).save(), LiveHold().save());
}

} // namespace
