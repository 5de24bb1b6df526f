#pragma once

#include "core/Clock.hpp"

#include <atomic>
#include <chrono>

namespace testsupport {

// A clock that stands still until the test moves it. Background threads may read it.
class ManualClock final : public Clock {
public:
    explicit ManualClock(TimePoint start) : ms_(Time::toMillis(start)) {}
    TimePoint now() const override { return Time::fromMillis(ms_.load()); }
    void set(TimePoint t) { ms_ = Time::toMillis(t); }
    void advance(std::chrono::milliseconds d) { ms_ += d.count(); }

private:
    std::atomic<int64_t> ms_;
};

} // namespace testsupport
