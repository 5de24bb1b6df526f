#include "core/UsageCache.hpp"

#include "core/BlockWalk.hpp"
#include "core/LogScanner.hpp"

#include <algorithm>
#include <cerrno>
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
constexpr uint32_t kGone = UINT32_MAX;      // a file no longer listed; nothing dropped
constexpr size_t kTrimAfter = 100000;       // entries read at once that leave memory to return

// A capacity for n entries with room for more to be appended without moving them all.
size_t withRoom(size_t n) {
    return n + n / 32 + 4096;
}

std::string readAt(int fd, uint64_t offset, size_t n) {
    std::string s(n, '\0');
    s.resize(
        static_cast<size_t>(std::max<ssize_t>(0, PosixFile::preadFull(fd, s.data(), n, offset))));
    return s;
}

uint64_t fnv1a(uint64_t h, const std::string& bytes) {
    for (const unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
    return h;
}

// A fingerprint of the bytes before `end`; `end` itself is part of it.
uint64_t fingerprint(int fd, uint64_t end) {
    uint64_t h = fnv1a(14695981039346656037ull, std::to_string(end));
    if (end <= kWholePrint) return fnv1a(h, readAt(fd, 0, static_cast<size_t>(end)));
    for (uint64_t i = 0; i < kSamples; ++i)
        h = fnv1a(h, readAt(fd, (end - kSample) * i / (kSamples - 1), kSample));
    return h;
}

// Moves the unterminated last line's entry, if one counted, out of a scan's entries.
std::optional<UsageEntry> takeTail(LogScanner::Result& r) {
    if (!r.tailEntry) return std::nullopt;
    std::optional<UsageEntry> tail = std::move(r.entries.back());
    r.entries.pop_back();
    return tail;
}

bool sameStamp(const LogFile& a, const LogFile& b) {
    return static_cast<const PosixFile::FileStamp&>(a) == b;
}

} // namespace

UsageCache::UsageCache(const Clock& clock, std::chrono::milliseconds racy)
    : clock_(clock), racy_(racy) {}
UsageCache::~UsageCache() = default;

// Notes the bytes that tell an append from a rewrite next time, and whether the file's stamp
// is too young to trust.
void UsageCache::finishScan(int fd, FileState& st, TimePoint started) const {
    st.print = fingerprint(fd, st.completeEnd);
    st.racy = st.info.tooRecent(started, racy_);
}

void UsageCache::clearLocked() {
    order_.clear();
    unreadableFolders_ = {};
    files_.clear();
    merged_.clear();
    lifetime_ = 0;
}

// Reads a file from its start: all it held in merged_ goes.
void UsageCache::scanWhole(const LogFile& listed, Job& job, LogScanner& scanner) const {
    const TimePoint started = clock_.now();
    FileState& st = *job.st;
    st = FileState{};
    st.info = listed;
    job.dropFrom = 0;
    job.from = 0;
    job.added.clear();
    job.tail.reset();
    LogFile info;
    const int fd = LogFiles::open(listed.path, info);
    if (fd < 0) { // kept as a file that gives nothing until its stamp moves
        st.openError = errno == ENOENT ? 0 : errno;
        return;
    }
    st.info = info;
    LogScanner::Result r = scanner.scan(fd);
    if (r.valid) {
        st.valid = true;
        st.completeEnd = r.completeEnd;
        job.tail = takeTail(r);
        job.added = std::move(r.entries);
        job.added.shrink_to_fit();
        st.count = static_cast<uint32_t>(job.added.size());
        st.hasTail = job.tail.has_value();
    }
    finishScan(fd, st, started);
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
        st = FileState{};
        st.info = listed;
        st.openError = err;
        job.dropFrom = 0;
        return Appended::Unreadable;
    }
    const bool same = info.dev == st.info.dev && info.ino == st.info.ino &&
                      info.size >= st.completeEnd && fingerprint(fd, st.completeEnd) == st.print;
    if (!same) {
        ::close(fd);
        scanWhole(listed, job, scanner);
        return Appended::ReadWhole;
    }
    LogScanner::Result r = scanner.scan(fd, st.completeEnd);
    const bool hadTail = st.hasTail;
    if (!r.valid) {
        st.valid = false;
        st.count = 0;
        st.hasTail = false;
        job.dropFrom = 0;
    } else {
        if (hadTail) job.dropFrom = st.count;
        job.from = st.count;
        job.tail = takeTail(r);
        job.added = std::move(r.entries);
        st.count += static_cast<uint32_t>(job.added.size());
        st.hasTail = job.tail.has_value();
        st.completeEnd = r.completeEnd;
    }
    st.info = info;
    finishScan(fd, st, started);
    ::close(fd);
    return r.valid && !hadTail && !st.hasTail ? Appended::LinesOnly : Appended::ReadWhole;
}

UsageCache::Snapshot UsageCache::reload(const std::string& projectsPath, bool includeCacheReads,
                                        double windowHours, TimePoint now, TimePoint dayStart,
                                        TimePoint dayEnd,
                                        const std::vector<std::string>* onlyThese) {
    std::lock_guard<std::mutex> lock(mu_);
    stats_ = {};
    if (projectsPath != root_ || includeCacheReads != cacheReads_) {
        clearLocked();
        root_ = projectsPath;
        cacheReads_ = includeCacheReads;
        inlineScanner_.reset();
        onlyThese = nullptr;
    }
    uint64_t bytes = 0;
    if (onlyThese && !order_.empty()) {
        if (auto jobs = planToldLocked(*onlyThese, bytes)) {
            scanLocked(*jobs, bytes);
            mergeLocked(*jobs, false, {});
            return snapshotLocked(windowHours, now, dayStart, dayEnd);
        }
        stats_ = {}; // what the attempt counted does not stand
        bytes = 0;
    }
    stats_.listed = true;
    std::vector<LogFile> listed;
    unreadableFolders_ = {};
    if (!LogFiles::list(projectsPath, listed, &unreadableFolders_)) listed.clear();
    bool structural = false;
    std::vector<uint32_t> renumber;
    std::vector<Job> jobs = planLocked(listed, structural, bytes, renumber);
    scanLocked(jobs, bytes);
    mergeLocked(jobs, structural, renumber);
    return snapshotLocked(windowHours, now, dayStart, dayEnd);
}

// A job for a file whose stamp moved, or that was read too soon to trust it: reading what was
// appended where that is all that can have happened, else reading it whole.
void UsageCache::planFile(const LogFile& f, FileState& st, bool fresh, std::vector<Job>& jobs,
                          uint64_t& bytes) {
    if (!fresh && sameStamp(st.info, f) && !st.racy) {
        ++stats_.reused;
        return;
    }
    const bool grew = !fresh && st.valid && st.info.dev == f.dev && st.info.ino == f.ino &&
                      f.size > st.info.size && st.completeEnd > 0;
    Job job;
    job.kind = grew ? Kind::Append : Kind::Rescan;
    job.index = st.index;
    job.st = &st;
    job.file = f;
    jobs.push_back(std::move(job));
    bytes += grew ? f.size - st.completeEnd : f.size;
}

// The files the caller was told of, and any read too soon to trust, looked at again; none
// when one of them is new or gone (the folder must be listed).
std::optional<std::vector<UsageCache::Job>>
UsageCache::planToldLocked(const std::vector<std::string>& told, uint64_t& bytes) {
    std::vector<std::string> paths = told;
    for (const auto& [path, st] : files_)
        if (st.racy) paths.push_back(path);
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    std::vector<Job> jobs;
    for (const auto& path : paths) {
        const auto it = files_.find(path);
        if (it == files_.end()) return std::nullopt;
        LogFile f;
        static_cast<PosixFile::FileStamp&>(f) = PosixFile::FileStamp::at(path);
        if (!f.exists) return std::nullopt;
        f.path = path;
        planFile(f, it->second, false, jobs, bytes);
    }
    return jobs;
}

// Which files changed and how: the new order of files (and, when it changed, each old
// position's new one), and a job for each file to read.
std::vector<UsageCache::Job> UsageCache::planLocked(const std::vector<LogFile>& listed,
                                                    bool& structural, uint64_t& bytes,
                                                    std::vector<uint32_t>& renumber) {
    std::vector<std::string> order;
    order.reserve(listed.size());
    for (const auto& f : listed) order.push_back(f.path);
    structural = order != order_;
    if (structural) {
        std::unordered_map<std::string_view, uint32_t> position;
        position.reserve(order.size());
        for (uint32_t i = 0; i < order.size(); ++i) position.emplace(order[i], i);
        renumber.assign(order_.size(), kGone);
        for (uint32_t i = 0; i < order_.size(); ++i)
            if (const auto it = position.find(order_[i]); it != position.end())
                renumber[i] = it->second;
        const std::unordered_set<std::string> keep(order.begin(), order.end());
        for (auto it = files_.begin(); it != files_.end();)
            it = keep.count(it->first) ? std::next(it) : files_.erase(it);
    }
    order_ = std::move(order);

    std::vector<Job> jobs;
    for (uint32_t i = 0; i < listed.size(); ++i) {
        auto [it, fresh] = files_.try_emplace(listed[i].path);
        it->second.index = i;
        planFile(listed[i], it->second, fresh, jobs, bytes);
    }
    return jobs;
}

void UsageCache::scanLocked(std::vector<Job>& jobs, uint64_t bytes) {
    // Whole files first and the largest first, so one huge file does not finish last alone.
    std::stable_sort(jobs.begin(), jobs.end(),
                     [&](const Job& a, const Job& b) { return a.file.size > b.file.size; });
    const unsigned workers = bytes < kInlineBytes ? 1u : scanWorkers(jobs.size());
    if (!jobs.empty() && !inlineScanner_)
        inlineScanner_ = std::make_unique<LogScanner>(cacheReads_);
    scanInParallel(jobs.size(), workers, cacheReads_, inlineScanner_.get(),
                   [&](LogScanner& scanner, size_t j) {
                       Job& job = jobs[j];
                       if (job.kind == Kind::Append)
                           job.outcome = appendTo(job.file, job, scanner);
                       else
                           scanWhole(job.file, job, scanner);
                   });
}

namespace {
// The order of a fresh read: by date, then file in listing order, then line in file.
template <class K> bool before(const K& a, const K& b) {
    if (a.e.date != b.e.date) return a.e.date < b.e.date;
    if (a.file != b.file) return a.file < b.file;
    return a.seq < b.seq;
}
} // namespace

void UsageCache::mergeLocked(std::vector<Job>& jobs, bool structural,
                             const std::vector<uint32_t>& renumber) {
    bool onlyLines = !structural;
    for (const Job& job : jobs) {
        if (job.kind == Kind::Rescan || job.outcome != Appended::LinesOnly) {
            ++stats_.rescanned;
            onlyLines = false;
        } else {
            ++stats_.appended;
        }
    }
    if (onlyLines) {
        appendLinesLocked(jobs);
        return;
    }
    stats_.rebuilt = true;
    // What goes: the entries of files no longer listed, and those the jobs replace.
    std::vector<uint32_t> dropFrom(order_.size(), kGone);
    for (const Job& job : jobs)
        if (job.dropFrom) dropFrom[job.index] = *job.dropFrom;
    bool kept = true; // whether the kept entries are still in order once renumbered
    uint32_t last = 0;
    for (const uint32_t n : renumber)
        if (n != kGone) {
            kept = kept && n >= last;
            last = n;
        }
    uint64_t life = static_cast<uint64_t>(lifetime_);
    size_t out = 0;
    for (Keyed& k : merged_) {
        const uint32_t file = structural ? renumber[k.file] : k.file;
        if (file == kGone || k.seq >= dropFrom[file]) {
            life -= static_cast<uint64_t>(k.e.tokens);
            continue;
        }
        k.file = file;
        merged_[out++] = std::move(k);
    }
    merged_.resize(out);

    // What comes, each job's entries moved in and freed as it goes.
    size_t added = 0;
    for (const Job& job : jobs) added += job.added.size() + (job.tail ? 1 : 0);
    if (merged_.capacity() < out + added) {
        std::vector<Keyed> grown;
        grown.reserve(withRoom(out + added));
        std::move(merged_.begin(), merged_.end(), std::back_inserter(grown));
        merged_.swap(grown);
    }
    for (Job& job : jobs) {
        uint32_t seq = job.from;
        for (auto& e : job.added) {
            life += static_cast<uint64_t>(e.tokens);
            merged_.push_back({std::move(e), job.index, seq++});
        }
        if (job.tail) {
            life += static_cast<uint64_t>(job.tail->tokens);
            merged_.push_back({std::move(*job.tail), job.index, seq});
        }
        std::vector<UsageEntry>().swap(job.added);
    }
    lifetime_ = static_cast<int64_t>(life);
    // A few new entries are merged in; many, or kept ones out of order, mean a sort.
    const auto mid = merged_.begin() + static_cast<std::ptrdiff_t>(out);
    if (kept && added < out / 8) {
        std::sort(mid, merged_.end(), before<Keyed>);
        std::inplace_merge(merged_.begin(), mid, merged_.end(), before<Keyed>);
    } else {
        std::sort(merged_.begin(), merged_.end(), before<Keyed>);
    }
    // The scans' buffers were many small blocks on several threads; hand them back rather
    // than keep them all day.
    if (added > kTrimAfter) ::malloc_trim(0);
}

// Only complete lines were appended: merge them in instead of sorting everything.
void UsageCache::appendLinesLocked(std::vector<Job>& jobs) {
    if (jobs.empty()) return;
    std::vector<Keyed> fresh;
    uint64_t life = static_cast<uint64_t>(lifetime_);
    for (Job& job : jobs) {
        uint32_t seq = job.from;
        for (auto& e : job.added) {
            life += static_cast<uint64_t>(e.tokens);
            fresh.push_back({std::move(e), job.index, seq++});
        }
    }
    lifetime_ = static_cast<int64_t>(life);
    std::sort(fresh.begin(), fresh.end(), before<Keyed>);
    const size_t mid = merged_.size();
    // Room for a day of appends at a time, rather than doubling a list of millions.
    if (merged_.capacity() < mid + fresh.size()) merged_.reserve(withRoom(mid + fresh.size()));
    const bool inOrder =
        fresh.empty() || merged_.empty() || !before<Keyed>(fresh.front(), merged_.back());
    merged_.insert(merged_.end(), std::make_move_iterator(fresh.begin()),
                   std::make_move_iterator(fresh.end()));
    if (!inOrder)
        std::inplace_merge(merged_.begin(), merged_.begin() + static_cast<std::ptrdiff_t>(mid),
                           merged_.end(), before<Keyed>);
}

UsageCache::Snapshot UsageCache::snapshotLocked(double windowHours, TimePoint now,
                                                TimePoint dayStart, TimePoint dayEnd) const {
    Snapshot snap;
    snap.entries = merged_.size();
    snap.block = BlockWalk::latest(merged_.begin(), merged_.end(), windowHours, now,
                                   [](const Keyed& k) -> const UsageEntry& { return k.e; });
    auto byDate = [](const Keyed& k, TimePoint t) { return k.e.date < t; };
    const auto from = std::lower_bound(merged_.begin(), merged_.end(), dayStart, byDate);
    const auto to = std::lower_bound(from, merged_.end(), dayEnd, byDate);
    uint64_t today = 0;
    for (auto it = from; it != to; ++it) today += static_cast<uint64_t>(it->e.tokens);
    snap.totals = {static_cast<int64_t>(today), lifetime_};
    snap.unreadable = unreadableFolders_;
    for (const std::string& path : order_)
        if (const auto it = files_.find(path); it != files_.end() && it->second.openError)
            snap.unreadable.add(path, it->second.openError);
    return snap;
}

std::vector<UsageEntry> UsageCache::entries() const {
    std::lock_guard<std::mutex> lock(mu_);
    std::vector<UsageEntry> out;
    out.reserve(merged_.size());
    for (const auto& k : merged_) out.push_back(k.e);
    return out;
}

UsageCache::Stats UsageCache::lastStats() const {
    std::lock_guard<std::mutex> lock(mu_);
    return stats_;
}
