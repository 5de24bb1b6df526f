#pragma once

#include "core/system/Time.hpp"

#include <chrono>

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
};
