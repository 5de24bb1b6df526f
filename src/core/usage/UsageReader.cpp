/*
 * Loads the logs into one list sorted by date and answers questions about it. load() scans the
 * files in parallel, each into its own slot, then joins the slots and sorts once. currentBlock()
 * relies on that date order, while totals() takes entries in any order.
 */
#include "core/usage/UsageReader.hpp"

#include "core/usage/BlockWalk.hpp"
#include "core/usage/LogFiles.hpp"
#include "core/usage/LogScanner.hpp"
#include "core/usage/Parallel.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <unistd.h>

namespace UsageReader {

std::vector<UsageEntry> load(const std::string& projectsPath, bool includeCacheReads) {
    std::vector<LogFile> files;
    if (!LogFiles::list(projectsPath, files) || files.empty()) return {};

    // Largest first, so one huge file does not finish last on its own.
    std::vector<size_t> order(files.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return files[a].size > files[b].size; });

    // Slots follow the listing, not the scan order, so tasks never write to the same element and
    // the joined list does not depend on which thread finishes first.
    std::vector<std::vector<UsageEntry>> perFile(files.size());
    scanInParallel(order.size(), Parallel::workers(files.size()), includeCacheReads, nullptr,
                   [&](LogScanner& scanner, size_t i) {
                       const size_t f = order[i];
                       LogFile info;
                       const int fd = LogFiles::open(files[f].path, info);
                       // A file that cannot be opened leaves its slot empty and the others go on.
                       if (fd < 0) return;
                       LogScanner::Result r = scanner.scan(fd, 0, {}, info.size);
                       ::close(fd);
                       if (r.valid) {
                           r.entries.shrink_to_fit(); // held until all are read
                           perFile[f] = std::move(r.entries);
                       }
                   });

    size_t total = 0;
    for (const auto& v : perFile) total += v.size();
    std::vector<UsageEntry> entries;
    entries.reserve(total);
    for (auto& v : perFile) {
        std::move(v.begin(), v.end(), std::back_inserter(entries));
        // Swapping with an empty vector gives the memory back at once, where clear() would keep
        // the capacity until the end.
        std::vector<UsageEntry>().swap(v);
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const UsageEntry& a, const UsageEntry& b) { return a.date < b.date; });
    return entries;
}

std::optional<UsageBlock> currentBlock(const std::vector<UsageEntry>& entries, double windowHours,
                                       TimePoint now) {
    return BlockWalk::latest(entries.begin(), entries.end(), windowHours, now,
                             [](const UsageEntry& e) -> const UsageEntry& { return e; });
}

std::vector<std::pair<std::string, int64_t>>
sortedByTokens(const std::map<std::string, int64_t>& perModel) {
    // The map hands out its pairs by name, and the stable sort keeps that order among equals: a=5,
    // b=9, c=5 becomes b, a, c.
    std::vector<std::pair<std::string, int64_t>> out(perModel.begin(), perModel.end());
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    return out;
}

Totals totals(const std::vector<UsageEntry>& entries, TimePoint dayStart, TimePoint dayEnd) {
    uint64_t today = 0, all = 0; // wrap rather than overflow
    for (const auto& e : entries) {
        all += static_cast<uint64_t>(e.tokens);
        // The end is exclusive, so an entry dated exactly dayEnd is left to the next day.
        if (e.date >= dayStart && e.date < dayEnd) today += static_cast<uint64_t>(e.tokens);
    }
    return {static_cast<int64_t>(today), static_cast<int64_t>(all)};
}

} // namespace UsageReader
