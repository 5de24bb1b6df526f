#pragma once

#include "core/Time.hpp"
#include "core/UsageReader.hpp"

#include <string>
#include <vector>

// The "--dump" report over entries sorted by date, as lines without terminators.
std::vector<std::string> dumpReport(const std::vector<UsageEntry>& entries, TimePoint now);
