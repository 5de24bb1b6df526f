#pragma once

#include "core/usage/UsageReader.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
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

// An entry dated further ahead of now than this is no usage yet (a clock gone wrong, or a
// hand-made line): it takes no part in the current block.
constexpr int64_t kAheadMs = 5 * 60 * 1000;
inline int64_t horizonMs(TimePoint now) {
    return addWrap(Time::toMillis(now), kAheadMs);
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

// Where a walk over entries in date order stands between two entries.
struct State {
    bool any = false;
    TimePoint start;
    TimePoint lastActivity;
    int64_t used = 0;
};

// Takes the next entry in date order; true when it begins a new block (the first one too).
inline bool step(State& s, TimePoint date, int64_t tokens, double w) {
    bool begins = !s.any;
    if (!s.any) {
        s.any = true;
        s.start = hourFloor(date);
    } else if (s.used > 0 && (since(date, s.start) >= w || since(date, s.lastActivity) >= w)) {
        s.start = hourFloor(date);
        s.used = 0;
        begins = true;
    }
    s.used = addWrap(s.used, tokens);
    s.lastActivity = date;
    return begins;
}

// The block a walk ended in, with its tokens per model.
inline UsageBlock finish(const State& s, std::map<std::string, int64_t> perModel, double w,
                         TimePoint now) {
    UsageBlock b;
    b.start = s.start;
    b.lastActivity = s.lastActivity;
    b.used = s.used;
    b.perModel = std::move(perModel);
    b.end = Time::fromMillis(addWrap(Time::toMillis(b.start), static_cast<int64_t>(w)));
    b.isActive = isActive(b, w, now);
    return b;
}

// The latest block over entries sorted by date; `get` maps an element to its UsageEntry.
// One pass finds where the last block begins; a second sums its models.
template <class It, class Get>
std::optional<UsageBlock> latest(It begin, It end, double windowHours, TimePoint now, Get get) {
    const int64_t horizon = horizonMs(now);
    while (begin != end && Time::toMillis(get(*std::prev(end)).date) > horizon) --end;
    if (begin == end) return std::nullopt;
    const double w = windowMillis(windowHours);
    State s;
    It blockBegin = begin;
    for (It it = begin; it != end; ++it) {
        const UsageEntry& e = get(*it);
        if (step(s, e.date, e.tokens, w)) blockBegin = it;
    }
    std::map<std::string, int64_t> perModel;
    for (It it = blockBegin; it != end; ++it) {
        const UsageEntry& e = get(*it);
        int64_t& m = perModel[e.model];
        m = addWrap(m, e.tokens);
    }
    UsageBlock b = finish(s, std::move(perModel), w, now);
    b.lastModel = get(*std::prev(end)).model;
    return b;
}

} // namespace BlockWalk
