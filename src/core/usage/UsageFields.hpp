#pragma once

#include "core/usage/UsageReader.hpp"

#include <cstdint>
#include <string_view>

// What a log line says about usage, as its members are read in order: a repeated key counts
// as its last occurrence, and a new "message" or "usage" starts its part over.
struct UsageFields {
    bool tsString = false;
    std::optional<TimePoint> ts;
    bool messageObject = false;
    bool usageObject = false;
    bool modelString = false;
    std::string_view model; // points into the line
    int64_t input = 0, output = 0, creation = 0, cacheRead = 0;

    // Read only when asked (a report needs them, the gauge does not): the response's ids, the
    // session, the working folder, a cost the line states itself, and what is priced apart:
    // the cache writes kept for an hour, web searches, a fast response. Views point into the
    // line.
    bool wantDetail = false;
    std::string_view messageId, requestId, sessionId, cwd;
    bool costNumber = false;
    double cost = 0;
    int64_t creation1h = 0, webSearches = 0;
    bool fast = false;

    void newMessage(bool isObject) {
        messageObject = isObject;
        usageObject = modelString = false;
        messageId = {};
        clearCounts();
    }
    void newUsage(bool isObject) {
        usageObject = isObject;
        clearCounts();
    }
    void clearCounts() {
        input = output = creation = cacheRead = creation1h = webSearches = 0;
        fast = false;
    }
    // What a report reads inside "usage" beyond the counts: the member of `object` (one of its
    // objects, "" for usage itself) named `key`, or null.
    int64_t* detailCount(std::string_view object, std::string_view key);
    // A report counts a count below zero as none (the gauge sets the line aside).
    void negativesAsZero();

    // The counts' member, or null for another key.
    int64_t* count(std::string_view key);

    // The entry the line counts as, if it counts: a timestamp, a usage object, a sum that is
    // neither 0 nor past 64 bits, and a model other than "<synthetic>". A line with an absurd
    // figure counts as nothing.
    bool toEntry(bool includeCacheReads, UsageEntry& out) const;
    // A count below zero or above what one response can hold (LinesSetAside::kMaxCount).
    bool absurd() const;
};
