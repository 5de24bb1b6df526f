#pragma once

// core/report: the usage reports people run on their logs (by day, week, month, session and
// block, with costs), read with the log reader's engine and counted as the service bills.

#include "core/report/ChunkedStore.hpp"
#include "core/usage/LinesSetAside.hpp"
#include "core/usage/LogFiles.hpp"
#include "core/usage/ModelName.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

// One API response as the logs tell it, counted once: Claude Code writes a streamed response
// on several lines with the same message id and request id, the later copies with the output
// that followed, and a resumed session copies earlier responses into its new file.
// Millions may be held at once: 48 bytes each. A count is at most LinesSetAside::kMaxCount.
struct Response {
    uint64_t key = 0; // of the message and request ids; 0 when a line lacks either
    int64_t ms = 0;   // its date
    uint32_t input = 0, output = 0, creation = 0, cacheRead = 0;
    uint32_t creation1h = 0; // of `creation`, the cache writes kept for an hour
    float cost = std::numeric_limits<float>::quiet_NaN(); // the line's own, in US dollars
    uint32_t origin = 0;                                  // in ReportLogs::origins
    uint16_t webSearches : 15 = 0;                        // at most 32,767
    uint16_t fast : 1 = 0;
    bool ownCost() const { return !std::isnan(cost); }
    int64_t tokens() const;
};
static_assert(sizeof(Response) == 48);

// Where a response comes from and what gave it: a file gives a few of these, so responses
// share them.
struct ResponseOrigin {
    uint32_t file = 0;    // in the order read: by path within each projects folder
    uint32_t session = 0; // in ReportLogs::sessions
    uint32_t model = 0;   // its name's number in ModelTable::shared()
};

struct ReportLogs {
    ChunkedStore<Response> responses;
    std::vector<ResponseOrigin> origins;
    std::vector<std::string> sessions; // the session ids by number ("" for lines without one)
    // Each file's project, by file; the projects by number: their folder's name below a
    // projects folder ("" for files directly in one).
    std::vector<uint32_t> projectOfFile;
    std::vector<std::string> projects;
    std::vector<std::string> projectRoots; // the projects folder each project lies in
    // Each project's working folder, where read() was asked for them: a log line's own "cwd"
    // that the folder is named after, else the folder's name read back, else the name.
    std::vector<std::string> projectPaths;
    std::vector<std::string> foldersRead; // the projects folders that were there
    LogFiles::Unreadable unreadable;
    size_t linesCounted = 0; // usage lines read, copies included
    size_t costsRefused = 0; // lines whose own cost no real bill reaches, priced as without one
    LinesSetAside setAside;  // usage lines that count as nothing
    size_t linesNotUtf8 = 0, filesNotUtf8 = 0; // lines skipped, and the files they were in

    const ResponseOrigin& of(const Response& r) const { return origins[r.origin]; }
};

namespace ReportLogsRead {

// A line's own cost above this, in US dollars, is no real response's (the dearest cost dollars).
constexpr double kMaxResponseCost = 10000;

// Every usage line below the projects folders (each folder once), read in parallel with the
// scanner the gauge uses; every response once. Of a response's copies the one with the most
// output counts (the last of a stream; equal ones: the first file by path, the folders in
// their order, then the first line); lines without both ids count as they are.
// With `projectPaths`, each project's working folder too (which costs listing folders).
ReportLogs read(const std::vector<std::string>& projectsFolders, bool projectPaths = false);

// The response key of a message id and a request id: 0 unless both are there.
uint64_t keyOf(std::string_view messageId, std::string_view requestId);

// Keeps one of each key's copies, as read() does; the others go, the rest keep their order.
// Told of each response as it is read: a bit for each key's hash finds the keys met before (and
// some that only share a bit), and only their responses are looked at again.
class CopyFinder {
public:
    void add(const Response& r);
    void dropCopies(ChunkedStore<Response>& responses, const std::vector<ResponseOrigin>& origins);

private:
    static constexpr size_t kWords = size_t(1) << 18;    // 2 MiB of bits
    static constexpr size_t kSuspectWords = kWords / 16; // fewer are met again
    static size_t word(uint64_t key) { return (key * 0x9E3779B97F4A7C15ull) >> 46; }
    static uint64_t bit(uint64_t key) { return uint64_t(1) << (key & 63); }
    std::vector<uint64_t> seen_ = std::vector<uint64_t>(kWords);
    std::vector<uint64_t> suspect_ = std::vector<uint64_t>(kSuspectWords);
    std::vector<uint64_t> again_;
};

} // namespace ReportLogsRead
