#pragma once

#include "core/usage/LinesSetAside.hpp"

#include "core/usage/UsageFields.hpp"
#include "core/usage/UsageReader.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

// Reads one Claude Code log file into usage entries without holding the file in memory.
//
// Lines end at LF, CR or CR LF only: Claude Code writes U+0085, U+2028 and U+2029 raw inside
// JSON strings, so splitting there would cut a message in two. The file must be valid UTF-8
// as a whole, with one allowance: a file being appended to can end inside a character, and
// then only its unfinished last line is dropped.
//
// One scanner per thread; it keeps its buffers between files.
class LogScanner {
public:
    explicit LogScanner(bool includeCacheReads);
    ~LogScanner();
    LogScanner(const LogScanner&) = delete;
    LogScanner& operator=(const LogScanner&) = delete;

    struct Result {
        bool valid = false; // readable and valid UTF-8 (the cut last character aside)
        // Offset just past the last line terminator read: everything before it is complete
        // lines, whose entries come first in `entries`.
        uint64_t completeEnd = 0;
        // Entries of complete lines, then the unterminated last line's entry if it parsed.
        std::vector<UsageEntry> entries;
        bool tailEntry = false;  // the last element of `entries` came from the unterminated tail
        LinesSetAside setAside;  // of the complete lines
        size_t linesNotUtf8 = 0; // scanLines() only: the lines skipped
    };

    // Given each run of bytes as it is read, at its offset in the file; every byte from
    // `offset` to where the scan ends is given once, in order.
    using Seen = std::function<void(uint64_t at, const char* bytes, size_t n)>;

    // Reads fd from `offset` (the start of a line) to its end. `size`, the file's size when it
    // was opened, lets a read that falls short at or past it end the scan without one more
    // read to hear the end; bytes appended since are left to the next scan.
    Result scan(int fd, uint64_t offset = 0, const Seen& seen = {}, uint64_t size = UINT64_MAX);

    // Reads all of fd a line at a time, as a report reads a file that scan() found not to be
    // UTF-8: a line that is not is skipped and counted, the others count as they are. Slower;
    // invalid only when the file cannot be read.
    Result scanLines(int fd);

    // Parses one line (no terminator) into an entry; `capacity` bytes from `line` are
    // readable, at least len + 64. For tests and benchmarks.
    bool parseLine(const char* line, size_t len, size_t capacity, UsageEntry& out);
    // The same with the full parser alone, which parseLine must always agree with.
    bool parseLineStrict(const char* line, size_t len, size_t capacity, UsageEntry& out);

    // Given every counted line's fields besides its entry, as it is read (the views hold only
    // during the call); with a sink, the ids, session and cost a report needs are read too.
    // A scan that turns out invalid has given its lines all the same: keep what was given
    // until the scan's result says it holds.
    using LineSink = std::function<void(const UsageFields&, const UsageEntry&)>;
    void setLineSink(LineSink sink);

    // Which search for the "usage" marker is in force: "avx2" or "portable".
    static const char* markerSearch();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Runs job(scanner, i) for every i below n on `workers` threads, each with a scanner of its
// own; the calling thread takes part, with `own` when given.
void scanInParallel(size_t n, unsigned workers, bool includeCacheReads, LogScanner* own,
                    const std::function<void(LogScanner&, size_t)>& job);
