#pragma once

#include "core/usage/BlockWalk.hpp"
#include "core/usage/HeldEntries.hpp"

#include <climits>
#include <cstdint>
#include <optional>
#include <vector>

// The walk over all files' held entries in date order (then file in listing order, then line:
// the order of a fresh read), which gives the span, today's tokens and the latest block. It
// keeps where it stood a little before the latest block, so a reload that only added recent
// entries walks on from there instead of from the start.
class EntryWalk {
public:
    struct Figures {
        std::optional<UsageBlock> block;
        int64_t today = 0;
        std::optional<TimePoint> first, last; // the span of the entries' dates
        bool rebuilt = false;                 // walked from the start rather than resumed
        size_t ahead = 0; // entries dated too far ahead of now to take part in the block
    };

    // `files` in listing order.
    Figures figures(const std::vector<const HeldEntries*>& files, double windowHours, TimePoint now,
                    TimePoint dayStart, TimePoint dayEnd);
    // All entries in date order, as a fresh read; `count` of them.
    static std::vector<UsageEntry> entries(const std::vector<const HeldEntries*>& files,
                                           size_t count);

    // Something dated `ms` came or went: a walk resumed from after it would be wrong.
    void changedAt(int64_t ms) { changedFrom_ = std::min(changedFrom_, ms); }
    // Nothing walked yet: the next walk starts from the beginning.
    void reset() {
        checkpoint_.reset();
        changedFrom_ = INT64_MIN;
    }

private:
    // Where a walk stood before the first entry dated `ms` or later.
    struct Checkpoint {
        int64_t ms = 0;
        double w = 0;
        BlockWalk::State state;
        std::vector<int64_t> perModel; // the block's tokens by model number so far
        uint32_t lastModel = 0;        // of the last entry walked before it
    };
    std::optional<Checkpoint> checkpoint_;
    int64_t changedFrom_ = INT64_MIN; // nothing held yet: walk from the start
};
