// The live reading shared between processes through a file.
#include "core/service/LiveCache.hpp"

#include "support/TestSupport.hpp"

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

TEST(LiveCache, KeepsTheWholeHoldForThisBootOnly) {
    TempDir dir;
    const std::string path = dir / "cache/dramwell/live.json";
    EXPECT_FALSE(LiveCache::load(path)) << "nothing yet";
    LiveHold::Saved s;
    s.reading = LiveUsage{LiveWindow{37.5, Time::fromMillis(1'700'000'000'000)},
                          LiveWindow{-3, Time::fromMillis(1'700'000'500'000)}};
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
