#pragma once

#include "core/gauge/Gauge.hpp"

#include <chrono>
#include <string>

// The notices of a limit other than the session: one when it is spent ("Fable weekly limit
// reached — refills Thu 14:00"), and one at its reset, by the session's refill rules: one at a
// time, a new one replaces the last, the marker kept across restarts, none with notifications
// off.
namespace LimitNotice {

enum class Action {
    None,           // leave everything as it is
    Announce,       // say it is spent now, and schedule its refill `after` from now
    RemoveAndClear, // notifications are off: remove a pending one, marker = none
    Clear,          // every such limit has refilled: marker = none
};

struct Decision {
    Action action = Action::None;
    std::string name; // the limit's name, "Fable weekly"
    std::chrono::seconds after{0};
    TimePoint marker{}; // when it refills
    bool operator==(const Decision&) const = default;
};

constexpr const char* kIdentifier = "limit-refill";

// `marker`: the refill time of the limit announced last, the epoch for none.
Decision check(const GaugeState& s, bool notifyOnReset, TimePoint marker, TimePoint now);

// "Fable weekly limit reached — refills Thu 14:00", in local time.
std::string reachedText(const std::string& name, TimePoint refillAt);
// "The Fable weekly limit just reset — you're topped up again."
std::string refilledBody(const std::string& name);

} // namespace LimitNotice
