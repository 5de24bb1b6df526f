/*
 * Pins down how UsageReader::currentBlock groups dated token counts into blocks and which block it
 * returns, and the order sortedByTokens gives. The tests build entries in ascending date order and
 * pass them with a window in hours and a fixed now, so no result depends on the real clock. A
 * block starts on the full hour of its first entry and ends one window later; now decides whether
 * the returned block is active.
 */
#include "core/usage/UsageReader.hpp"

#include <gtest/gtest.h>

namespace {

// The parse result is dereferenced unchecked, so iso must be a timestamp that parseTimestamp
// accepts.
TimePoint at(const char* iso) {
    return *Time::parseTimestamp(iso);
}

std::vector<UsageEntry> entries(std::initializer_list<std::pair<const char*, long long>> list,
                                const char* model = "m") {
    std::vector<UsageEntry> v;
    for (const auto& [iso, tokens] : list) v.push_back({at(iso), tokens, model});
    return v;
}

TEST(UsageBlock, NoEntriesNoBlock) {
    EXPECT_FALSE(UsageReader::currentBlock({}, 5, at("2025-01-01T00:00:00Z")));
}

TEST(UsageBlock, OneEntryStartsAtItsHourAndIsActiveUntilTheEnd) {
    const auto list = entries({{"2025-01-01T10:59:59Z", 42}});
    // 10:59:59 rounds down to 10:00, and five hours more give 15:00. The end is exclusive: one
    // second before it the block is active, at 15:00:00 it is not.
    const struct {
        const char* now;
        bool active;
    } cases[] = {{"2025-01-01T14:59:59Z", true},
                 {"2025-01-01T15:00:00Z", false},
                 {"2025-01-01T10:59:59Z", true}};
    for (const auto& c : cases) {
        const auto b = UsageReader::currentBlock(list, 5, at(c.now));
        ASSERT_TRUE(b);
        EXPECT_EQ(b->start, at("2025-01-01T10:00:00Z"));
        EXPECT_EQ(b->end, at("2025-01-01T15:00:00Z"));
        EXPECT_EQ(b->used, 42);
        EXPECT_EQ(b->lastActivity, at("2025-01-01T10:59:59Z"));
        EXPECT_EQ(b->perModel, (std::map<std::string, int64_t>{{"m", 42}}));
        EXPECT_EQ(b->isActive, c.active) << c.now;
    }
}

TEST(UsageBlock, EntryAtTheEndOpensANewBlock) {
    // The 09:20 entry makes a block from 09:00 to 14:00. An entry at 14:00:00 opens a new one
    // holding only its own 5, while one at 13:59:59 joins for 10 + 5 = 15.
    const struct {
        const char* last;
        const char* start;
        long long used;
    } cases[] = {
        {"2025-01-01T14:00:00Z", "2025-01-01T14:00:00Z", 5},  // exactly W after start
        {"2025-01-01T13:59:59Z", "2025-01-01T09:00:00Z", 15}, // one second short
    };
    for (const auto& c : cases) {
        auto list = entries({{"2025-01-01T09:20:00Z", 10}});
        list.push_back({at(c.last), 5, "m"});
        const auto b = UsageReader::currentBlock(list, 5, at("2025-01-01T14:30:00Z"));
        ASSERT_TRUE(b);
        EXPECT_EQ(b->start, at(c.start)) << c.last;
        EXPECT_EQ(b->used, c.used) << c.last;
    }
}

TEST(UsageBlock, ResultHoldsOnlyTheLastBlock) {
    // The worked example: 09:20 and 11:00 in one block, 14:10 opens the next.
    std::vector<UsageEntry> list = {{at("2025-01-01T09:20:00Z"), 100, "opus"},
                                    {at("2025-01-01T11:00:00Z"), 200, "sonnet"},
                                    {at("2025-01-01T14:10:00Z"), 7, "haiku"}};
    auto b = UsageReader::currentBlock(list, 5, at("2025-01-01T18:59:00Z"));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->start, at("2025-01-01T14:00:00Z"));
    EXPECT_EQ(b->end, at("2025-01-01T19:00:00Z"));
    EXPECT_EQ(b->used, 7);
    EXPECT_EQ(b->perModel, (std::map<std::string, int64_t>{{"haiku", 7}}));
    EXPECT_EQ(b->lastModel, "haiku"); // the model in use: the latest entry's
    EXPECT_TRUE(b->isActive);
    b = UsageReader::currentBlock(list, 5, at("2025-01-01T19:00:00Z"));
    EXPECT_FALSE(b->isActive);
}

TEST(UsageBlock, OneHourWindowSplitsIntoThree) {
    // 10:00 and 10:40 share the first hour, 11:20 opens 11:00 to 12:00, and 12:00 falls on that
    // end, so the last block holds just 8.
    const auto list = entries({{"2025-01-01T10:00:00Z", 1},
                               {"2025-01-01T10:40:00Z", 2},
                               {"2025-01-01T11:20:00Z", 4},
                               {"2025-01-01T12:00:00Z", 8}});
    const auto b = UsageReader::currentBlock(list, 1, at("2025-01-01T12:10:00Z"));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->start, at("2025-01-01T12:00:00Z"));
    EXPECT_EQ(b->used, 8);
    EXPECT_TRUE(b->isActive);
}

TEST(UsageBlock, FractionalWindowEndsOnAHalfHour) {
    // 10:00 plus 2.5 hours is 12:30; a window cut to whole hours would end at 12:00.
    const auto b = UsageReader::currentBlock(entries({{"2025-01-01T10:15:00Z", 3}}), 2.5,
                                             at("2025-01-01T10:16:00Z"));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->end, at("2025-01-01T12:30:00Z"));
}

TEST(UsageBlock, PastBlockIsStillReturnedInactive) {
    const auto b = UsageReader::currentBlock(entries({{"2025-01-01T10:15:00Z", 3}}), 5,
                                             at("2025-03-01T00:00:00Z"));
    ASSERT_TRUE(b);
    // A result does not imply a running block, so callers have to look at isActive.
    EXPECT_FALSE(b->isActive);
    EXPECT_EQ(b->used, 3);
}

TEST(UsageBlock, NoNewBlockWhileTheBlockHoldsNoTokens) {
    // A negative count leaves the block at or below zero: the next entry joins it however late.
    const auto list = entries({{"2025-01-01T10:00:00Z", -5}, {"2025-01-02T10:00:00Z", 3}});
    const auto b = UsageReader::currentBlock(list, 5, at("2025-01-02T10:00:00Z"));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->start, at("2025-01-01T10:00:00Z"));
    // The second entry comes a day after the start, yet -5 + 3 = -2 lands in the first block.
    EXPECT_EQ(b->used, -2);
}

TEST(UsageBlock, BlockStartsBeforeTheEpochRoundDown) {
    // 23:30 is 1800 seconds before zero, where division that truncates would round up to midnight,
    // after the entry itself.
    const auto b = UsageReader::currentBlock(entries({{"1969-12-31T23:30:00Z", 1}}), 5,
                                             at("1970-01-01T00:00:00Z"));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->start, at("1969-12-31T23:00:00Z"));
}

TEST(UsageBlock, PerModelSortsLargestFirst) {
    const auto sorted = UsageReader::sortedByTokens({{"a", 5}, {"b", 50}, {"c", 20}, {"d", 50}});
    ASSERT_EQ(sorted.size(), 4u);
    // b and d tie at 50, so only their counts are compared and their mutual order stays open.
    EXPECT_EQ(sorted[0].second, 50);
    EXPECT_EQ(sorted[1].second, 50);
    EXPECT_EQ(sorted[2], (std::pair<std::string, int64_t>{"c", 20}));
    EXPECT_EQ(sorted[3], (std::pair<std::string, int64_t>{"a", 5}));
}

} // namespace
