#pragma once

#include "core/UsageReader.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

namespace BlockWalk {

// Sums wrap instead of overflowing: absurd logs must not be undefined behaviour.
inline int64_t addWrap(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

// Window length in milliseconds, kept finite and representable.
inline double windowMillis(double windowHours) {
    const double w = windowHours * 3600000.0;
    if (std::isnan(w)) return 0;
    return std::clamp(w, -4.0e18, 4.0e18);
}

inline TimePoint hourFloor(TimePoint t) {
    const int64_t ms = Time::toMillis(t);
    const int64_t hour = 3600000;
    int64_t h = ms / hour;
    if (ms % hour < 0) --h;
    return Time::fromMillis(h * hour);
}

inline double since(TimePoint a, TimePoint b) {
    return static_cast<double>(Time::toMillis(a)) - static_cast<double>(Time::toMillis(b));
}

inline bool isActive(const UsageBlock& b, double w, TimePoint now) {
    return now < b.end && since(now, b.lastActivity) < w;
}

// The latest block over entries sorted by date; `get` maps an element to its UsageEntry.
// One pass finds where the last block begins; a second sums its models.
template <class It, class Get>
std::optional<UsageBlock> latest(It begin, It end, double windowHours, TimePoint now, Get get) {
    if (begin == end) return std::nullopt;
    const double w = windowMillis(windowHours);
    UsageBlock b;
    b.start = hourFloor(get(*begin).date);
    b.lastActivity = get(*begin).date;
    It blockBegin = begin;
    for (It it = begin; it != end; ++it) {
        const UsageEntry& e = get(*it);
        if (b.used > 0 && (since(e.date, b.start) >= w || since(e.date, b.lastActivity) >= w)) {
            b.start = hourFloor(e.date);
            b.used = 0;
            blockBegin = it;
        }
        b.used = addWrap(b.used, e.tokens);
        b.lastActivity = e.date;
    }
    for (It it = blockBegin; it != end; ++it) {
        const UsageEntry& e = get(*it);
        int64_t& m = b.perModel[e.model];
        m = addWrap(m, e.tokens);
    }
    b.end = Time::fromMillis(addWrap(Time::toMillis(b.start), static_cast<int64_t>(w)));
    b.isActive = isActive(b, w, now);
    return b;
}

} // namespace BlockWalk
