// The live reading shared between processes through a file.
#include "core/service/LiveCache.hpp"

#include "support/TestSupport.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/wait.h>
#include <unistd.h>

using namespace testsupport;

namespace {

int64_t steadyNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               Clock::system().steady().time_since_epoch())
        .count();
}

TEST(LiveCache, KeepsTheWholeHoldForThisBootOnly) {
    TempDir dir;
    const std::string path = dir / "cache/dramwell/live.json";
    EXPECT_FALSE(LiveCache::load(path)) << "nothing yet";
    LiveHold::Saved s;
    // Every field of every kind of limit, and extra usage.
    LiveUsage u;
    const auto limit = [](LimitKind kind, std::string name, double used, int64_t ms) {
        LiveLimit l;
        l.kind = kind;
        l.name = std::move(name);
        l.utilization = used;
        l.resetsAt = Time::fromMillis(ms);
        return l;
    };
    u.limits = {limit(LimitKind::session, "", 37.5, 1'700'000'000'000),
                limit(LimitKind::week, "", -3, 1'700'000'500'000),
                limit(LimitKind::modelWeek, "Fable", 100, 1'700'000'600'000),
                limit(LimitKind::other, "monthly_api", 1e300, 1'700'000'700'000)};
    u.limits[2].active = true;
    u.limits[2].severity = "warning";
    u.extra = ExtraUsage{50.0, std::nullopt, 12.5};
    s.reading = u;
    s.claudeCode = LiveUsage{{u.limits[0], u.limits[1]}, std::nullopt};
    const int64_t t = steadyNowMs() - 100'000; // this boot's steady clock, a while ago
    s.claudeCodeAt = t - 789;
    s.samples = {{t - 56789, 30.5, std::nullopt}, {t - 1000, 31.0, 42.0}};
    s.receivedAt = t;
    s.notBefore = t + 30'000;
    s.failure = LiveFailure::RateLimited;
    s.failures = 3;
    s.refusedWith = PosixFile::FileStamp{true, 7, 8, 9, 10, 11};
    ASSERT_EQ(LiveCache::store(path, s), std::nullopt);
    EXPECT_EQ(LiveCache::load(path), s);
    // Written before the machine last started, damaged, or not a file: nothing.
    const std::string text = readFile(path);
    const std::string key = "\"boot\":\"";
    const size_t at = text.find(key) + key.size();
    writeFile(path, text.substr(0, at) + "x" + text.substr(at + 1));
    EXPECT_FALSE(LiveCache::load(path));
    // A reading of an older version's shape is no reading, but the rest of the hold stands.
    writeFile(
        path,
        R"({"boot":)" + nlohmann::json(readFile("/proc/sys/kernel/random/boot_id")).dump() +
            R"(,"failure":4,"failures":2,"reading":{"session":{"utilization":1,"resetsAt":0}}})");
    const auto old = LiveCache::load(path);
    ASSERT_TRUE(old);
    EXPECT_FALSE(old->reading);
    EXPECT_EQ(old->failure, LiveFailure::RateLimited);
    for (const std::string bad : {"", "{", "[]", R"({"boot":1})"}) {
        writeFile(path, bad);
        EXPECT_FALSE(LiveCache::load(path)) << bad;
    }
}

// A file written by hand or by a clock gone wrong: times ahead of now count as now, so the
// reading still grows old, and no wait outlasts the longest the service may ask.
TEST(LiveCache, TimesAheadOfNowCountAsNow) {
    TempDir dir;
    const std::string path = dir / "live.json";
    LiveHold::Saved s;
    LiveLimit session;
    session.kind = LimitKind::session;
    session.utilization = 10;
    s.reading = LiveUsage{{session}, std::nullopt};
    s.claudeCode = s.reading;
    const int64_t ahead = steadyNowMs() + 3'600'000;
    s.receivedAt = s.claudeCodeAt = ahead;
    s.samples = {{ahead, 10.0, std::nullopt}};
    s.notBefore = ahead + 36'000'000;
    ASSERT_EQ(LiveCache::store(path, s), std::nullopt);
    const auto loaded = LiveCache::load(path);
    const int64_t now = steadyNowMs();
    ASSERT_TRUE(loaded);
    EXPECT_LE(*loaded->receivedAt, now);
    EXPECT_LE(*loaded->claudeCodeAt, now);
    EXPECT_LE(loaded->samples.at(0).atMs, now);
    EXPECT_LE(*loaded->notBefore, now + 3'600'000);
    EXPECT_GT(*loaded->notBefore, now + 3'500'000) << "a long wait is cut, not dropped";
    const LiveHold hold = LiveCache::current(path);
    EXPECT_FALSE(
        hold.reading(Clock::system().steady() + LiveHold::kStale + std::chrono::seconds(1)))
        << "stale in time";
}

// What a writer killed half way left is taken away at the next write; a live writer's is not.
TEST(LiveCache, AKilledWritersFileGoesAtTheNextWrite) {
    TempDir dir;
    const std::string path = dir / "live.json";
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    const std::string stale = path + ".tmp." + std::to_string(gone);
    const std::string live = path + ".tmp." + std::to_string(::getppid()); // still running
    writeFile(stale, "{");
    writeFile(live, "{");
    ASSERT_EQ(LiveCache::store(path, LiveHold::Saved{}), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(std::filesystem::exists(live));
}

TEST(LiveCache, OneProcessAsksAtATime) {
    TempDir dir;
    const std::string path = dir / "live.json";
    {
        const LiveCache::AskLock first(path);
        EXPECT_TRUE(first.held());
        const LiveCache::AskLock second(path); // another open file: as another process
        EXPECT_FALSE(second.held());
    }
    EXPECT_TRUE(LiveCache::AskLock(path).held()) << "let go with its holder";
}

} // namespace
