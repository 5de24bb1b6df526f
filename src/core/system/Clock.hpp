#pragma once

#include "core/system/Time.hpp"

#include <chrono>
#include <cstdint>
#include <optional>

// A point on the steady (monotonic) clock: how old a reading is, when to ask again. The wall
// clock can be set back or forward; this one only runs on, and is the same for every process
// of the machine until it restarts.
using SteadyPoint = std::chrono::steady_clock::time_point;

// Where "now" comes from. The program reads the system's clocks; tests hand in a clock of their
// own and move it by hand. Implementations must be safe to read from any thread.
class Clock {
public:
    virtual ~Clock() = default;
    // The wall clock: dates the user sees (reset times, the day's totals).
    virtual TimePoint now() const = 0;
    // The steady clock: ages and waits.
    virtual SteadyPoint steady() const = 0;

    // The machine's clocks.
    static const Clock& system();
    // The machine's wall clock in whole seconds since the epoch, for a signal handler (async-
    // signal-safe, never replaced).
    static int64_t wallSecondsInSignal();
};

// How long since it was started, on a clock's steady time; not started at first.
class Stopwatch {
public:
    explicit Stopwatch(const Clock& clock = Clock::system()) : clock_(&clock) {}
    void start() { at_ = clock_->steady(); }
    void invalidate() { at_.reset(); }
    bool isValid() const { return at_.has_value(); }
    // Milliseconds since the start; 0 when not started.
    int64_t elapsed() const {
        return at_ ? std::chrono::duration_cast<std::chrono::milliseconds>(clock_->steady() - *at_)
                         .count()
                   : 0;
    }

private:
    const Clock* clock_;
    std::optional<SteadyPoint> at_;
};
