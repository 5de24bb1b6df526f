#pragma once

// core/usage: Claude Code's logs read into usage entries and blocks: the listing, the scanning
// kernels, the reader, the per-file cache and the walk in date order, the folder watch, threads.

#include "core/system/Time.hpp"
#include "core/usage/ModelName.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// One counted log line.
struct UsageEntry {
    TimePoint date;
    int64_t tokens = 0; // never 0
    ModelName model;    // "unknown" when the log names none

    bool operator==(const UsageEntry&) const = default;
};
// Millions of these are held at once.
static_assert(sizeof(UsageEntry) <= 32);

// The latest usage window.
struct UsageBlock {
    TimePoint start;
    TimePoint end;
    int64_t used = 0;
    TimePoint lastActivity;
    std::map<std::string, int64_t> perModel;
    bool isActive = false;
    std::string lastModel; // the model of the latest entry: the one in use now

    bool operator==(const UsageBlock&) const = default;
};

namespace UsageReader {

// Every ".jsonl" file below projectsPath, read into entries sorted by date (stable: equal
// dates keep file order, then line order). Never fails: what cannot be read is left out.
std::vector<UsageEntry> load(const std::string& projectsPath, bool includeCacheReads);

// The latest block of `windowHours` hours over entries sorted by date; none for no entries.
std::optional<UsageBlock> currentBlock(const std::vector<UsageEntry>& entries, double windowHours,
                                       TimePoint now);

// Per-model tokens, largest first; equal counts by name.
std::vector<std::pair<std::string, int64_t>>
sortedByTokens(const std::map<std::string, int64_t>& perModel);

// Sums of tokens: those dated within [dayStart, dayEnd), and all.
struct Totals {
    int64_t today = 0;
    int64_t lifetime = 0;
    bool operator==(const Totals&) const = default;
};
Totals totals(const std::vector<UsageEntry>& entries, TimePoint dayStart, TimePoint dayEnd);

} // namespace UsageReader
