#pragma once

#include "core/service/LiveUsage.hpp"
#include "core/system/Time.hpp"

#include <optional>
#include <string>
#include <vector>

// The "--live-test" report for a live answer, or for none with the cause on a line of its own:
// the session and the week, every other limit, the one that binds (judged with the model in
// use, when known) and extra usage.
std::vector<std::string> liveTestText(const std::optional<LiveUsage>& live, TimePoint now,
                                      const std::string& cause = {},
                                      const std::string& modelInUse = {});
