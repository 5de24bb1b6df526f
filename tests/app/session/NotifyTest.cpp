// The refill notification against a real notification daemon on a private session bus.
#include "app/session/Notify.hpp"
#include "core/gauge/Gauge.hpp"
#include "core/settings/Store.hpp"

#include "support/ManualClock.hpp"
#include "support/QtWait.hpp"
#include "support/TestSupport.hpp"

#include <QProcess>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace testsupport;
using namespace std::chrono_literals;

namespace {

std::string monitorLog() {
    const char* p = std::getenv("DRAMWELL_NOTIFY_LOG");
    return p ? readFile(p) : "";
}

int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t p = 0; (p = text.find(what, p)) != std::string::npos; p += what.size()) ++n;
    return n;
}

int notifyCalls() {
    return count(monitorLog(), "member=Notify");
}
int closeCalls() {
    return count(monitorLog(), "member=CloseNotification");
}

// What the daemon reports through its own control tool.
nlohmann::json dunst(const QStringList& args) {
    QProcess p;
    p.start("dunstctl", args);
    p.waitForFinished(5000);
    return nlohmann::json::parse(p.readAllStandardOutput().toStdString(), nullptr, false);
}

int displayed() {
    return dunst({"count", "displayed"}).get<int>();
}

#define REQUIRE_SESSION()                                                                          \
    if (!std::getenv("DRAMWELL_NOTIFY_LOG")) GTEST_SKIP() << "skipped: needs tests/e2e/session.sh"

TEST(Notify, ShownAtItsTimeWithTheExactTextAndNoSound) {
    REQUIRE_SESSION();
    Notify::scheduleRefill(1500ms);
    EXPECT_TRUE(Notify::pending());
    spin(800);
    EXPECT_EQ(notifyCalls(), 0) << "shown too early";
    ASSERT_TRUE(waitUntil([] { return notifyCalls() == 1; }, 4000));
    EXPECT_FALSE(Notify::pending());
    const std::string log = monitorLog();
    EXPECT_NE(log.find("string \"Dramwell\""), std::string::npos) << log;
    EXPECT_NE(log.find("string \"Your Claude tokens are back\""), std::string::npos) << log;
    EXPECT_NE(log.find("string \"The session limit just reset \u2014 you're topped up again.\""),
              std::string::npos)
        << log;
    const size_t hint = log.find("string \"suppress-sound\"");
    ASSERT_NE(hint, std::string::npos) << log;
    EXPECT_NE(log.find("boolean true", hint), std::string::npos) << log;
    EXPECT_TRUE(waitUntil([] { return displayed() == 1; }, 3000));
}

TEST(Notify, NewScheduleReplacesThePendingOne) {
    REQUIRE_SESSION();
    Notify::scheduleRefill(3s);
    Notify::scheduleRefill(1s);
    ASSERT_TRUE(waitUntil([] { return notifyCalls() == 1; }, 3000));
    EXPECT_FALSE(Notify::pending()); // the first one is gone, not waiting for its time
}

TEST(Notify, ShortDelaysWaitOneSecond) {
    REQUIRE_SESSION();
    Notify::scheduleRefill(10ms);
    spin(700);
    EXPECT_EQ(notifyCalls(), 0);
    EXPECT_TRUE(waitUntil([] { return notifyCalls() == 1; }, 2000));
}

TEST(Notify, RemovalCancelsPendingAndClosesShown) {
    REQUIRE_SESSION();
    Notify::scheduleRefill(1s);
    Notify::removeRefill();
    EXPECT_FALSE(Notify::pending());

    Notify::scheduleRefill(1s);
    ASSERT_TRUE(waitUntil([] { return notifyCalls() == 1 && displayed() == 1; }, 4000));
    spin(300); // the daemon's answer carries the id to close
    Notify::removeRefill();
    EXPECT_TRUE(waitUntil([] { return closeCalls() == 1 && displayed() == 0; }, 3000));
}

// Another limit spent: told at once; at its reset the refill takes that notice's place, and the
// session's refill is left alone.
TEST(Notify, ALimitSpentIsToldAtOnceAndItsRefillTakesItsPlace) {
    REQUIRE_SESSION();
    const TimePoint refill = Clock::system().now() + 1500ms;
    Notify::announceLimit("Fable weekly", refill, 1500ms);
    ASSERT_TRUE(waitUntil([] { return notifyCalls() == 1; }, 1000)) << "told at once";
    EXPECT_NE(monitorLog().find("string \"Fable weekly limit reached \u2014 refills "),
              std::string::npos)
        << monitorLog();
    EXPECT_TRUE(Notify::limitPending());
    EXPECT_FALSE(Notify::pending());
    ASSERT_TRUE(waitUntil([] { return notifyCalls() == 2; }, 4000));
    EXPECT_NE(
        monitorLog().find("string \"The Fable weekly limit just reset \u2014 you're topped up "
                          "again.\""),
        std::string::npos)
        << monitorLog();
    EXPECT_FALSE(Notify::limitPending());
    EXPECT_TRUE(waitUntil([] { return displayed() == 1; }, 3000)) << "one in place of the other";
    spin(500);
    EXPECT_EQ(displayed(), 1);
    // Removal closes it.
    Notify::removeLimit();
    EXPECT_TRUE(waitUntil([] { return displayed() == 0; }, 3000));
}

TEST(Notify, ALimitsRefillIsRearmedAfterRestart) {
    REQUIRE_SESSION();
    TempDir dir;
    Store store({dir / "settings.json", "/nonexistent", "/nonexistent"});
    const TimePoint now = Clock::system().now();
    store.set(Settings::limitRefillAt, now + 1s);
    store.set(Settings::limitRefillName, std::string("Weekly"));
    Notify::rearm(store, Clock::system());
    EXPECT_TRUE(Notify::limitPending());
    EXPECT_FALSE(Notify::pending());
    ASSERT_TRUE(waitUntil([] { return notifyCalls() == 1; }, 4000));
    EXPECT_NE(monitorLog().find("string \"The Weekly limit just reset"), std::string::npos)
        << monitorLog();
    // A marker in the past arms nothing.
    store.set(Settings::limitRefillAt, now - 1s);
    Notify::rearm(store, Clock::system());
    EXPECT_FALSE(Notify::limitPending());
}

TEST(Notify, RearmedAfterRestart) {
    REQUIRE_SESSION();
    TempDir dir;
    const std::string settings = dir / "settings.json";
    QProcess child;
    QStringList env = QProcess::systemEnvironment();
    env << QString::fromStdString("DRAMWELL_CHILD_SETTINGS=" + settings);
    child.setEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    ASSERT_TRUE(child.waitForFinished(10000));
    ASSERT_EQ(child.exitCode(), 0);
    EXPECT_EQ(notifyCalls(), 0); // the first process ended before its notification was due

    Store store({settings, "/nonexistent", "/nonexistent"});
    const TimePoint marker = store.get(Settings::refillAt);
    ASSERT_NE(marker, TimePoint());
    // Restarted a second before the marker: due a second later.
    ManualClock clock(marker - 1s);
    Notify::rearm(store, clock);
    EXPECT_TRUE(Notify::pending());
    EXPECT_TRUE(waitUntil([] { return notifyCalls() == 1; }, 4000));

    // Restarted after the marker: nothing to arm.
    clock.set(marker + 10s);
    Notify::rearm(store, clock);
    EXPECT_FALSE(Notify::pending());
}

} // namespace

// The first half of Notify.RearmedAfterRestart, in a process of its own (see main.cpp): writes
// the marker the way the model does, then ends before the notification is due.
int notifyScheduleAndExit(const char* settings) {
    Store store({settings, "/nonexistent", "/nonexistent"});
    Notify::scheduleRefill(2s);
    store.set(Settings::refillAt, Clock::system().now() + 2s);
    return 0;
}
