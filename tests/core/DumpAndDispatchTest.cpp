#include "core/CommandLine.hpp"
#include "core/Reports.hpp"

#include <gtest/gtest.h>

namespace {

// Every text passed in must be a valid timestamp, since the parsed optional is dereferenced at
// once.
TimePoint at(const char* iso) {
    return *Time::parseTimestamp(iso);
}

TEST(DumpReport, ExactLinesForABlock) {
    // The 08:00 entry lies in an earlier block. The one at 13:20 opens the current block, whose
    // start is taken down to the hour, 13:00, and whose end is five hours on, 18:00. So used is
    // 300 + 500 + 900 = 1700, while lifetime also counts the first 1000. From 15:00:00.500 to
    // 18:00 there are 10799.5 seconds, shown as 10799.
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
    EXPECT_EQ(dumpReport(entries, at("2025-03-01T15:00:00.500Z")), want);
}

TEST(DumpReport, PastBlockCountsDownBelowZero) {
    // The only block ran from 08:00 to 13:00 and ended 1.9 seconds before the given moment. It is
    // still reported, with active=false, and its countdown goes negative instead of stopping at
    // zero. The negative token count passes through the sums unchanged.
    const std::vector<UsageEntry> entries = {{at("2025-03-01T08:00:00Z"), -7, "unknown"}};
    const auto lines = dumpReport(entries, at("2025-03-01T13:00:01.900Z"));
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[2], "lifetime tokens: -7");
    EXPECT_EQ(lines[3], "current block: used=-7 active=false start=2025-03-01 08:00:00 +0000 "
                        "end=2025-03-01 13:00:00 +0000");
    EXPECT_EQ(lines[4], "resets in: -1s"); // truncated toward zero
    EXPECT_EQ(lines[5], "  unknown: -7");
}

TEST(DumpReport, NoEntriesThreeLines) {
    // With no entries there is no first or last time, so the span line is left out altogether.
    EXPECT_EQ(dumpReport(std::vector<UsageEntry>{}, at("2025-03-01T00:00:00Z")),
              (std::vector<std::string>{"entries parsed: 0", "lifetime tokens: 0", "no block"}));
}

TEST(CommandLine, FirstRuleThatAppliesWins) {
    using M = CommandLine::Mode;
    const struct {
        std::vector<std::string> args;
        M mode;
    } cases[] = {
        {{"dramwell"}, M::Launch},
        {{"dramwell", "--dump"}, M::Dump},
        {{"dramwell", "--dump", "--live-test"}, M::LiveTest},
        {{"dramwell", "--dump", "--render"}, M::Render},
        {{"dramwell", "--icon", "a.png", "0.5", "--dump"}, M::Icon},
        {{"dramwell", "--icon", "out.png"}, M::Launch},         // incomplete: ignored
        {{"dramwell", "--icon", "out.png", "--dump"}, M::Icon}, // "--dump" is the list
        {{"dramwell", "--dump", "--icon", "out.png"}, M::Dump},
        {{"dramwell", "--live-test", "--icon"}, M::LiveTest},
        {{"dramwell", "--DUMP", "-dump", "--dump=1"}, M::Launch}, // whole, exact arguments only
        {{"--dump"}, M::Dump},                                    // the program path counts too
        {{"--icon", "x.png", "1"}, M::Icon},
        {{}, M::Launch},
        {{"dramwell", "--dump", "--help"}, M::Help},
        {{"dramwell", "-h", "--render"}, M::Help},
        {{"dramwell", "--render", "--version"}, M::Version},
        {{"dramwell", "--status", "--dump", "--json"}, M::Status},
        {{"dramwell", "--live-test", "--status"}, M::Status},
        {{"dramwell", "--icon", "a.png", "0.5", "--status"}, M::Icon},
        {{"dramwell", "--json", "--watch"}, M::Status}, // its modifiers imply it
        {{"dramwell", "--watch"}, M::Status},
        {{"dramwell", "--dump", "--json"}, M::Status},
        {{"dramwell", "--verbose"}, M::Launch}, // unknown: the application
    };
    for (const auto& c : cases) {
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        EXPECT_EQ(CommandLine::choose(c.args).mode, c.mode) << joined;
    }
    const auto icon = CommandLine::choose({"d", "--icon", "a.png", "0.1,0.2", "--icon", "b", "c"});
    EXPECT_EQ(icon.iconPath, "a.png");
    EXPECT_EQ(icon.iconFractions, "0.1,0.2");
    const auto status = CommandLine::choose({"d", "--watch", "--status"});
    EXPECT_TRUE(status.watch);
    EXPECT_FALSE(status.json);
    const auto implied = CommandLine::choose({"d", "--json", "--watch"});
    EXPECT_TRUE(implied.watch);
    EXPECT_TRUE(implied.json);
}

} // namespace
