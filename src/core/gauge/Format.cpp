/*
 * Turns numbers, token counts and durations into text for display and speech, and reads decimals
 * back. shortestDecimal and parseDecimal work independently of the user's locale, so text written
 * by one can be read by the other. The token and duration helpers choose their unit from the
 * unrounded value, then round token counts but cut durations down.
 */
#include "core/gauge/Format.hpp"

#include <cctype>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace Format {

std::string shortestDecimal(double v) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    const double a = std::fabs(v);
    char buf[64];
    // Outside this range fixed notation would need long runs of zeros, and for the largest doubles
    // more than buf holds.
    const bool plain = a == 0 || (a >= 1e-4 && a < 1e16);
    const auto r = std::to_chars(buf, buf + sizeof buf, v,
                                 plain ? std::chars_format::fixed : std::chars_format::scientific);
    std::string s(buf, r.ptr);
    if (plain) {
        if (s.find('.') == std::string::npos) s += ".0";
    } else {
        // Two exponent digits at least, as in 1e-05 and 1e+16.
        const size_t e = s.find('e');
        const int exponent = std::atoi(s.c_str() + e + 1);
        char tail[16];
        std::snprintf(tail, sizeof tail, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        s.resize(e);
        s += tail;
    }
    return s;
}

std::optional<double> parseDecimal(const std::string& text) {
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return std::nullopt;
    // Created once and kept for later calls. With plain strtod, a user locale with a decimal comma
    // would stop "1.5" at the dot.
    static const locale_t c = newlocale(LC_NUMERIC_MASK, "C", nullptr);
    char* end = nullptr;
    const double v = strtod_l(text.c_str(), &end, c);
    // Stopping before the terminator means leftover text, as in "1.5x", or no number at all;
    // either is refused.
    if (!end || *end != '\0') return std::nullopt;
    return v;
}

std::string roundedPercent(double fraction) {
    return roundedInteger(fraction * 100);
}

std::string roundedInteger(double v) {
    const double r = std::round(v);
    // The upper bound is exclusive because 2^63 itself does not fit a long long. NaN fails both
    // comparisons, so it too goes to snprintf instead of an undefined cast.
    if (r >= -9.2233720368547758e18 && r < 9.2233720368547758e18)
        return std::to_string(static_cast<long long>(r));
    // Room for the largest double written in full: 309 digits and a sign.
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.0f", r);
    return buf;
}

} // namespace Format

std::string fmtTokens(int64_t n) {
    char buf[64];
    // Negative counts also take this branch and are written in full, without a unit.
    if (n < 1000)
        std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(n));
    else if (n < 1000000)
        std::snprintf(buf, sizeof buf, "%.0fK", static_cast<double>(n) / 1000.0);
    else
        std::snprintf(buf, sizeof buf, "%.1fM", static_cast<double>(n) / 1000000.0);
    return buf;
}

std::string spokenTokens(int64_t n) {
    char buf[64];
    if (n < 1000) return std::to_string(n);
    // Where the short form turns to "1000K", the words go on to "1 million".
    if (n < 999500) {
        std::snprintf(buf, sizeof buf, "%.0f thousand", static_cast<double>(n) / 1000.0);
        return buf;
    }
    std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(n) / 1000000.0);
    std::string t = buf;
    // Drops a zero decimal: 6,000,000 gives "6.0" and is spoken as "6 million", while 1,500,000
    // keeps its "1.5".
    if (t.size() > 2 && t.compare(t.size() - 2, 2, ".0") == 0) t.resize(t.size() - 2);
    return t + " million";
}

std::string fmtClock(int64_t s) {
    const long long m = (s % 3600) / 60, r = s % 60;
    char buf[64];
    if (s < 3600)
        std::snprintf(buf, sizeof buf, "%lld:%02lld", m, r);
    else
        std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", static_cast<long long>(s / 3600), m,
                      r);
    return buf;
}

std::string spokenDuration(int64_t s) {
    const auto unit = [](int64_t n, const char* one) {
        return std::to_string(n) + " " + one + (n == 1 ? "" : "s");
    };
    // A second unit of zero is left out, so 7200 is "2 hours". Anything smaller than the second
    // unit is dropped: 90061 is "1 day 1 hour".
    const auto both = [&](int64_t big, const char* bigUnit, int64_t small, const char* smallUnit) {
        return small ? unit(big, bigUnit) + " " + unit(small, smallUnit) : unit(big, bigUnit);
    };
    if (s >= 86400) return both(s / 86400, "day", (s % 86400) / 3600, "hour");
    if (s >= 3600) return both(s / 3600, "hour", (s % 3600) / 60, "minute");
    if (s >= 60) return unit(s / 60, "minute");
    return "less than a minute";
}

std::string fmtLong(int64_t s) {
    // Hours are what remains after whole days. Divisions cut rather than round: 190799 seconds is
    // "2D 4H", one second short of "2D 5H".
    const int64_t h = (s % 86400) / 3600;
    if (s >= 86400) return std::to_string(s / 86400) + "D " + std::to_string(h) + "H";
    const int64_t m = (s % 3600) / 60;
    if (s < 3600) return std::to_string(m) + "M";
    return std::to_string(h) + "H " + std::to_string(m) + "M";
}
