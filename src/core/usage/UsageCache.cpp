#include "core/usage/UsageCache.hpp"

#include "core/system/ClaudeDirs.hpp"

#include "core/system/Fnv.hpp"
#include "core/system/MachineId.hpp"
#include "core/system/PosixFile.hpp"
#include "core/usage/LogScanner.hpp"
#include "core/usage/Parallel.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <malloc.h>
#include <string_view>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace {

// What is compared to tell an append from a rewrite: all of a small file's old content, else
// evenly spread samples of it from its first bytes to the last ones before the old end.
constexpr uint64_t kWholePrint = 4096;
constexpr uint64_t kSamples = 16;
constexpr size_t kSample = 64;
constexpr uint64_t kInlineBytes = 4u << 20; // less than this is read on the calling thread
constexpr size_t kTrimAfter = 100000;       // entries read at once that leave memory to return

// The byte ranges whose content, with `end` itself, fingerprints the bytes before `end`.
std::vector<std::pair<uint64_t, size_t>> printRanges(uint64_t end) {
    if (end <= kWholePrint) return {{0, static_cast<size_t>(end)}};
    std::vector<std::pair<uint64_t, size_t>> r;
    for (uint64_t i = 0; i < kSamples; ++i)
        r.emplace_back((end - kSample) * i / (kSamples - 1), kSample);
    return r;
}

uint64_t printOf(uint64_t end, std::string_view bytes) {
    return Fnv::add(Fnv::add(Fnv::kBasis, std::to_string(end)), bytes);
}

// A fingerprint of the bytes before `end`, read from the file.
uint64_t fingerprint(int fd, uint64_t end) {
    std::string bytes;
    for (const auto& [at, n] : printRanges(end)) {
        const size_t had = bytes.size();
        bytes.resize(had + n);
        const ssize_t got = PosixFile::preadFull(fd, bytes.data() + had, n, at);
        bytes.resize(had + static_cast<size_t>(std::max<ssize_t>(0, got)));
    }
    return printOf(end, bytes);
}

// The same fingerprint taken from the bytes a scan reads anyway, for the end the file had
// when it was opened; it saves a dozen reads per file when most files are read whole.
class PrintTaker {
public:
    explicit PrintTaker(uint64_t end) : end_(end), ranges_(printRanges(end)) {
        size_t total = 0;
        for (const auto& r : ranges_) total += r.second;
        bytes_.resize(total);
    }
    void seen(uint64_t at, const char* p, size_t n) {
        size_t into = 0;
        for (const auto& [from, len] : ranges_) {
            const uint64_t lo = std::max(from, at), hi = std::min(from + len, at + n);
            if (lo < hi) {
                std::memcpy(bytes_.data() + into + (lo - from), p + (lo - at), hi - lo);
                filled_ += hi - lo;
            }
            into += len;
        }
    }
    // The print, if the scan ended where the file did and saw every sampled byte once.
    std::optional<uint64_t> print(uint64_t completeEnd) const {
        if (completeEnd != end_ || filled_ != bytes_.size()) return std::nullopt;
        return printOf(end_, bytes_);
    }

private:
    uint64_t end_;
    std::vector<std::pair<uint64_t, size_t>> ranges_;
    std::string bytes_;
    size_t filled_ = 0;
};

// Moves the unterminated last line's entry, if one counted, out of a scan's entries.
std::optional<UsageEntry> takeTail(LogScanner::Result& r) {
    if (!r.tailEntry) return std::nullopt;
    std::optional<UsageEntry> tail = std::move(r.entries.back());
    r.entries.pop_back();
    return tail;
}

} // namespace

UsageCache::UsageCache(const Clock& clock, std::chrono::milliseconds racy)
    : clock_(clock), racy_(racy) {}
UsageCache::~UsageCache() = default;

// Notes the bytes that tell an append from a rewrite next time, and whether the file's stamp
// is too young to trust.
void UsageCache::finishScan(int fd, FileState& st, TimePoint started,
                            std::optional<uint64_t> print) const {
    st.print = print ? *print : fingerprint(fd, st.completeEnd);
    st.racy = st.info.tooRecent(started, racy_);
}

void UsageCache::clearLocked() {
    unreadableFolders_ = {};
    files_.clear();
    byIndex_.clear();
    heldByIndex_.clear();
    count_ = 0;
    lifetime_ = 0;
    walk_.reset();
}

std::string_view UsageCache::keyOf(const std::string& path) const {
    if (path.size() > root_.size() + 1 && path[root_.size()] == '/' &&
        path.compare(0, root_.size(), root_) == 0)
        return std::string_view(path).substr(root_.size() + 1);
    return path; // not below the folder: known by its whole path, never mistaken for one below
}

std::string UsageCache::pathOf(const std::string& key) const {
    return key.front() == '/' ? key : root_ + "/" + key;
}

void UsageCache::dropHeld(HeldEntries& h) {
    lifetime_ = static_cast<int64_t>(static_cast<uint64_t>(lifetime_) - h.sum);
    count_ -= h.entries.size() + (h.tail ? 1 : 0);
    if (!h.entries.empty()) walk_.changedAt(h.ms(h.entries.front()));
    if (h.tail) walk_.changedAt(Time::toMillis(h.tail->date));
    h = HeldEntries{};
}

// Reads a file from its start: all it held goes.
void UsageCache::scanWhole(const LogFile& listed, Job& job, LogScanner& scanner) const {
    const TimePoint started = clock_.now();
    FileState& st = *job.st;
    st.resetScan(listed);
    job.dropAll = true;
    job.dropTail = false;
    job.added.clear();
    job.addedWide.clear();
    job.tail.reset();
    LogFile info;
    const int fd = LogFiles::open(listed.path, info);
    if (fd < 0) { // kept as a file that gives nothing until its stamp moves
        st.openError = errno == ENOENT ? 0 : errno;
        return;
    }
    st.info = info;
    PrintTaker taker(info.size);
    LogScanner::Result r = scanner.scan(
        fd, 0, [&](uint64_t at, const char* p, size_t n) { taker.seen(at, p, n); }, info.size);
    if (r.valid) {
        st.valid = true;
        st.completeEnd = r.completeEnd;
        st.setAside = r.setAside;
        job.tail = takeTail(r);
        job.added = HeldEntries::pack(std::move(r.entries), job.addedWide);
    }
    finishScan(fd, st, started, taker.print(st.completeEnd));
    ::close(fd);
}

// Reads what was appended to a file read before. Its old unterminated line, if it counted,
// is read again as part of the new bytes.
UsageCache::Appended UsageCache::appendTo(const LogFile& listed, Job& job,
                                          LogScanner& scanner) const {
    const TimePoint started = clock_.now();
    FileState& st = *job.st;
    LogFile info;
    const int fd = LogFiles::open(listed.path, info);
    if (fd < 0) {
        const int err = errno == ENOENT ? 0 : errno;
        st.resetScan(listed);
        st.openError = err;
        job.dropAll = true;
        return Appended::Unreadable;
    }
    const bool same = info.dev == st.info.dev && info.ino == st.info.ino &&
                      info.size >= st.completeEnd && fingerprint(fd, st.completeEnd) == st.print;
    if (!same) {
        ::close(fd);
        scanWhole(listed, job, scanner);
        return Appended::ReadWhole;
    }
    LogScanner::Result r = scanner.scan(fd, st.completeEnd, {}, info.size);
    const bool hadTail = st.held.tail != nullptr;
    if (!r.valid) {
        st.valid = false;
        st.setAside = {};
        job.dropAll = true;
    } else {
        job.dropTail = hadTail;
        job.tail = takeTail(r);
        job.added = HeldEntries::pack(std::move(r.entries), job.addedWide);
        st.completeEnd = r.completeEnd;
        st.setAside += r.setAside;
    }
    st.info = info;
    finishScan(fd, st, started);
    ::close(fd);
    return r.valid && !hadTail && !job.tail ? Appended::LinesOnly : Appended::ReadWhole;
}

UsageCache::Snapshot UsageCache::reload(const std::string& projectsPath, bool includeCacheReads,
                                        double windowHours, TimePoint now, TimePoint dayStart,
                                        TimePoint dayEnd,
                                        const std::vector<std::string>* onlyThese) {
    return reload(std::vector<std::string>{projectsPath}, includeCacheReads, windowHours, now,
                  dayStart, dayEnd, onlyThese);
}

UsageCache::Snapshot UsageCache::reload(const std::vector<std::string>& projectsFolders,
                                        bool includeCacheReads, double windowHours, TimePoint now,
                                        TimePoint dayStart, TimePoint dayEnd,
                                        const std::vector<std::string>* onlyThese) {
    std::lock_guard<std::mutex> lock(mu_);
    stats_ = {};
    if (projectsFolders != folders_ || includeCacheReads != cacheReads_) {
        clearLocked();
        folders_ = projectsFolders;
        // Files below the first folder are known by their path below it, the others' whole.
        root_ = folders_.empty() ? std::string() : folders_.front();
        cacheReads_ = includeCacheReads;
        inlineScanner_.reset();
        onlyThese = nullptr;
    }
    if (!summaryPath_.empty() && !summaryLooked_) {
        summaryLooked_ = true;
        if (files_.empty()) adoptSummaryLocked(readSummary(summaryPath_, summaryForLocked()));
    }
    uint64_t bytes = 0;
    if (onlyThese && !byIndex_.empty()) {
        std::vector<LogFile> looked;
        if (auto jobs = planToldLocked(*onlyThese, looked, bytes)) {
            scanLocked(*jobs, bytes);
            mergeLocked(*jobs);
            Snapshot snap = snapshotLocked(windowHours, now, dayStart, dayEnd);
            if (summaryDueLocked()) saveSummaryLocked();
            return snap;
        }
        stats_ = {}; // what the attempt counted does not stand
        bytes = 0;
    }
    stats_.listed = true;
    Snapshot snap;
    {
        std::vector<LogFile> listed;
        unreadableFolders_ = {};
        // A folder reached twice (one a link to another) is read once.
        for (const auto& folder : ClaudeDirs::distinctFolders(folders_))
            LogFiles::list(folder, listed, &unreadableFolders_, Parallel::workers(SIZE_MAX));
        bool structural = false, reordered = false;
        std::vector<Job> jobs = planLocked(listed, structural, bytes, reordered);
        if (reordered) walk_.changedAt(INT64_MIN); // equal dates now come in another order
        scanLocked(jobs, bytes);
        mergeLocked(jobs);
        snap = snapshotLocked(windowHours, now, dayStart, dayEnd);
    }
    if (summaryDueLocked()) saveSummaryLocked();
    // Many entries read at once left the scans' buffers and the listing as many small free
    // blocks on several threads' heaps: hand them back rather than keep them all day.
    // So did reading or writing the summary, megabytes at once.
    if (handsBack_ && (addedLast_ > kTrimAfter || stats_.fromSummary || stats_.savedSummary))
        ::malloc_trim(0);
    return snap;
}

// A job for a file whose stamp moved, or that was read too soon to trust it: reading what was
// appended where that is all that can have happened, else reading it whole.
void UsageCache::planFile(const LogFile& f, FileState& st, bool fresh, std::vector<Job>& jobs,
                          uint64_t& bytes) {
    if (!fresh && st.info == f && !st.racy) {
        ++stats_.reused;
        return;
    }
    const bool grew = !fresh && st.valid && st.info.dev == f.dev && st.info.ino == f.ino &&
                      f.size > st.info.size && st.completeEnd > 0;
    Job job;
    job.kind = grew ? Kind::Append : Kind::Rescan;
    job.index = st.index;
    job.st = &st;
    job.file = &f;
    jobs.push_back(std::move(job));
    bytes += grew ? f.size - st.completeEnd : f.size;
}

// The files the caller was told of, and any read too soon to trust, looked at again; none
// when one of them is new or gone (the folder must be listed).
std::optional<std::vector<UsageCache::Job>>
UsageCache::planToldLocked(const std::vector<std::string>& told, std::vector<LogFile>& looked,
                           uint64_t& bytes) {
    std::vector<std::string> paths = told;
    for (const auto& [key, st] : files_)
        if (st.racy) paths.push_back(pathOf(key));
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    std::vector<Job> jobs;
    looked.reserve(paths.size()); // the jobs point into it
    for (const auto& path : paths) {
        const auto it = files_.find(std::string(keyOf(path)));
        if (it == files_.end()) return std::nullopt;
        LogFile& f = looked.emplace_back();
        static_cast<PosixFile::FileStamp&>(f) = PosixFile::FileStamp::at(path);
        if (!f.exists) return std::nullopt;
        f.path = path;
        planFile(f, it->second, false, jobs, bytes);
    }
    return jobs;
}

// Which files changed and how: files gone are dropped, the others numbered in the new listing
// order (`reordered` when files kept changed places), and a job made for each file to read.
std::vector<UsageCache::Job> UsageCache::planLocked(const std::vector<LogFile>& listed,
                                                    bool& structural, uint64_t& bytes,
                                                    bool& reordered) {
    // Files known but not listed before (taken from the summary) may be gone too.
    structural = listed.size() != byIndex_.size() || files_.size() != byIndex_.size();
    for (size_t i = 0; !structural && i < listed.size(); ++i)
        structural = keyOf(listed[i].path) != *byIndex_[i]->path;
    if (structural) {
        std::unordered_set<std::string_view> keep;
        keep.reserve(listed.size());
        for (const auto& f : listed) keep.insert(keyOf(f.path));
        for (auto it = files_.begin(); it != files_.end();) {
            if (keep.count(it->first)) {
                ++it;
                continue;
            }
            dropHeld(it->second.held);
            it = files_.erase(it);
            ++unsavedFiles_;
        }
    }

    std::vector<Job> jobs;
    jobs.reserve(listed.size() - std::min(listed.size(), files_.size()));
    byIndex_.assign(listed.size(), nullptr);
    heldByIndex_.assign(listed.size(), nullptr);
    files_.reserve(listed.size()); // a first read of many files rehashes once, not a dozen times
    int64_t lastOld = -1;
    for (uint32_t i = 0; i < listed.size(); ++i) {
        auto [it, fresh] = files_.try_emplace(std::string(keyOf(listed[i].path)));
        if (!fresh) {
            reordered = reordered || int64_t(it->second.index) < lastOld;
            lastOld = it->second.index;
        }
        it->second.index = i;
        it->second.path = &it->first;
        byIndex_[i] = &it->second;
        heldByIndex_[i] = &it->second.held;
        planFile(listed[i], it->second, fresh, jobs, bytes);
    }
    return jobs;
}

void UsageCache::scanLocked(std::vector<Job>& jobs, uint64_t bytes) {
    unsavedBytes_ += bytes; // what the summary lacks until it is next written
    unsavedFiles_ += jobs.size();
    // Whole files first and the largest first, so one huge file does not finish last alone.
    std::vector<uint32_t> order(jobs.size());
    for (uint32_t j = 0; j < order.size(); ++j) order[j] = j;
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        return jobs[a].file->size > jobs[b].file->size;
    });
    const unsigned workers = bytes < kInlineBytes ? 1u : Parallel::workers(jobs.size());
    if (!jobs.empty() && !inlineScanner_)
        inlineScanner_ = std::make_unique<LogScanner>(cacheReads_);
    scanInParallel(jobs.size(), workers, cacheReads_, inlineScanner_.get(),
                   [&](LogScanner& scanner, size_t j) {
                       Job& job = jobs[order[j]];
                       if (job.kind == Kind::Append)
                           job.outcome = appendTo(*job.file, job, scanner);
                       else
                           scanWhole(*job.file, job, scanner);
                   });
}

// Each job's entries into its file's held ones: what the job replaces goes, what it read comes.
void UsageCache::mergeLocked(std::vector<Job>& jobs) {
    size_t added = 0;
    for (Job& job : jobs) {
        if (job.kind == Kind::Rescan || job.outcome != Appended::LinesOnly)
            ++stats_.rescanned;
        else
            ++stats_.appended;
        HeldEntries& h = job.st->held;
        if (job.dropAll) {
            dropHeld(h);
        } else if (job.dropTail && h.tail) {
            h.sum -= static_cast<uint64_t>(h.tail->tokens);
            lifetime_ = static_cast<int64_t>(static_cast<uint64_t>(lifetime_) -
                                             static_cast<uint64_t>(h.tail->tokens));
            --count_;
            walk_.changedAt(Time::toMillis(h.tail->date));
            h.tail.reset();
        }
        uint64_t sum = 0;
        const uint32_t wideBase = static_cast<uint32_t>(h.wide.size());
        constexpr uint32_t kWide = HeldEntries::kWide;
        for (CompactEntry& c : job.added) {
            if (c.tokens & kWide) c.tokens = kWide | ((c.tokens & ~kWide) + wideBase);
        }
        h.wide.insert(h.wide.end(), job.addedWide.begin(), job.addedWide.end());
        for (const CompactEntry& c : job.added) sum += static_cast<uint64_t>(h.tokens(c));
        if (!job.added.empty()) {
            // The scan sorted them; equal dates keep the old lines before the new ones.
            walk_.changedAt(h.ms(job.added.front()));
            added += job.added.size();
            count_ += job.added.size();
            if (h.entries.empty()) {
                h.entries = std::move(job.added);
            } else {
                const auto mid = static_cast<std::ptrdiff_t>(h.entries.size());
                const bool inOrder = !h.earlier()(job.added.front(), h.entries.back());
                h.entries.insert(h.entries.end(), job.added.begin(), job.added.end());
                if (!inOrder)
                    std::inplace_merge(h.entries.begin(), h.entries.begin() + mid, h.entries.end(),
                                       h.earlier());
            }
        }
        if (job.tail) {
            sum += static_cast<uint64_t>(job.tail->tokens);
            walk_.changedAt(Time::toMillis(job.tail->date));
            ++count_;
            h.tail = std::make_unique<UsageEntry>(std::move(*job.tail));
        }
        h.sum += sum;
        lifetime_ = static_cast<int64_t>(static_cast<uint64_t>(lifetime_) + sum);
        std::vector<CompactEntry>().swap(job.added);
        std::vector<WideEntry>().swap(job.addedWide);
    }
    addedLast_ = added;
}

UsageCache::Snapshot UsageCache::snapshotLocked(double windowHours, TimePoint now,
                                                TimePoint dayStart, TimePoint dayEnd) {
    EntryWalk::Figures f = walk_.figures(heldByIndex_, windowHours, now, dayStart, dayEnd);
    stats_.rebuilt = f.rebuilt;
    Snapshot snap;
    snap.entries = count_;
    snap.totals = {f.today, lifetime_};
    snap.first = f.first;
    snap.last = f.last;
    snap.block = std::move(f.block);
    snap.ahead = f.ahead;
    snap.unreadable = unreadableFolders_;
    for (const FileState* st : byIndex_) {
        if (st->openError) snap.unreadable.add(pathOf(*st->path), st->openError);
        snap.setAside += st->setAside;
    }
    return snap;
}

std::vector<UsageEntry> UsageCache::entries() const {
    std::lock_guard<std::mutex> lock(mu_);
    return EntryWalk::entries(heldByIndex_, count_);
}

UsageCache::Stats UsageCache::lastStats() const {
    std::lock_guard<std::mutex> lock(mu_);
    return stats_;
}

void UsageCache::keepSummary(std::string path, std::function<void(const std::string&)> note) {
    std::lock_guard<std::mutex> lock(mu_);
    summaryPath_ = std::move(path);
    note_ = std::move(note);
}

void UsageCache::saveSummary() {
    std::lock_guard<std::mutex> lock(mu_);
    if (!summaryPath_.empty() && unsavedFiles_) saveSummaryLocked();
}

LogSummary::For UsageCache::summaryForLocked() const {
    return {MachineId::get(), folders_, cacheReads_};
}

void UsageCache::tellLocked(const std::string& message) {
    if (note_ && told_.insert(message).second) note_(message);
}

// The summary at `path`, if it can be used for `who`; else why not, for the user (nothing
// when there is none).
UsageCache::SummaryRead UsageCache::readSummary(const std::string& path,
                                                const LogSummary::For& who) {
    SummaryRead r;
    PosixFile::removeStaleTemporaries(path);
    const PosixFile::SmallFile f = PosixFile::readSmall(path, LogSummary::kLargest);
    if (f.status == PosixFile::SmallFile::Status::missing) return r;
    std::string why;
    if (!f.ok()) {
        why = f.why();
    } else if (const auto others = PosixFile::othersMayChange(path)) {
        why = *others;
    } else {
        LogSummary::Refusal refusal;
        r.read = LogSummary::decode(f.text, who, refusal);
        why = refusal.why;
    }
    if (!r.read)
        r.note = "the summary of the logs in " + path + " was not used (" + why +
                 "); it is written anew";
    return r;
}

// The files as the last process left them: each is then looked at as after a reload of this
// one, read from where its complete lines ended, read whole or dropped.
void UsageCache::adoptSummaryLocked(SummaryRead&& summary) {
    if (!summary.note.empty()) tellLocked(summary.note);
    if (!summary.read) return;
    LogSummary::Read& read = *summary.read;
    files_.reserve(read.files.size());
    for (uint32_t i = 0; i < read.files.size(); ++i) {
        LogSummary::File& file = read.files[i];
        FileState& st = files_[std::move(file.key)];
        st.info = file.stamp;
        st.valid = true;
        st.racy = file.racy;
        st.completeEnd = file.completeEnd;
        st.print = file.print;
        st.index = i;
        st.setAside = file.setAside;
        st.held = std::move(file.held);
        count_ += st.held.entries.size() + (st.held.tail ? 1 : 0);
        lifetime_ = static_cast<int64_t>(static_cast<uint64_t>(lifetime_) + st.held.sum);
    }
    for (auto& [key, st] : files_) st.path = &key;
    stats_.fromSummary = read.files.size();
    summaryThere_ = true;
    summaryAtMs_ = read.writtenAtMs;
}

bool UsageCache::summaryDueLocked() const {
    if (summaryPath_.empty() || !unsavedFiles_) return false;
    if (saveFailedAt_ && clock_.steady() - *saveFailedAt_ < kSaveAfter) return false;
    if (!summaryThere_ || unsavedBytes_ >= kSaveAfterBytes || unsavedFiles_ >= kSaveAfterFiles)
        return true;
    const int64_t age = Time::toMillis(clock_.now()) - summaryAtMs_.value_or(INT64_MIN / 2);
    return age < 0 || age >= std::chrono::milliseconds(kSaveAfter).count();
}

void UsageCache::saveSummaryLocked() {
    const int64_t at = Time::toMillis(clock_.now());
    LogSummary::Writer w(summaryForLocked(), at);
    // A file that could not be read is looked at afresh by the next process.
    for (const FileState* st : byIndex_)
        if (st->valid && !st->openError)
            w.add(*st->path, st->info, st->completeEnd, st->print, st->racy, st->setAside,
                  st->held);
    const std::string bytes = w.finish();
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(summaryPath_).parent_path(), ec);
    PosixFile::removeStaleTemporaries(summaryPath_);
    if (const int err = PosixFile::writeAtomically(summaryPath_, bytes)) {
        tellLocked("cannot keep the summary of the logs in " + summaryPath_ + " (" +
                   std::strerror(err) + "); each start reads the logs whole");
        saveFailedAt_ = clock_.steady();
        return;
    }
    saveFailedAt_.reset();
    summaryThere_ = true;
    summaryAtMs_ = at;
    unsavedBytes_ = 0;
    unsavedFiles_ = 0;
    stats_.savedSummary = true;
}
