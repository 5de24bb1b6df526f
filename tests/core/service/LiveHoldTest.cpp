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

LiveUsage claudeCode(double session, double week) {
    return LiveUsage{{limit(LimitKind::session, session), limit(LimitKind::week, week)},
                     std::nullopt};
}

// Claude Code's figures, handed to its status line: while they come, the endpoint is asked only
// every five minutes, for what only it tells; the session and the week come from whichever is
// newer, the rest from the endpoint.
TEST(LiveHold, ClaudeCodesFiguresBesideTheEndpoints) {
    LiveHold h;
    LiveFetch full;
    full.usage = LiveUsage{{limit(LimitKind::session, 10), limit(LimitKind::week, 20),
                            limit(LimitKind::modelWeek, 95)},
                           ExtraUsage{50.0, 1.0, 2.0}};
    full.usage->limits[2].name = "Fable";
    full.usage->limits[0].active = true;
    h.apply(full, at(0s), kCredentials);
    EXPECT_EQ(h.source(at(1s)), LiveSource::service);
    h.takeClaudeCode(claudeCode(30, 40), at(10s));
    auto r = h.reading(at(11s));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->session()->utilization, 30) << "the newer figure";
    EXPECT_TRUE(r->session()->active) << "what only the service says of it stays";
    EXPECT_EQ(r->week()->utilization, 40);
    ASSERT_TRUE(r->find(LimitKind::modelWeek));
    EXPECT_EQ(r->find(LimitKind::modelWeek)->utilization, 95);
    EXPECT_EQ(r->extra, full.usage->extra);
    EXPECT_EQ(h.source(at(11s)), LiveSource::claudeCode);
    EXPECT_EQ(h.age(at(15s)), 5s);
    // Figures keep coming: the endpoint is not asked at 31 s, nor at 4 minutes.
    for (auto t : {31s, 100s, 240s, 299s}) {
        h.takeClaudeCode(claudeCode(31, 41), at(t));
        EXPECT_FALSE(h.due(false, at(t + 1s), kCredentials)) << t.count();
    }
    EXPECT_TRUE(h.reading(at(300s))->find(LimitKind::modelWeek)) << "held beside them";
    h.takeClaudeCode(claudeCode(32, 42), at(301s));
    EXPECT_TRUE(h.due(false, at(302s), kCredentials)) << "five minutes on: what only it tells";
    // They stop: after 30 s the endpoint is due again as always, and after 3 minutes Claude
    // Code's figures are gone too.
    LiveHold quiet;
    quiet.apply(full, at(0s), kCredentials);
    quiet.takeClaudeCode(claudeCode(30, 40), at(5s));
    EXPECT_FALSE(quiet.due(false, at(34s), kCredentials));
    EXPECT_TRUE(quiet.due(false, at(36s), kCredentials));
    EXPECT_EQ(quiet.reading(at(185s))->session()->utilization, 30);
    EXPECT_FALSE(quiet.reading(at(186s)));
    // The endpoint asked after them: its figures are the newer.
    quiet.takeClaudeCode(claudeCode(30, 40), at(200s));
    quiet.apply(full, at(201s), kCredentials);
    EXPECT_EQ(quiet.reading(at(202s))->session()->utilization, 10);
    EXPECT_EQ(quiet.source(at(202s)), LiveSource::service);
    // Claude Code's figures alone are a reading.
    LiveHold alone;
    alone.takeClaudeCode(claudeCode(30, 40), at(0s));
    EXPECT_EQ(alone.reading(at(1s))->limits.size(), 2u);
    EXPECT_EQ(alone.source(at(1s)), LiveSource::claudeCode);
}

// Another process's hold (the shared file) brings its newer readings and its history; the
// pacing of requests stays this one's.
TEST(LiveHold, TakesTheNewerReadingsOfAnother) {
    LiveHold mine, theirs;
    mine.apply(reading(10), at(0s), kCredentials);
    mine.apply(failure(LiveFailure::RateLimited, 600s), at(40s), kCredentials);
    theirs.takeClaudeCode(claudeCode(30, 40), at(50s));
    theirs.takeClaudeCode(claudeCode(35, 41), at(120s));
    mine.takeReadings(theirs);
    EXPECT_EQ(mine.reading(at(121s))->session()->utilization, 35);
    EXPECT_EQ(mine.failure(), LiveFailure::RateLimited);
    EXPECT_FALSE(mine.due(false, at(200s), kCredentials)) << "its own back-off";
    // A sample a minute: 0 s and 120 s (50 s is within the minute of the first).
    ASSERT_EQ(mine.samples().size(), 2u);
    EXPECT_EQ(mine.samples()[1].session, 35);
    LiveHold endpointOnly;
    endpointOnly.takeReadings(theirs, false);
    EXPECT_FALSE(endpointOnly.reading(at(121s))) << "without Claude Code's";
    // What is kept: forty minutes, a sample a minute.
    LiveHold history;
    for (int m = 0; m <= 60; ++m)
        history.takeClaudeCode(claudeCode(m, m), at(std::chrono::seconds(60 * m)));
    EXPECT_EQ(history.samples().size(), 41u);
    EXPECT_EQ(history.samples().front().session, 20);
}

TEST(LiveHold, SavedAndRestoredWhole) {
    LiveHold h;
    h.apply(reading(40), kT0, kCredentials);
    h.apply(failure(LiveFailure::SignedOut), at(60s), kCredentials);
    const LiveHold back = LiveHold::restore(h.save());
    EXPECT_EQ(back.save(), h.save());
    EXPECT_EQ(back.reading(at(61s))->session()->utilization, 40);
    // Claude Code's figures and the history too.
    h.takeClaudeCode(claudeCode(3, 4), at(70s));
    const LiveHold withClaudeCode = LiveHold::restore(h.save());
    EXPECT_EQ(withClaudeCode.save(), h.save());
    EXPECT_EQ(withClaudeCode.source(at(71s)), LiveSource::claudeCode);
    EXPECT_EQ(withClaudeCode.reading(at(71s))->session()->utilization, 3);
    EXPECT_EQ(withClaudeCode.samples().size(), 2u);
    EXPECT_FALSE(back.due(false, at(1000s), kCredentials));
    EXPECT_EQ(LiveHold::restore({}).save(), LiveHold().save());
}

} // namespace
