/*
 * Converts between time points, UTC text and local clock text. UTC goes through the two calendar
 * functions below, which count days from 1970-01-01 without the C library or the time zone;
 * parsing uses one and formatting the other. Local times go through localTm and mktime and so
 * follow the process's zone. Time points are handled in whole milliseconds, and divisions of
 * negative values are corrected to round down, so that moments before 1970 land in the right
 * second and day.
 */
#include "core/system/Time.hpp"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/stat.h>

namespace Time {

// Howard Hinnant's civil calendar algorithms.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, which puts the leap day last: January and February belong to
    // the year before.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // The day within the March-based year, from 0: 1 March gives 0 and 1 January gives (153 * 10 +
    // 2) / 5 = 306.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era is 400 years, or 146097 days, and 719468 is the count at 1970-01-01. That date has
    // era 4 and doe 135080, and 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void civilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days so that a plain division by 365 gives the year of the era. For day
    // 0, doe is 135080 and (135080 - 92 + 3 - 0) / 365 = 369, which ends as 1600 + 369 + 1 = 1970.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
}

namespace {

// Accepts exactly n ASCII digits, with no sign or space, and leaves `out` untouched on failure.
bool digits(std::string_view s, size_t at, size_t n, int& out) {
    if (at + n > s.size()) return false;
    int v = 0;
    for (size_t i = at; i < at + n; ++i) {
        const char c = s[i];
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    out = v;
    return true;
}

bool leap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int daysIn(int y, int m) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap(y) ? 29 : kDays[m - 1];
}

} // namespace

std::optional<TimePoint> parseInternetDateTime(std::string_view s, bool fractional) {
    int y, mo, d, h, mi, se;
    // The size test comes before the single-character lookups. Twenty is the shortest valid text:
    // 19 characters up to the seconds, then "Z".
    if (!digits(s, 0, 4, y) || s.size() < 20 || s[4] != '-' || !digits(s, 5, 2, mo) ||
        s[7] != '-' || !digits(s, 8, 2, d) || s[10] != 'T' || !digits(s, 11, 2, h) ||
        s[13] != ':' || !digits(s, 14, 2, mi) || s[16] != ':' || !digits(s, 17, 2, se))
        return std::nullopt;
    // The month is checked before daysIn uses it as an index. A leap second written as 60 is
    // refused.
    if (mo < 1 || mo > 12 || d < 1 || d > daysIn(y, mo) || h > 23 || mi > 59 || se > 59)
        return std::nullopt;

    size_t i = 19;
    int64_t millis = 0;
    if (fractional) {
        if (i >= s.size() || s[i] != '.') return std::nullopt;
        ++i;
        const size_t first = i;
        // Digits after the third are accepted but add nothing, since scale has fallen to 0:
        // ".1239" gives 123 milliseconds.
        int scale = 100;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            millis += (s[i] - '0') * scale;
            scale /= 10;
            ++i;
        }
        if (i == first) return std::nullopt;
    }

    int64_t offsetSeconds = 0;
    if (i >= s.size()) return std::nullopt;
    if (s[i] == 'Z') {
        ++i;
    } else if (s[i] == '+' || s[i] == '-') {
        int oh, om;
        if (!digits(s, i + 1, 2, oh) || i + 3 >= s.size() || s[i + 3] != ':' ||
            !digits(s, i + 4, 2, om) || oh > 23 || om > 59)
            return std::nullopt;
        offsetSeconds = (oh * 3600 + om * 60) * (s[i] == '-' ? -1 : 1);
        i += 6;
    } else {
        return std::nullopt;
    }
    // Nothing may follow the zone, not even a space.
    if (i != s.size()) return std::nullopt;

    const int64_t days = daysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d));
    // The offset is subtracted because it says how far the written clock is ahead of UTC:
    // 12:00:00+02:00 is 10:00:00Z.
    const int64_t seconds = days * 86400 + h * 3600 + mi * 60 + se - offsetSeconds;
    return fromMillis(seconds * 1000 + millis);
}

std::optional<TimePoint> parseTimestamp(std::string_view text) {
    if (auto t = parseInternetDateTime(text, true)) return t;
    return parseInternetDateTime(text, false);
}

std::string formatUTC(TimePoint t) {
    const int64_t ms = toMillis(t);
    int64_t secs = ms / 1000;
    if (ms % 1000 < 0) --secs; // floor, so times before 1970 print the second they lie in
    int64_t days = secs / 86400;
    int64_t rem = secs % 86400;
    // Makes the remainder a time of day: second -1 becomes 86399 of day -1, which prints as
    // 1969-12-31 23:59:59.
    if (rem < 0) {
        rem += 86400;
        --days;
    }
    int64_t y;
    unsigned m, d;
    civilFromDays(days, y, m, d);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u %02d:%02d:%02d +0000",
                  static_cast<long long>(y), m, d, static_cast<int>(rem / 3600),
                  static_cast<int>(rem % 3600 / 60), static_cast<int>(rem % 60));
    return buf;
}

std::tm localTm(TimePoint t) {
    const int64_t ms = Time::toMillis(t);
    // Division truncates toward zero, so negative values are shifted first: -1 ms gives second -1,
    // and -1000 ms gives -1 too.
    const time_t secs = static_cast<time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
    std::tm local{};
    localtime_r(&secs, &local);
    return local;
}

std::string formatISO(TimePoint t, bool millis) {
    const std::string u = formatUTC(t); // "2025-03-01 14:05:00 +0000"
    std::string out = u.substr(0, 10) + "T" + u.substr(11, 8);
    if (millis) {
        char ms[8];
        // The double remainder keeps the fraction positive and in step with the floored second: -1
        // ms prints as 23:59:59.999.
        std::snprintf(ms, sizeof ms, ".%03d",
                      static_cast<int>(((Time::toMillis(t) % 1000) + 1000) % 1000));
        out += ms;
    }
    return out + "Z";
}

std::string localDayAndClock(TimePoint t) {
    const std::tm l = localTm(t);
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    char out[32];
    std::snprintf(out, sizeof out, "%s %02d:%02d",
                  days[l.tm_wday >= 0 && l.tm_wday < 7 ? l.tm_wday : 0], l.tm_hour, l.tm_min);
    return out;
}

std::string localClock(TimePoint t, TimePoint today) {
    const auto day = localDay(today);
    // The day is half open: the next midnight already belongs to tomorrow and gets its weekday.
    if (t < day.first || t >= day.second) return localDayAndClock(t);
    const std::tm l = localTm(t);
    char out[16];
    std::snprintf(out, sizeof out, "%02d:%02d", l.tm_hour, l.tm_min);
    return out;
}

std::pair<TimePoint, TimePoint> localDay(TimePoint now) {
    tm start = localTm(now);
    start.tm_hour = start.tm_min = start.tm_sec = 0;
    // With -1, mktime decides for itself whether summer time holds at each midnight, so a day of
    // 23 or 25 hours gets its true ends.
    start.tm_isdst = -1;
    tm next = start;
    // mktime normalises a day past the month's end: 32 January becomes 1 February.
    next.tm_mday += 1;
    next.tm_isdst = -1;
    const time_t a = mktime(&start), b = mktime(&next);
    return {Time::fromMillis(static_cast<int64_t>(a) * 1000),
            Time::fromMillis(static_cast<int64_t>(b) * 1000)};
}

bool knownZone(const std::string& name) {
    if (name.empty() || name.size() > 255 || name.front() == '/') return false;
    for (const char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '/' && c != '_' && c != '-' &&
            c != '+')
            return false;
    if (name.find("..") != std::string::npos) return false;
    const char* dir = std::getenv("TZDIR");
    const std::string path = std::string(dir && *dir ? dir : "/usr/share/zoneinfo") + "/" + name;
    struct stat st;
    // A folder of zones such as "Europe" passes the character test but is refused here, as it is
    // not a regular file.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // A zone file starts with "TZif".
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    char magic[4] = {};
    const bool zone = std::fread(magic, 1, 4, f) == 4 && std::memcmp(magic, "TZif", 4) == 0;
    std::fclose(f);
    return zone;
}

} // namespace Time
