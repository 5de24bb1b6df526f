// The real program started without a mode.
#include "core/system/Clock.hpp"
#include "core/system/Time.hpp"
#include "support/TestSupport.hpp"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace testsupport;

namespace {

TEST(LaunchCli, WithoutADesktopItSaysSo) {
    TempDir home;
    const auto r = run({DRAMWELL_BIN}, {"HOME=" + home.path()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("no desktop session"), std::string::npos) << r.err;
}

// Qt's offscreen platform answers as X11 without an X connection: the mini player that stands
// in for the missing tray (after 5 s) must not take it for one.
TEST(LaunchCli, RunsOnQtsOffscreenPlatform) {
    TempDir home;
    const auto r = run({"/usr/bin/timeout", "8", DRAMWELL_BIN},
                       {"HOME=" + home.path(), "QT_QPA_PLATFORM=offscreen"}, 30);
    EXPECT_EQ(r.status, 124) << "still running when stopped\n" << r.err;
    EXPECT_NE(r.err.find("showing the mini player instead"), std::string::npos) << r.err;
}

// In a session it keeps running, reads the logs and schedules the refill for a low tank.
TEST(LaunchCli, RunsInASessionAndArmsTheRefill) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "skipped: needs tests/e2e/session.sh";
    TempDir home;
    const auto now = Clock::system().now();
    const std::string f = Time::formatUTC(Time::fromMillis(Time::toMillis(now) - 60000));
    const std::string iso = f.substr(0, 10) + "T" + f.substr(11, 8) + ".000Z";
    writeFile(home / ".claude/projects/p/s.jsonl",
              usageLine(iso, "claude-opus-4", 14000000, 0) + "\n");
    writeFile(
        home / ".config/dramwell/settings.json",
        R"({"planID":"pro","budget":15000000,"notifyOnReset":true,"apiBaseURL":"http://127.0.0.1:9"})");
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        setenv("HOME", home.path().c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        execl(DRAMWELL_BIN, DRAMWELL_BIN, static_cast<char*>(nullptr));
        _exit(127);
    }
    // The marker appears once the first reload finds the tank low (7% left).
    bool armed = false;
    for (int i = 0; i < 100 && !armed; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        armed = readFile(home / ".config/dramwell/settings.json").find("notify.scheduledFor") !=
                std::string::npos;
    }
    int st = 0;
    EXPECT_EQ(waitpid(pid, &st, WNOHANG), 0) << "the program ended on its own";
    kill(pid, SIGTERM);
    waitpid(pid, &st, 0);
    EXPECT_TRUE(armed);
}

} // namespace
