#pragma once

#include "core/Clock.hpp"
#include "core/Gauge.hpp"
#include "core/LogFiles.hpp"
#include "core/UsageReader.hpp"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class LogScanner;

// Keeps what each log file gave between reloads and reads only what changed: bytes appended
// to a file are read from where its complete lines ended; a file replaced, rewritten or cut
// short is read again whole. The answer is always that of reading everything afresh.
// Safe to call from several threads; calls take turns.
class UsageCache {
public:
    struct Snapshot {
        std::optional<UsageBlock> block;
        Gauge::Totals totals;
        size_t entries = 0;
        LogFiles::Unreadable unreadable; // logs and folders that are there but give nothing
    };

    // How the last reload went, for tests and benchmarks.
    struct Stats {
        size_t reused = 0, appended = 0, rescanned = 0;
        bool rebuilt = false; // the merged list was rebuilt rather than extended
        bool listed = false;  // the folder was listed rather than only the named files looked at
    };

    // A file whose stamp is younger than `racy` by `clock` when read is read again next time
    // even if its stamp has not moved: file times tick coarsely, so a quick rewrite may not
    // move them.
    explicit UsageCache(const Clock& clock = Clock::system(),
                        std::chrono::milliseconds racy = PosixFile::FileStamp::kTooRecent);
    ~UsageCache();

    // With `onlyThese`, the files known from the last reload are taken as they were except
    // those named, which are looked at again; a name it does not know, or one that cannot be
    // looked at, makes it list the folder as without.
    Snapshot reload(const std::string& projectsPath, bool includeCacheReads, double windowHours,
                    TimePoint now, TimePoint dayStart, TimePoint dayEnd,
                    const std::vector<std::string>* onlyThese = nullptr);

    std::vector<UsageEntry> entries() const; // the merged list as of the last reload
    Stats lastStats() const;

private:
    // Each entry is held here once, with what orders it as a fresh read would.
    struct Keyed {
        UsageEntry e;
        uint32_t file; // position of the file in listing order
        uint32_t seq;  // position of the entry within its file
    };
    static_assert(sizeof(Keyed) <= 32);
    struct FileState {
        LogFile info;
        bool valid = false;
        bool racy = false; // changed so recently that its stamp cannot be trusted
        uint64_t completeEnd = 0;
        uint32_t count = 0;   // its complete lines' entries in merged_, seq 0 to count - 1
        bool hasTail = false; // and one for its unterminated last line, seq count
        uint64_t print = 0;   // of the bytes before completeEnd
        uint32_t index = 0;   // position in listing order
        int openError = 0;    // errno when it could not be opened
    };

    // What reading the new end of a file came to.
    enum class Appended {
        LinesOnly,  // complete lines added, and no unterminated last line before or now
        ReadWhole,  // the file changed otherwise and was read again whole
        Unreadable, // it could not be opened
    };
    enum class Kind { Append, Rescan };
    struct Job {
        Kind kind;
        uint32_t index; // in the listing
        FileState* st;
        LogFile file; // as listed or looked at now
        Appended outcome = Appended::ReadWhole;
        // What changes in merged_: the file's entries from seq `from` on go (none: all stay),
        // and these come in their place, numbered from `from`.
        std::optional<uint32_t> dropFrom;
        uint32_t from = 0;
        std::vector<UsageEntry> added;
        std::optional<UsageEntry> tail;
    };

    void clearLocked();
    void planFile(const LogFile& f, FileState& st, bool fresh, std::vector<Job>& jobs,
                  uint64_t& bytes);
    std::optional<std::vector<Job>> planToldLocked(const std::vector<std::string>& told,
                                                   uint64_t& bytes);
    void scanWhole(const LogFile& listed, Job& job, LogScanner& scanner) const;
    Appended appendTo(const LogFile& listed, Job& job, LogScanner& scanner) const;
    // The steps of a reload.
    std::vector<Job> planLocked(const std::vector<LogFile>& listed, bool& structural,
                                uint64_t& bytes, std::vector<uint32_t>& renumber);
    void scanLocked(std::vector<Job>& jobs, uint64_t bytes);
    void mergeLocked(std::vector<Job>& jobs, bool structural,
                     const std::vector<uint32_t>& renumber);
    void appendLinesLocked(std::vector<Job>& jobs);
    Snapshot snapshotLocked(double windowHours, TimePoint now, TimePoint dayStart,
                            TimePoint dayEnd) const;
    void finishScan(int fd, FileState& st, TimePoint started) const;

    const Clock& clock_;
    const std::chrono::milliseconds racy_;
    std::unique_ptr<LogScanner> inlineScanner_; // kept warm for the small reads of most reloads
    mutable std::mutex mu_;
    std::string root_;
    bool cacheReads_ = false;
    std::vector<std::string> order_;
    LogFiles::Unreadable unreadableFolders_; // as of the last listing
    std::unordered_map<std::string, FileState> files_;
    std::vector<Keyed> merged_;
    int64_t lifetime_ = 0;
    Stats stats_;
};
