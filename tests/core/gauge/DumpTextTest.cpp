/*
 * Feeds small lists of usage entries to dumpText with a fixed time as now and compares the report
 * line by line, so the results do not depend on the real clock.
 */
#include "core/gauge/DumpText.hpp"

#include <gtest/gtest.h>

namespace {

TimePoint at(const char* iso) {
    return *Time::parseTimestamp(iso);
}

TEST(DumpText, ExactLinesForABlock) {
    // The 13:20 entry falls after the block from 08:00 to 13:00, so the current one holds the last
    // three: 300 + 500 + 900 = 1700. The lifetime figure adds the first 1000.
    const std::vector<UsageEntry> entries = {
        {at("2025-03-01T08:00:00.250Z"), 1000, "claude-sonnet-4"},
        {at("2025-03-01T13:20:00Z"), 300, "claude-opus-4"},
        {at("2025-03-01T14:05:00.999Z"), 500, "claude-sonnet-4"},
        {at("2025-03-01T14:06:00Z"), 900, "claude-opus-4"},
    };
    const std::vector<std::string> want = {
        "entries parsed: 4",
        "span: 2025-03-01 08:00:00 +0000 \u2192 2025-03-01 14:06:00 +0000",
        "lifetime tokens: 2700",
        "current block: used=1700 active=true start=2025-03-01 13:00:00 +0000 "
        "end=2025-03-01 18:00:00 +0000",
        "resets in: 10799s",
        "  claude-opus-4: 1200",
        "  claude-sonnet-4: 500",
    };
    // From 15:00:00.500 to 18:00 is 10799.5 s; the half second is dropped.
    EXPECT_EQ(dumpText(entries, at("2025-03-01T15:00:00.500Z")), want);
}

TEST(DumpText, PastBlockCountsDownBelowZero) {
    const std::vector<UsageEntry> entries = {{at("2025-03-01T08:00:00Z"), -7, "unknown"}};
    // 1.9 s past the block's end: it is still reported, but as inactive.
    const auto lines = dumpText(entries, at("2025-03-01T13:00:01.900Z"));
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[2], "lifetime tokens: -7");
    EXPECT_EQ(lines[3], "current block: used=-7 active=false start=2025-03-01 08:00:00 +0000 "
                        "end=2025-03-01 13:00:00 +0000");
    EXPECT_EQ(lines[4], "resets in: -1s"); // truncated toward zero
    EXPECT_EQ(lines[5], "  unknown: -7");
}

TEST(DumpText, NoEntriesThreeLines) {
    // Without entries the span line is left out too.
    EXPECT_EQ(dumpText(std::vector<UsageEntry>{}, at("2025-03-01T00:00:00Z")),
              (std::vector<std::string>{"entries parsed: 0", "lifetime tokens: 0", "no block"}));
}

} // namespace
