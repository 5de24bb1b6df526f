#pragma once

#include "core/system/Time.hpp"
#include "support/TestSupport.hpp"

#include <cstdio>
#include <string>

// Log lines of one morning, for the cache's and the summary's tests.
namespace cachelines {

inline TimePoint at(const char* iso) {
    return *Time::parseTimestamp(iso);
}

// A line dated `minute` minutes after 10:00 on 2025-06-01.
inline std::string line(int minute, long long tokens, const char* model = "claude-opus-4") {
    char ts[40];
    std::snprintf(ts, sizeof ts, "2025-06-01T%02d:%02d:00.000Z", 10 + minute / 60, minute % 60);
    return testsupport::usageLine(ts, model, tokens, 0);
}

} // namespace cachelines
