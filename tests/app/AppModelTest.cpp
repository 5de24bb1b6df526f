// The real model on Qt's event loop, against a temporary HOME with logs and a loopback
// live endpoint.
#include "app/AppModel.hpp"
#include "app/session/Notify.hpp"
#include "core/settings/Store.hpp"

#include "support/LoopbackServer.hpp"
#include "support/ManualClock.hpp"
#include "support/QtWait.hpp"
#include "support/TestSupport.hpp"
#include "support/UsageAnswer.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace testsupport;

namespace {

using namespace std::chrono_literals;

// The model's clock stands at a fixed moment, five minutes after midnight UTC; the logs are
// dated from it.
const TimePoint kStart = *Time::parseTimestamp("2030-06-01T00:05:00.000Z");

std::string isoAt(TimePoint t) {
    const std::string f = Time::formatUTC(t);
    return f.substr(0, 10) + "T" + f.substr(11, 8) + ".000Z";
}

std::string isoAgo(int64_t seconds) {
    return isoAt(kStart - std::chrono::seconds(seconds));
}

struct ModelFixture : ::testing::Test {
    TempDir home;
    ManualClock clock{kStart};
    std::unique_ptr<Store> store;
    std::unique_ptr<AppModel> model;
    int updates = 0;
    std::string oldTz = std::getenv("TZ") ? std::getenv("TZ") : "";

    void SetUp() override {
        // Days in UTC here, so the test knows where today began.
        setenv("TZ", "UTC", 1);
        tzset();
        setenv("HOME", home.path().c_str(), 1);
        writeFile(home / "bin/secret-tool", "#!/bin/sh\nexit 1\n");
        chmod((home / "bin/secret-tool").c_str(), 0755);
        setenv("PATH", (home / "bin" + ":/usr/bin:/bin").c_str(), 1);
        // 23:55 yesterday and 00:02 today, both in the block that began at 23:00.
        writeFile(home / ".claude/projects/p/s.jsonl",
                  usageLine(isoAgo(600), "claude-opus-4-1", 3000000, 0) + "\n" +
                      usageLine(isoAgo(180), "claude-sonnet-4-5", 2000000, 0) + "\n");
        store = std::make_unique<Store>(Store::Locations{home / ".config/dramwell/settings.json",
                                                         home / ".claude.json",
                                                         home / ".claude/projects"},
                                        clock);
        store->set(Settings::budget, 10000000);
    }
    void TearDown() override {
        model.reset();
        if (oldTz.empty())
            unsetenv("TZ");
        else
            setenv("TZ", oldTz.c_str(), 1);
        tzset();
    }

    void startModel() {
        model = std::make_unique<AppModel>(*store, clock);
        model->onUpdate = [this] { ++updates; };
        model->start();
    }
    void credentials() {
        writeFile(home / ".claude/.credentials.json", R"({"claudeAiOauth":{"accessToken":"t"}})");
    }
    // Starts a reload and waits for its results, the live request's too when it made one.
    bool reloadAndWait(bool forceLive) {
        const int delivered = model->reloadsDelivered() + 1;
        model->reload(forceLive);
        // Every request under way, and one a forced reload queued behind it, is back.
        return waitUntil([&] { return model->reloadsDelivered() >= delivered; }, 5000) &&
               waitUntil([&] { return model->liveIdle(); }, 10000);
    }
    // A line written to the logs, read as Claude Code's writes are.
    void writeLog(int64_t tokens) {
        const int delivered = model->reloadsDelivered();
        appendFile(home / ".claude/projects/p/s.jsonl",
                   usageLine(isoAgo(1), "claude-haiku-4-5", tokens, 0) + "\n");
        ASSERT_TRUE(waitUntil([&] { return model->reloadsDelivered() > delivered; }, 3000));
    }
    std::string liveNote() { return model->state().liveNote; }
};

TEST_F(ModelFixture, InitialStateBeforeTheFirstRecompute) {
    AppModel m(*store, clock);
    const GaugeState s = m.state();
    EXPECT_EQ(s, GaugeState{});
    EXPECT_EQ(s.budget, 1000000);
    EXPECT_EQ(s.plan, "PRO");
}

TEST_F(ModelFixture, LocalEstimateFromTheLogs) {
    startModel();
    ASSERT_TRUE(waitUntil([&] { return model->state().used == 5000000; }, 5000));
    const GaugeState s = model->state();
    EXPECT_DOUBLE_EQ(s.fraction, 0.5);
    EXPECT_EQ(s.budget, 10000000);
    EXPECT_FALSE(s.live);
    EXPECT_EQ(s.resetSeconds, 4 * 3600 - 5 * 60); // the block ends at 04:00
    EXPECT_EQ(s.perModel, (std::vector<std::pair<std::string, int64_t>>{{"OPUS", 3000000},
                                                                        {"SONNET", 2000000}}));
    EXPECT_EQ(model->lifetimeTokens(), 5000000);
    EXPECT_EQ(model->todayTokens(), 2000000); // the entry before midnight was yesterday's
    // The tick recomputes from the clock: the countdown follows it without a reload.
    const int reloads = model->reloadsStarted();
    clock.advance(60s);
    EXPECT_TRUE(waitUntil([&] { return model->state().resetSeconds == 4 * 3600 - 6 * 60; }, 3000));
    EXPECT_EQ(model->reloadsStarted(), reloads);
}

TEST_F(ModelFixture, LiveReadingTakesPrecedence) {
    credentials();
    UsageAnswer a;
    a.now = Time::toMillis(kStart) / 1000;
    a.session = 37.5;
    a.sessionIn = 4000;
    a.week = 4;
    a.weekIn = 4000;
    LoopbackServer server(200, a.body());
    store->set(Settings::apiBaseURL, server.base());
    startModel();
    // The logs and the reading arrive apart, in either order.
    ASSERT_TRUE(
        waitUntil([&] { return model->state().live && model->state().used == 5000000; }, 8000));
    const GaugeState s = model->state();
    EXPECT_DOUBLE_EQ(s.fraction, 0.625);
    EXPECT_EQ(s.resetSeconds, 4000);
    EXPECT_DOUBLE_EQ(*s.weekFraction, 0.96);
    EXPECT_EQ(s.used, 5000000); // local figures stay
    EXPECT_EQ(server.requests().size(), 1u);
    // The endpoint is asked again only once 30 s have passed, or when forced.
    clock.advance(30s);
    ASSERT_TRUE(reloadAndWait(false));
    EXPECT_EQ(server.requests().size(), 1u);
    clock.advance(1s);
    ASSERT_TRUE(reloadAndWait(false));
    EXPECT_EQ(server.requests().size(), 2u);
    ASSERT_TRUE(reloadAndWait(true));
    EXPECT_EQ(server.requests().size(), 3u);
    // Due again, it is asked at the next tick of the clock, not at the next reload of the logs.
    const int reloads = model->reloadsStarted();
    clock.advance(31s);
    EXPECT_TRUE(waitUntil([&] { return server.requests().size() == 4u; }, 3000));
    EXPECT_EQ(model->reloadsStarted(), reloads);
}

TEST_F(ModelFixture, SlowLiveRequestNeverDelaysTheTick) {
    credentials();
    LoopbackServer hang(200, "{}", LoopbackServer::Mode::Hang);
    store->set(Settings::apiBaseURL, hang.base());
    startModel();
    ASSERT_TRUE(waitUntil([&] { return hang.requests().size() == 1; }, 5000));
    const int before = updates;
    // Ticks go on while the request hangs.
    EXPECT_TRUE(waitUntil([&] { return updates - before >= 2; }, 3500));
    EXPECT_FALSE(model->state().live);
}

// The model's reload thread is its own and is joined when it goes; a hanging live request is
// cut short rather than holding the program's exit for its full timeout (14 s).
TEST_F(ModelFixture, ShutdownCutsAHangingRequestShort) {
    credentials();
    LoopbackServer hang(200, "{}", LoopbackServer::Mode::Hang);
    store->set(Settings::apiBaseURL, hang.base());
    startModel();
    ASSERT_TRUE(waitUntil([&] { return hang.requests().size() == 1; }, 5000));
    const auto t0 = std::chrono::steady_clock::now();
    model.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
}

TEST_F(ModelFixture, SettingsChangeRestartsTheTimerAndReloads) {
    startModel();
    ASSERT_TRUE(waitUntil([&] { return model->state().used == 5000000; }, 5000));
    EXPECT_EQ(model->refreshIntervalMs(), 15000);
    appendFile(home / ".claude/projects/p/s.jsonl",
               usageLine(isoAgo(10), "claude-haiku-4-5", 1000000, 0) + "\n");
    store->set(Settings::refreshSeconds, 60);
    EXPECT_EQ(model->refreshIntervalMs(), 60000);
    EXPECT_TRUE(waitUntil([&] { return model->state().used == 6000000; }, 5000));
    // A view setting or remembered state starts no reload; any setting of the gauge does, and
    // a period below 3 s is taken as 3 s.
    const int reloads = model->reloadsStarted();
    store->set(Settings::largePrint, true);
    store->set(Settings::miniX, 10.0);
    EXPECT_EQ(model->reloadsStarted(), reloads);
    store->set(Settings::refreshSeconds, 1);
    EXPECT_EQ(model->refreshIntervalMs(), 3000);
    EXPECT_EQ(model->reloadsStarted(), reloads + 1);
}

// Claude Code's writes are read at once, not at the next timed reload (15 s); a burst of them
// makes one reload.
TEST_F(ModelFixture, AWriteToTheLogsIsReadAtOnce) {
    startModel();
    ASSERT_TRUE(waitUntil([&] { return model->state().used == 5000000; }, 5000));
    ASSERT_TRUE(model->watching());
    const int reloads = model->reloadsStarted();
    for (int i = 0; i < 3; ++i)
        appendFile(home / ".claude/projects/p/s.jsonl",
                   usageLine(isoAgo(10 - i), "claude-haiku-4-5", 1000, 0) + "\n");
    EXPECT_TRUE(waitUntil([&] { return model->state().used == 5003000; }, 2000));
    EXPECT_EQ(model->reloadsStarted(), reloads + 1);
    // A new project folder is watched as it appears.
    writeFile(home / ".claude/projects/q/t.jsonl",
              usageLine(isoAgo(5), "claude-haiku-4-5", 7, 0) + "\n");
    EXPECT_TRUE(waitUntil([&] { return model->state().used == 5003007; }, 2000));
    appendFile(home / ".claude/projects/q/t.jsonl",
               usageLine(isoAgo(4), "claude-haiku-4-5", 3, 0) + "\n");
    EXPECT_TRUE(waitUntil([&] { return model->state().used == 5003010; }, 2000));
}

// The logs folder moved away and a link put in its place, the link replaced by a folder, the
// folder deleted and made again: each time the new one's logs, and the writes to them, are read
// within seconds, not at the five-minute walk.
TEST_F(ModelFixture, TheLogsFolderIsFollowedWhenSwapped) {
    namespace fs = std::filesystem;
    startModel();
    ASSERT_TRUE(waitUntil([&] { return model->state().used == 5000000; }, 5000));
    const std::string projects = home / ".claude/projects";
    const auto logIn = [&](const std::string& folder, int64_t tokens) {
        fs::create_directories(folder + "/p");
        appendFile(folder + "/p/s.jsonl",
                   usageLine(isoAgo(5), "claude-haiku-4-5", tokens, 0) + "\n");
    };
    const struct {
        const char* name;
        std::function<void()> swap;
        std::string folder; // written to after the swap
    } swaps[] = {
        {"moved away, a link in its place",
         [&] {
             fs::rename(projects, home / "old");
             logIn(home / "other", 100);
             fs::create_directory_symlink(home / "other", projects);
         },
         home / "other"},
        {"the link replaced by a folder",
         [&] {
             fs::remove(projects);
             fs::create_directories(home / "real");
             logIn(home / "real", 100);
             fs::rename(home / "real", projects);
         },
         projects},
        {"the folder deleted and made again",
         [&] {
             fs::remove_all(projects);
             logIn(projects, 100);
         },
         projects},
    };
    for (const auto& s : swaps) {
        s.swap();
        EXPECT_TRUE(waitUntil([&] { return model->state().used == 100; }, 5000))
            << s.name << ": " << model->state().used;
        logIn(s.folder, 20);
        EXPECT_TRUE(waitUntil([&] { return model->state().used == 120; }, 5000))
            << s.name << ": a write after the swap, " << model->state().used;
    }
}

// A model's week spent: told once, its refill kept in the settings for a restart, cleared when
// it is back, removed when notifications are turned off.
TEST_F(ModelFixture, ASpentModelWeekIsToldOnce) {
    credentials();
    UsageAnswer a;
    a.now = Time::toMillis(kStart) / 1000;
    a.modelWeek = 100;
    a.modelActive = true;
    a.modelIn = 3 * 86400 + 600;
    LoopbackServer server(200, a.body());
    store->set(Settings::apiBaseURL, server.base());
    store->set(Settings::notifyOnReset, true);
    startModel();
    ASSERT_TRUE(waitUntil([&] { return model->state().otherBinding() != nullptr; }, 8000));
    EXPECT_EQ(model->state().otherBinding()->name, "Fable weekly");
    EXPECT_TRUE(waitUntil([&] { return Notify::limitPending(); }, 2000));
    EXPECT_EQ(store->get(Settings::limitRefillName), "Fable weekly");
    EXPECT_EQ(store->get(Settings::limitRefillAt), kStart + std::chrono::seconds(a.modelIn));
    EXPECT_EQ(store->get(Settings::refillAt), TimePoint()) << "the session is not low";
    const auto told = [] {
        const char* log = std::getenv("DRAMWELL_NOTIFY_LOG");
        const std::string text = log ? readFile(log) : "";
        int n = 0;
        for (size_t p = 0; (p = text.find("limit reached", p)) != std::string::npos; ++p) ++n;
        return n;
    };
    if (std::getenv("DRAMWELL_NOTIFY_LOG")) {
        EXPECT_TRUE(waitUntil([&] { return told() == 1; }, 3000));
    }
    // Later ticks find it told.
    clock.advance(30s);
    const int before = updates;
    ASSERT_TRUE(waitUntil([&] { return updates - before >= 2; }, 3500));
    if (std::getenv("DRAMWELL_NOTIFY_LOG")) {
        EXPECT_EQ(told(), 1);
    }
    // Back above half: the marker goes, the refill notice stays due at its time.
    a.modelWeek = 40;
    a.modelActive = false;
    server.setResponse(200, a.body());
    ASSERT_TRUE(reloadAndWait(true));
    EXPECT_TRUE(
        waitUntil([&] { return store->get(Settings::limitRefillAt) == TimePoint(); }, 3000));
    EXPECT_TRUE(Notify::limitPending());
    store->set(Settings::notifyOnReset, false);
    EXPECT_TRUE(waitUntil([] { return !Notify::limitPending(); }, 3000));
}

TEST_F(ModelFixture, LowTankSchedulesTheRefillOnce) {
    store->set(Settings::budget, 5100000); // 5,000,000 used: 2% left
    store->set(Settings::notifyOnReset, true);
    startModel();
    ASSERT_TRUE(waitUntil([&] { return model->state().used == 5000000; }, 5000));
    const TimePoint marker = store->get(Settings::refillAt);
    ASSERT_TRUE(model->state().resetSeconds);
    EXPECT_EQ(marker, kStart + std::chrono::seconds(*model->state().resetSeconds));
    EXPECT_TRUE(Notify::pending());
    // Later ticks, half a minute on, find it already scheduled.
    clock.advance(30s);
    const int before = updates;
    ASSERT_TRUE(waitUntil([&] { return updates - before >= 2; }, 3500));
    EXPECT_EQ(store->get(Settings::refillAt), marker);
    store->set(Settings::notifyOnReset, false);
    EXPECT_TRUE(waitUntil([&] { return store->get(Settings::refillAt) == TimePoint(); }, 3000));
    EXPECT_FALSE(Notify::pending());
}

// A failing endpoint is asked gently: never again at every log write, later after each failure
// in a row, not before the service's Retry-After, and a refused token not at all until the
// user signs in again or asks.
TEST_F(ModelFixture, AFailingEndpointIsAskedGently) {
    credentials();
    LoopbackServer server(429, R"({"error":{"type":"rate_limit_error"}})");
    server.setHeaders("Retry-After: 3600\r\n");
    store->set(Settings::apiBaseURL, server.base());
    startModel();
    ASSERT_TRUE(waitUntil([&] { return model->liveRequestsDelivered() == 1; }, 5000));
    // A log line every six seconds for two minutes: the logs are read each time, the service
    // is not asked.
    for (int i = 0; i < 20; ++i) {
        clock.advance(6s);
        writeLog(10);
    }
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(liveNote(), "No live reading: rate limited; next try in 58 minutes");
    clock.advance(3600s - 120s - 1s);
    ASSERT_TRUE(reloadAndWait(false));
    EXPECT_EQ(server.requests().size(), 1u);
    clock.advance(1s);
    ASSERT_TRUE(reloadAndWait(false));
    EXPECT_EQ(server.requests().size(), 2u) << "asked once the hour is up";

    // A server error, the third failure in a row: 120 s, then 240 s.
    server.setHeaders("");
    server.setResponse(500, "oops");
    clock.advance(3601s);
    ASSERT_TRUE(reloadAndWait(false));
    EXPECT_EQ(server.requests().size(), 3u);
    EXPECT_EQ(liveNote(), "No live reading: service error; next try in 2 minutes");
    for (const auto& [step, requests] : std::vector<std::pair<std::chrono::seconds, size_t>>{
             {119s, 3}, {1s, 4}, {239s, 4}, {1s, 5}}) {
        clock.advance(step);
        ASSERT_TRUE(reloadAndWait(false));
        EXPECT_EQ(server.requests().size(), requests) << "after " << step.count() << " s more";
    }

    // Signed out: not asked again, however long, until the credentials change.
    server.setResponse(401, R"({"type":"error"})");
    clock.advance(1h);
    ASSERT_TRUE(reloadAndWait(false));
    ASSERT_EQ(server.requests().size(), 6u);
    EXPECT_EQ(liveNote(), "No live reading: signed out");
    clock.advance(24h);
    writeLog(10);
    ASSERT_TRUE(reloadAndWait(false));
    EXPECT_EQ(server.requests().size(), 6u);
    writeFile(home / ".claude/.credentials.json", R"({"claudeAiOauth":{"accessToken":"new"}})");
    ASSERT_TRUE(reloadAndWait(false));
    EXPECT_EQ(server.requests().size(), 7u) << "a new sign-in is tried at once";
    ASSERT_TRUE(reloadAndWait(true));
    EXPECT_EQ(server.requests().size(), 8u) << "Refresh Now always asks";
}

// While a request hangs, the logs are read as they are written, without waiting for it.
TEST_F(ModelFixture, AHangingRequestNeverDelaysTheLogs) {
    credentials();
    LoopbackServer hang(200, "{}", LoopbackServer::Mode::Hang);
    store->set(Settings::apiBaseURL, hang.base());
    startModel();
    ASSERT_TRUE(waitUntil([&] { return hang.requests().size() == 1; }, 5000));
    ASSERT_TRUE(waitUntil([&] { return model->state().used == 5000000; }, 5000));
    for (int i = 1; i <= 3; ++i) {
        writeLog(1000);
        EXPECT_TRUE(waitUntil([&] { return model->state().used == 5000000 + 1000 * i; }, 2000))
            << i;
    }
    EXPECT_TRUE(model->liveRequestInFlight());
    EXPECT_EQ(hang.requests().size(), 1u) << "one request at a time";
}

// "Refresh Now" while a request is under way asks again as soon as that one is back.
TEST_F(ModelFixture, ARefreshDuringARequestAsksAfterIt) {
    credentials();
    LoopbackServer slow(200, "{}", LoopbackServer::Mode::Trickle); // two bytes: two seconds
    store->set(Settings::apiBaseURL, slow.base());
    startModel();
    ASSERT_TRUE(waitUntil([&] { return slow.requests().size() == 1; }, 5000));
    model->reload(true);
    model->reload(true);
    EXPECT_EQ(slow.requests().size(), 1u);
    EXPECT_TRUE(waitUntil([&] { return slow.requests().size() == 2; }, 8000));
    EXPECT_TRUE(waitUntil([&] { return model->liveRequestsDelivered() == 2; }, 8000));
    spin(500);
    EXPECT_EQ(slow.requests().size(), 2u) << "two refreshes under way make one more";
}

// The wall clock set back six hours (a wrong clock corrected): the reading's age runs on the
// steady clock, so the endpoint is asked again 30 s on, and the reading still drops at 180 s.
TEST_F(ModelFixture, AClockSetBackChangesNoAge) {
    credentials();
    UsageAnswer a;
    a.now = Time::toMillis(kStart) / 1000;
    a.session = 37.5;
    a.sessionIn = 4000;
    LoopbackServer server(200, a.body());
    store->set(Settings::apiBaseURL, server.base());
    startModel();
    ASSERT_TRUE(waitUntil([&] { return model->state().live; }, 5000));
    clock.set(clock.now() - 6h);
    clock.advance(31s);
    ASSERT_TRUE(reloadAndWait(false));
    EXPECT_EQ(server.requests().size(), 2u);
    // The service gone: the reading holds three minutes from the last one, then goes.
    server.setResponse(503, "");
    clock.advance(150s);
    ASSERT_TRUE(reloadAndWait(false));
    EXPECT_TRUE(model->state().live);
    clock.advance(31s);
    EXPECT_TRUE(waitUntil([&] { return !model->state().live; }, 3000));
}

// Odd answers never reach the gauge as figures: a utilisation that is not a number is no
// reading, one beyond any sense is shown within 0 and 100 %, a reset a century ahead unknown,
// and an answer of 2 MB is refused.
TEST_F(ModelFixture, OddAnswersGiveSaneFigures) {
    credentials();
    LoopbackServer server(200, "{}");
    store->set(Settings::apiBaseURL, server.base());
    const struct {
        std::string body; // {RESET}: 4000 s from the moment it is sent
        bool live;
        double fraction;
        std::optional<int64_t> resetSeconds;
        std::string note;
    } cases[] = {
        {R"({"five_hour":{"utilization":"12","resets_at":"{RESET}"}})", false, 0.5, 10800,
         "No live reading: answer not understood"},
        {R"({"five_hour":{"utilization":-250,"resets_at":"{RESET}"}})", true, 1.0, 4000, ""},
        {R"({"five_hour":{"utilization":1e12,"resets_at":"{RESET}"}})", true, 0.0, 4000, ""},
        {R"({"five_hour":{"utilization":30,"resets_at":"9999-12-31T00:00:00Z"}})", true, 0.7,
         std::nullopt, ""},
        {std::string(2 << 20, ' ') + "{}", false, 0.5, 10800,
         "No live reading: answer not understood"},
    };
    startModel();
    for (const auto& c : cases) {
        // The answer is in place before the clock moves past any reading and any wait: a timed
        // reload may ask before the forced one does.
        std::string body = c.body;
        if (const auto at = body.find("{RESET}"); at != std::string::npos)
            body.replace(at, 7, isoAt(clock.now() + 181s + 4000s));
        server.setResponse(200, body);
        clock.advance(181s);
        ASSERT_TRUE(reloadAndWait(true));
        const GaugeState s = model->state();
        EXPECT_EQ(s.live, c.live) << c.body.substr(0, 80);
        EXPECT_DOUBLE_EQ(s.fraction, c.fraction) << c.body.substr(0, 80);
        if (!c.live) {
            EXPECT_EQ(s.used, 5000000);
        }
        EXPECT_EQ(s.liveNote, c.note) << c.body.substr(0, 80);
        if (c.live) {
            EXPECT_EQ(s.resetSeconds, c.resetSeconds) << c.body.substr(0, 80);
        }
    }
}

// A credentials file that cannot be read (here a FIFO, which must not block either) is told
// once, naming the file and why.
TEST_F(ModelFixture, UnreadableCredentialsAreToldOnce) {
    ASSERT_EQ(::mkfifo((home / ".claude/.credentials.json").c_str(), 0600), 0);
    LoopbackServer server(200, "{}");
    store->set(Settings::apiBaseURL, server.base());
    std::vector<std::string> told;
    model = std::make_unique<AppModel>(*store, clock);
    model->onNotice = [&](const std::string& m) { told.push_back(m); };
    model->start();
    ASSERT_TRUE(waitUntil([&] { return model->liveRequestsDelivered() == 1; }, 5000));
    for (int i = 0; i < 3; ++i) {
        clock.advance(16min); // past every wait
        ASSERT_TRUE(reloadAndWait(false));
    }
    EXPECT_EQ(model->liveRequestsDelivered(), 4);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], "Cannot read Claude Code's credentials in " + home.path() +
                           "/.claude/.credentials.json: not a regular file");
    EXPECT_EQ(server.requests().size(), 0u);
    EXPECT_EQ(model->state().liveNote,
              "Sign in to Claude Code for live readings; next try in 4 minutes");
}

} // namespace
