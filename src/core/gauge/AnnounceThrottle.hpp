#pragma once

#include <cstdint>
#include <optional>
#include <string>

// When a spoken value is told to assistive tools: when it changed, and at most once a second,
// so that a screen reader is not talked over; a change within the second is told when it is up.
class AnnounceThrottle {
public:
    // The value as it is now, at `nowMs` (a steady clock): true when it is to be told now. When
    // it is to be told later, `waitMs` says when to offer it again.
    bool offer(const std::string& value, int64_t nowMs, int64_t& waitMs);
    static constexpr int64_t kGapMs = 1000;

private:
    std::string told_;
    std::optional<int64_t> toldAt_;
};
