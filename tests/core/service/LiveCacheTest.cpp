// The live reading shared between processes through a file.
#include "core/service/LiveCache.hpp"

#include "support/TestSupport.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace testsupport;

namespace {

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
    s.claudeCodeAt = 123456000;
    s.samples = {{123400000, 30.5, std::nullopt}, {123460000, 31.0, 42.0}};
    s.receivedAt = 123456789;
    s.notBefore = 123486789;
    s.failure = LiveFailure::RateLimited;
    s.failures = 3;
    s.refusedWith = PosixFile::FileStamp{true, 7, 8, 9, 10, 11};
    ASSERT_TRUE(LiveCache::store(path, s));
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
