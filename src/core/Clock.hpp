#pragma once

#include "core/Time.hpp"

// Where "now" comes from. The program reads the system clock; tests hand in a clock of their
// own and move it by hand. Implementations must be safe to read from any thread.
class Clock {
public:
    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;

    // The wall clock of the machine.
    static const Clock& system();
};
