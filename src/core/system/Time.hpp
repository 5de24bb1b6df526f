#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// Points in time are whole milliseconds since 1970-01-01 00:00 UTC.
using TimePoint = std::chrono::sys_time<std::chrono::milliseconds>;

namespace Time {

// Milliseconds since the epoch, both ways.
inline int64_t toMillis(TimePoint t) {
    return t.time_since_epoch().count();
}
inline TimePoint fromMillis(int64_t ms) {
    return TimePoint(std::chrono::milliseconds(ms));
}

// Internet date-time (RFC 3339): 2025-06-01T10:20:30Z, 2025-06-01T10:20:30+02:00.
// With `fractional` the seconds must carry a fraction (.123), without it they must not.
// A zone designator is required. Fractions finer than a millisecond are truncated.
std::optional<TimePoint> parseInternetDateTime(std::string_view text, bool fractional);

// Tries the fractional form first, then the plain one.
std::optional<TimePoint> parseTimestamp(std::string_view text);

// "2025-03-01 14:05:00 +0000": UTC, seconds truncated.
std::string formatUTC(TimePoint t);
// "2025-03-01T14:05:00Z", or with `millis` "2025-03-01T14:05:00.123Z": UTC, ISO 8601.
std::string formatISO(TimePoint t, bool millis);

// Days since the epoch for a proleptic Gregorian date, and back.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d);
void civilFromDays(int64_t days, int64_t& y, unsigned& m, unsigned& d);

// Whether `name` is a time zone of the system's database (TZDIR, else /usr/share/zoneinfo), as
// TZ takes it: "Europe/Berlin", "UTC". A name that climbs out of the database is none.
bool knownZone(const std::string& name);

// The calendar fields of a time in the process's time zone (TZ), seconds rounded down.
std::tm localTm(TimePoint t);

// The local time of day, "15:40", with the weekday before it ("Thu 15:40") when it is not on
// the local day of `today`.
std::string localClock(TimePoint t, TimePoint today);
// Always with the weekday: "Thu 14:00".
std::string localDayAndClock(TimePoint t);

// Local midnight to midnight of the day holding `now`, in the process's time zone.
std::pair<TimePoint, TimePoint> localDay(TimePoint now);

} // namespace Time
