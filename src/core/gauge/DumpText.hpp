#pragma once

#include "core/usage/LinesSetAside.hpp"

#include "core/service/LiveUsage.hpp"
#include "core/system/Time.hpp"
#include "core/usage/UsageReader.hpp"

#include <string>
#include <vector>

// What the "--dump" report tells: how many entries, their span, the lifetime total and the
// current block of five hours.
struct DumpFigures {
    size_t entries = 0;
    std::optional<TimePoint> first, last;
    int64_t lifetime = 0;
    std::optional<UsageBlock> block;
    size_t ahead = 0; // entries dated too far ahead of now, left out of the block
    LinesSetAside setAside;
};

// The "--dump" report, as lines without terminators.
std::vector<std::string> dumpText(const DumpFigures& f, TimePoint now);
// The same over entries sorted by date.
std::vector<std::string> dumpText(const std::vector<UsageEntry>& entries, TimePoint now);
