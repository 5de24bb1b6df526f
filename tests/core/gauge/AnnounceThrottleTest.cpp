#include "core/gauge/AnnounceThrottle.hpp"

#include <gtest/gtest.h>

namespace {

// A screen reader hears a change once, at most once a second; the same words again are
// nothing, however often the gauge redraws (the countdown's seconds are not in the words).
TEST(AnnounceThrottle, ChangesAtMostOnceASecond) {
    const struct {
        int64_t at;
        const char* value;
        bool now;
        int64_t wait;
    } steps[] = {
        {0, "Session 50 percent left, resets in 2 hours", true, 0},
        {400, "Session 50 percent left, resets in 2 hours", false, 0},
        {900, "Session 40 percent left, resets in 2 hours", false, 100},
        {1000, "Session 40 percent left, resets in 2 hours", true, 0},
        {1500, "Session 40 percent left, resets in 2 hours", false, 0},
        {5000, "Settings, Tank: 80 million tokens; Session 40 percent left", true, 0},
        {5001, "Settings, Tank: 50 million tokens; Session 40 percent left", false, 999},
        {6001, "Session 40 percent left, resets in 2 hours", true, 0},
    };
    AnnounceThrottle t;
    for (const auto& s : steps) {
        int64_t wait = -1;
        EXPECT_EQ(t.offer(s.value, s.at, wait), s.now) << s.at;
        EXPECT_EQ(wait, s.wait) << s.at;
    }
}

} // namespace
