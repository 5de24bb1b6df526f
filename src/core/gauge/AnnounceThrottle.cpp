/*
 * Judges each offer against the last value told, not the last one offered, so a change undone
 * within the gap goes untold.
 */
#include "core/gauge/AnnounceThrottle.hpp"

bool AnnounceThrottle::offer(const std::string& value, int64_t nowMs, int64_t& waitMs) {
    waitMs = 0;
    if (toldAt_ && value == told_) return false;
    if (toldAt_ && nowMs - *toldAt_ < kGapMs) {
        waitMs = kGapMs - (nowMs - *toldAt_);
        return false;
    }
    told_ = value;
    toldAt_ = nowMs;
    return true;
}
