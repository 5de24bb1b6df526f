#pragma once

#include "core/service/LiveUsage.hpp"
#include "core/system/Time.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One limit of the plan as the gauge shows it.
struct GaugeLimit {
    LimitKind kind = LimitKind::session;
    std::string
        name; // "Session", "Weekly", "Fable weekly", an unknown kind as the service names it
    std::string shortName;             // beside the icon: "", "W", "Fable"
    double fraction = 1;               // left, within 0 and 1
    std::optional<TimePoint> resetsAt; // none when it is no reset time the gauge can believe
    std::optional<int64_t> resetSeconds;
    bool active = false;  // marked by the service as the one holding the user back
    std::string severity; // as the service sent it
    bool operator==(const GaugeLimit&) const = default;
};

namespace Limits {

// The reading's limits at `now`, in its order.
std::vector<GaugeLimit> of(const LiveUsage& live, TimePoint now);

// The limit that binds: the one the service marks active; else the one with the least left of
// the session, the week and the week of the model in use (`modelInUse`, the latest log entry's
// model, matched to the limit's model by family, case-insensitive). On a tie the session, then
// the week; among spent limits the one that refills last. None without limits.
std::optional<size_t> binding(const std::vector<GaugeLimit>& limits, const std::string& modelInUse);

// Nothing left, as shown: rounds to 0 %.
bool spent(const GaugeLimit& l);

// "session", "week", "model_week" or "other", as status-bar JSON names them.
const char* kindName(LimitKind kind);

} // namespace Limits
