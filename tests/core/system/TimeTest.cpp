/*
 * Checks timestamp parsing, UTC formatting and the bounds of the local day against fixed tables.
 * The local-day test builds its times with the parser tested further up, through a helper that
 * expects valid text, so a parser fault shows there too. That test also changes the process-wide
 * TZ setting and puts it back at the end, so it must not run beside threads that use local time.
 */
#include "core/system/Time.hpp"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

struct ParseCase {
    const char* text;
    bool ok;
    long long millis; // since the epoch, when ok
};

TEST(Time, ParsesInternetDateTimeWithAndWithoutFraction) {
    // The zone rows name one instant: 12:20:30 less two hours and 05:50:30 plus four and a half
    // are both 10:20:30 UTC.
    const ParseCase cases[] = {
        {"2025-06-01T10:20:30.123Z", true, 1748773230123},
        {"2025-06-01T10:20:30Z", true, 1748773230000},
        {"2025-06-01T10:20:30.5Z", true, 1748773230500},
        {"2025-06-01T10:20:30.123456Z", true, 1748773230123}, // finer than ms: truncated
        {"2025-06-01T12:20:30.000+02:00", true, 1748773230000},
        {"2025-06-01T05:50:30-04:30", true, 1748773230000},
        {"1970-01-01T00:00:00Z", true, 0},
        {"1969-12-31T23:59:59.500Z", true, -500},
        {"2024-02-29T00:00:00Z", true, 1709164800000},
        {"2025-06-01 10:20:30Z", false, 0},    // blank instead of T
        {"2025-06-01T10:20:30", false, 0},     // no zone
        {"2025-06-01T10:20:30.123", false, 0}, // no zone
        {"2025-06-01T10:20:30.Z", false, 0},   // empty fraction
        {"2025-02-29T00:00:00Z", false, 0},    // not a leap year
        {"2025-06-01T24:00:00Z", false, 0},
        {"2025-13-01T00:00:00Z", false, 0},
        {"2025-06-01T10:20:60Z", false, 0},
        {"2025-06-01T10:20:30+0200", false, 0},
        {"2025-06-01T10:20:30Zjunk", false, 0},
        {"", false, 0},
    };
    for (const auto& c : cases) {
        const auto t = Time::parseTimestamp(c.text);
        EXPECT_EQ(t.has_value(), c.ok) << c.text;
        if (t && c.ok) {
            EXPECT_EQ(Time::toMillis(*t), c.millis) << c.text;
        }
    }
}

TEST(Time, EachParserTakesOnlyItsOwnForm) {
    EXPECT_FALSE(Time::parseInternetDateTime("2025-06-01T10:20:30Z", true));
    EXPECT_TRUE(Time::parseInternetDateTime("2025-06-01T10:20:30.1Z", true));
    EXPECT_FALSE(Time::parseInternetDateTime("2025-06-01T10:20:30.1Z", false));
    EXPECT_TRUE(Time::parseInternetDateTime("2025-06-01T10:20:30Z", false));
}

TEST(Time, FormatsUtcWithSecondsTruncated) {
    // Truncation goes down, not towards zero: -1 ms falls in the second before the epoch,
    // 23:59:59.
    const struct {
        long long millis;
        const char* text;
    } cases[] = {
        {1740837900000, "2025-03-01 14:05:00 +0000"},
        {1740837900999, "2025-03-01 14:05:00 +0000"},
        {0, "1970-01-01 00:00:00 +0000"},
        {-1, "1969-12-31 23:59:59 +0000"},
        {951782400000, "2000-02-29 00:00:00 +0000"},
    };
    for (const auto& c : cases) EXPECT_EQ(Time::formatUTC(Time::fromMillis(c.millis)), c.text);
}

TimePoint at(const char* iso) {
    return *Time::parseTimestamp(iso);
}

TEST(Time, LocalDayFollowsTheZone) {
    // The day follows the user's zone, daylight-saving changes included.
    const struct {
        const char* tz;
        const char* now;
        const char* start;
        const char* end;
    } cases[] = {
        {"UTC", "2025-06-01T12:00:00Z", "2025-06-01T00:00:00Z", "2025-06-02T00:00:00Z"},
        {"Asia/Tokyo", "2025-06-01T20:00:00Z", "2025-06-01T15:00:00Z", "2025-06-02T15:00:00Z"},
        {"America/New_York", "2025-03-09T12:00:00Z", "2025-03-09T05:00:00Z",
         "2025-03-10T04:00:00Z"}, // 23-hour day
        {"America/New_York", "2025-06-01T03:00:00Z", "2025-05-31T04:00:00Z",
         "2025-06-01T04:00:00Z"},
    };
    const char* old = std::getenv("TZ");
    // Copied, since the setenv below may invalidate the text getenv points to; `old` then only
    // tells whether TZ was set.
    const std::string saved = old ? old : "";
    for (const auto& c : cases) {
        setenv("TZ", c.tz, 1);
        tzset();
        // New York's 9 March starts at UTC-5 (05:00Z) and ends at UTC-4 (04:00Z the next day), so
        // adding 24 hours to the start would miss the end by one.
        const auto [start, end] = Time::localDay(at(c.now));
        EXPECT_EQ(start, at(c.start)) << c.tz << " " << c.now;
        EXPECT_EQ(end, at(c.end)) << c.tz << " " << c.now;
    }
    // Unset and empty differ: unset means the system's zone, empty means UTC.
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

} // namespace
