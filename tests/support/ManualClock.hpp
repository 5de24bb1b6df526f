#pragma once

#include "core/system/Clock.hpp"

#include <atomic>
#include <chrono>

namespace testsupport {

// A clock that stands still until the test moves it. advance() moves both clocks, as time
// passing does; set() moves only the wall clock, as setting the clock does. Background threads
// may read it.
class ManualClock final : public Clock {
public:
    explicit ManualClock(TimePoint start) : ms_(Time::toMillis(start)) {}
    TimePoint now() const override { return Time::fromMillis(ms_.load()); }
    SteadyPoint steady() const override {
        return SteadyPoint(std::chrono::milliseconds(steadyMs_.load()));
    }
    void set(TimePoint t) { ms_ = Time::toMillis(t); }
    void advance(std::chrono::milliseconds d) {
        ms_ += d.count();
        steadyMs_ += d.count();
    }

private:
    std::atomic<int64_t> ms_;
    std::atomic<int64_t> steadyMs_{1'000'000'000}; // some time after the machine started
};

} // namespace testsupport
