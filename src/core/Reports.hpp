#pragma once

#include "core/LiveUsage.hpp"
#include "core/Time.hpp"
#include "core/UsageReader.hpp"

#include <string>
#include <vector>

// The "--dump" report over entries sorted by date, as lines without terminators.
std::vector<std::string> dumpReport(const std::vector<UsageEntry>& entries, TimePoint now);

// The "--live-test" report for a live answer (or none).
std::vector<std::string> liveTestReport(const std::optional<LiveUsage>& live, TimePoint now);
