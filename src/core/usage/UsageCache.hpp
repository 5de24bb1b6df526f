#pragma once

#include "core/system/Clock.hpp"
#include "core/usage/EntryWalk.hpp"
#include "core/usage/LinesSetAside.hpp"
#include "core/usage/LogFiles.hpp"
#include "core/usage/LogSummary.hpp"
#include "core/usage/UsageReader.hpp"

#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class LogScanner;

// Keeps what each log file gave between reloads and reads only what changed: bytes appended
// to a file are read from where its complete lines ended; a file replaced, rewritten or cut
// short is read again whole. The answer is always that of reading everything afresh.
//
// Memory is what the entries need and no more: each file holds its entries in 12 bytes each
// (HeldEntries), sorted by date, and the figures are worked out by walking all files' entries
// in date order (EntryWalk).
// Safe to call from several threads; calls take turns.
class UsageCache {
public:
    struct Snapshot {
        std::optional<UsageBlock> block;
        UsageReader::Totals totals;
        size_t entries = 0;
        std::optional<TimePoint> first, last; // the span of the entries' dates
        LogFiles::Unreadable unreadable;      // logs and folders that are there but give nothing
        size_t ahead = 0; // entries dated too far ahead of now to count in the block
        LinesSetAside setAside;
    };

    // How the last reload went, for tests and benchmarks.
    struct Stats {
        size_t reused = 0, appended = 0, rescanned = 0;
        bool rebuilt = false;   // the figures were walked from the start rather than resumed
        bool listed = false;    // the folder was listed rather than only the named files looked at
        size_t fromSummary = 0; // files the summary gave before the listing
        bool savedSummary = false;
    };

    // When the summary is written again: once what was read since it was written reaches
    // either figure, or when it is older than kSaveAfter and anything changed.
    static constexpr uint64_t kSaveAfterBytes = uint64_t(8) << 20;
    static constexpr size_t kSaveAfterFiles = 64;
    static constexpr std::chrono::minutes kSaveAfter{30};

    // A file whose stamp is younger than `racy` by `clock` when read is read again next time
    // even if its stamp has not moved: file times tick coarsely, so a quick rewrite may not
    // move them.
    explicit UsageCache(const Clock& clock = Clock::system(),
                        std::chrono::milliseconds racy = PosixFile::FileStamp::kTooRecent);
    ~UsageCache();

    // With `onlyThese`, the files known from the last reload are taken as they were except
    // those named, which are looked at again; a name it does not know, or one that cannot be
    // looked at, makes it list the folder as without.
    // The logs below every folder of `projectsFolders` that exists, added together; a folder
    // reached under two names is read once.
    Snapshot reload(const std::vector<std::string>& projectsFolders, bool includeCacheReads,
                    double windowHours, TimePoint now, TimePoint dayStart, TimePoint dayEnd,
                    const std::vector<std::string>* onlyThese = nullptr);
    Snapshot reload(const std::string& projectsPath, bool includeCacheReads, double windowHours,
                    TimePoint now, TimePoint dayStart, TimePoint dayEnd,
                    const std::vector<std::string>* onlyThese = nullptr);

    // After a reload that read many entries, the memory the read freed is handed back to the
    // system, as a program that runs all day should; a program about to end need not wait for it.
    void setHandsBackMemory(bool on) { handsBack_ = on; }

    // Keeps what the reloads learn in the summary file at `path` (LogSummary), so that the
    // next process, at its first reload, reads only what changed since; `note` hears, once
    // each, why a summary was not used or cannot be written. Before the first reload.
    void keepSummary(std::string path, std::function<void(const std::string&)> note = {});
    // Writes the summary now when it lags behind what is known (a program about to end).
    void saveSummary();

    std::vector<UsageEntry> entries() const; // all entries in date order, as a fresh read
    Stats lastStats() const;

private:
    struct FileState {
        PosixFile::FileStamp info;
        bool valid = false;
        bool racy = false; // changed so recently that its stamp cannot be trusted
        uint64_t completeEnd = 0;
        uint64_t print = 0;                // of the bytes before completeEnd
        uint32_t index = 0;                // position in listing order
        const std::string* path = nullptr; // its key in files_ (see keyOf)
        int openError = 0;                 // errno when it could not be opened
        LinesSetAside setAside;            // of its complete lines
        HeldEntries held;

        // Forgets what the last scan found, keeping what is held until the merge.
        void resetScan(const PosixFile::FileStamp& listed) {
            HeldEntries keep = std::move(held);
            const uint32_t i = index;
            const std::string* p = path;
            *this = FileState{};
            info = listed;
            index = i;
            path = p;
            held = std::move(keep);
        }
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
        const LogFile* file = nullptr; // as listed or looked at now, held by the reload
        Appended outcome = Appended::ReadWhole;
        // What changes in the file's held entries: all go, or only the old tail; then these
        // come (their wide counts numbered from 0 in `addedWide`).
        bool dropAll = false;
        bool dropTail = false;
        std::vector<CompactEntry> added;
        std::vector<WideEntry> addedWide;
        std::optional<UsageEntry> tail;
    };
    void clearLocked();
    void planFile(const LogFile& f, FileState& st, bool fresh, std::vector<Job>& jobs,
                  uint64_t& bytes);
    // `looked` holds what the told files were found to be, for the jobs to point at.
    std::optional<std::vector<Job>> planToldLocked(const std::vector<std::string>& told,
                                                   std::vector<LogFile>& looked, uint64_t& bytes);
    void scanWhole(const LogFile& listed, Job& job, LogScanner& scanner) const;
    Appended appendTo(const LogFile& listed, Job& job, LogScanner& scanner) const;
    // The steps of a reload.
    std::vector<Job> planLocked(const std::vector<LogFile>& listed, bool& structural,
                                uint64_t& bytes, bool& reordered);
    void scanLocked(std::vector<Job>& jobs, uint64_t bytes);
    void mergeLocked(std::vector<Job>& jobs);
    Snapshot snapshotLocked(double windowHours, TimePoint now, TimePoint dayStart,
                            TimePoint dayEnd);
    void finishScan(int fd, FileState& st, TimePoint started,
                    std::optional<uint64_t> print = std::nullopt) const;
    void dropHeld(HeldEntries& h);
    // The summary: taken in before the first listing, written when due after a reload.
    LogSummary::For summaryForLocked() const;
    struct SummaryRead {
        std::optional<LogSummary::Read> read;
        std::string note; // why it was not used
    };
    static SummaryRead readSummary(const std::string& path, const LogSummary::For& who);
    void adoptSummaryLocked(SummaryRead&& summary);
    bool summaryDueLocked() const;
    void saveSummaryLocked();
    void tellLocked(const std::string& message);
    // A file's key in files_: its path below the projects folder, held once and short.
    std::string_view keyOf(const std::string& path) const;
    std::string pathOf(const std::string& key) const;

    const Clock& clock_;
    const std::chrono::milliseconds racy_;
    std::unique_ptr<LogScanner> inlineScanner_; // kept warm for the small reads of most reloads
    mutable std::mutex mu_;
    std::vector<std::string> folders_;
    std::string root_; // the first of them
    bool cacheReads_ = false;
    LogFiles::Unreadable unreadableFolders_; // as of the last listing
    std::unordered_map<std::string, FileState> files_;
    std::vector<FileState*> byIndex_;             // the files in listing order
    std::vector<const HeldEntries*> heldByIndex_; // and what each holds
    size_t count_ = 0;                            // entries held, tails included
    int64_t lifetime_ = 0;
    EntryWalk walk_;
    size_t addedLast_ = 0; // entries the last merge brought in
    bool handsBack_ = true;
    Stats stats_;
    std::string summaryPath_; // none: nothing kept
    std::function<void(const std::string&)> note_;
    std::unordered_set<std::string> told_;
    bool summaryLooked_ = false;
    bool summaryThere_ = false;          // a usable summary is on disk, read or written
    std::optional<int64_t> summaryAtMs_; // when it was written
    uint64_t unsavedBytes_ = 0;          // read since, and files read or dropped since
    size_t unsavedFiles_ = 0;
    std::optional<SteadyPoint> saveFailedAt_;
};
