// The real model on Qt's event loop, against a temporary HOME with logs and a loopback
// live endpoint.
#include "app/AppModel.hpp"
#include "core/Store.hpp"

#include "support/LoopbackServer.hpp"
#include "support/QtWait.hpp"
#include "support/TestSupport.hpp"

#include <chrono>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace testsupport;

namespace {

std::string isoAgo(int64_t seconds) {
    const auto t = Time::fromMillis(Time::toMillis(Time::now()) - seconds * 1000);
    const std::string f = Time::formatUTC(t);
    return f.substr(0, 10) + "T" + f.substr(11, 8) + ".000Z";
}

struct ModelFixture : ::testing::Test {
    TempDir home;
    std::unique_ptr<Store> store;
    std::unique_ptr<AppModel> model;
    int updates = 0;

    void SetUp() override {
        setenv("HOME", home.path().c_str(), 1);
        writeFile(home / "bin/secret-tool", "#!/bin/sh\nexit 1\n");
        chmod((home / "bin/secret-tool").c_str(), 0755);
        setenv("PATH", (home / "bin" + ":/usr/bin:/bin").c_str(), 1);
        writeFile(home / ".claude/projects/p/s.jsonl",
                  usageLine(isoAgo(600), "claude-opus-4-1", 3000000, 0) + "\n" +
                      usageLine(isoAgo(300), "claude-sonnet-4-5", 2000000, 0) + "\n");
        store = std::make_unique<Store>(Store::Locations{home / ".config/dramwell/settings.json",
                                                         home / ".claude.json",
                                                         home / ".claude/projects"});
        store->setBudget(10000000);
    }
    void TearDown() override { model.reset(); }

    void startModel() {
        model = std::make_unique<AppModel>(*store);
        model->onUpdate = [this] { ++updates; };
        model->start();
    }
    void credentials() {
        writeFile(home / ".claude/.credentials.json", R"({"claudeAiOauth":{"accessToken":"t"}})");
    }
};

TEST_F(ModelFixture, InitialStateBeforeTheFirstRecompute) {
    AppModel m(*store);
    const GaugeState s = m.state();
    EXPECT_EQ(s, GaugeState{});
    EXPECT_EQ(s.budget, 1000000);
    EXPECT_EQ(s.plan, "PRO");
}

TEST_F(ModelFixture, LocalEstimateFromTheLogs) {
    // Days in UTC here, so the test can tell where today began by plain arithmetic.
    const std::string oldTz = std::getenv("TZ") ? std::getenv("TZ") : "";
    setenv("TZ", "UTC", 1);
    tzset();
    startModel();
    ASSERT_TRUE(waitUntil([&] { return model->state().used == 5000000; }, 5000));
    const GaugeState s = model->state();
    EXPECT_DOUBLE_EQ(s.fraction, 0.5);
    EXPECT_EQ(s.budget, 10000000);
    EXPECT_FALSE(s.live);
    ASSERT_TRUE(s.resetSeconds);
    EXPECT_GT(*s.resetSeconds, 3600);
    EXPECT_LE(*s.resetSeconds, 5 * 3600);
    EXPECT_EQ(s.perModel, (std::vector<std::pair<std::string, int64_t>>{{"OPUS", 3000000},
                                                                        {"SONNET", 2000000}}));
    EXPECT_EQ(model->lifetimeTokens(), 5000000);
    // Today began at the last midnight: just after it, an entry may belong to yesterday.
    const int64_t sinceMidnight = Time::toMillis(Time::now()) / 1000 % 86400;
    const int64_t today =
        (sinceMidnight >= 600 ? 3000000 : 0) + (sinceMidnight >= 300 ? 2000000 : 0);
    EXPECT_EQ(model->todayTokens(), today);
    if (oldTz.empty())
        unsetenv("TZ");
    else
        setenv("TZ", oldTz.c_str(), 1);
    tzset();
    // The tick keeps recomputing: the countdown follows the clock.
    const int before = updates;
    spin(2300);
    EXPECT_GE(updates - before, 2);
}

TEST_F(ModelFixture, LiveReadingTakesPrecedence) {
    credentials();
    const std::string reset = isoAgo(-4000);
    LoopbackServer server(200, R"({"five_hour":{"utilization":37.5,"resets_at":")" + reset +
                                   R"("},"seven_day":{"utilization":4,"resets_at":")" + reset +
                                   "\"}}");
    store->setString("apiBaseURL", server.base());
    startModel();
    ASSERT_TRUE(waitUntil([&] { return model->state().live; }, 8000));
    const GaugeState s = model->state();
    EXPECT_DOUBLE_EQ(s.fraction, 0.625);
    EXPECT_NEAR(static_cast<double>(*s.resetSeconds), 4000, 3);
    EXPECT_DOUBLE_EQ(*s.weekFraction, 0.96);
    EXPECT_EQ(s.used, 5000000); // local figures stay
    EXPECT_EQ(server.requests().size(), 1u);
    // A reload within 30 s does not ask again; a forced one does.
    model->reload(false);
    spin(500);
    EXPECT_EQ(server.requests().size(), 1u);
    model->reload(true);
    EXPECT_TRUE(waitUntil([&] { return server.requests().size() == 2; }, 5000));
}

TEST_F(ModelFixture, SlowLiveRequestNeverDelaysTheTick) {
    credentials();
    LoopbackServer hang(200, "{}", LoopbackServer::Mode::Hang);
    store->setString("apiBaseURL", hang.base());
    startModel();
    ASSERT_TRUE(waitUntil([&] { return hang.requests().size() == 1; }, 5000));
    const int before = updates;
    spin(2500);
    EXPECT_GE(updates - before, 2); // ticks went on while the request hung
    EXPECT_FALSE(model->state().live);
}

// The model's reload thread is its own and is joined when it goes; a hanging live request is
// cut short rather than holding the program's exit for its full timeout (14 s).
TEST_F(ModelFixture, ShutdownCutsAHangingRequestShort) {
    credentials();
    LoopbackServer hang(200, "{}", LoopbackServer::Mode::Hang);
    store->setString("apiBaseURL", hang.base());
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
    store->setRefreshSeconds(60);
    EXPECT_EQ(model->refreshIntervalMs(), 60000);
    EXPECT_TRUE(waitUntil([&] { return model->state().used == 6000000; }, 5000));
    // largePrint is a view setting: no reload.
    const int64_t lifetime = model->lifetimeTokens();
    appendFile(home / ".claude/projects/p/s.jsonl",
               usageLine(isoAgo(5), "claude-haiku-4-5", 7, 0) + "\n");
    store->setLargePrint(true);
    spin(1500);
    EXPECT_EQ(model->lifetimeTokens(), lifetime);
    // Any other setting reloads; a period below 3 s is taken as 3 s.
    store->setRefreshSeconds(1);
    EXPECT_EQ(model->refreshIntervalMs(), 3000);
    EXPECT_TRUE(waitUntil([&] { return model->lifetimeTokens() == lifetime + 7; }, 2500));
}

TEST_F(ModelFixture, LowTankSchedulesTheRefillOnce) {
    store->setBudget(5100000); // 5,000,000 used: 2% left
    store->setNotifyOnReset(true);
    startModel();
    ASSERT_TRUE(waitUntil([&] { return model->state().used == 5000000; }, 5000));
    const double marker = store->number(Refill::kMarkerKey).value_or(0);
    const double now = static_cast<double>(Time::toMillis(Time::now())) / 1000.0;
    ASSERT_TRUE(model->state().resetSeconds);
    EXPECT_NEAR(marker, now + static_cast<double>(*model->state().resetSeconds), 3);
    spin(2200); // further ticks find it pending
    EXPECT_EQ(store->number(Refill::kMarkerKey).value_or(0), marker);
    store->setNotifyOnReset(false);
    spin(1200);
    EXPECT_EQ(store->number(Refill::kMarkerKey).value_or(-1), 0);
}

} // namespace
