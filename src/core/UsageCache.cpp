#include "core/UsageCache.hpp"

#include "core/BlockWalk.hpp"
#include "core/LogScanner.hpp"

#include <algorithm>
#include <cerrno>
#include <unistd.h>
#include <unordered_set>

namespace {

// What is compared to tell an append from a rewrite: all of a small file's old content, else
// evenly spread samples of it from its first bytes to the last ones before the old end.
constexpr uint64_t kWholePrint = 4096;
constexpr uint64_t kSamples = 16;
constexpr size_t kSample = 64;
constexpr uint64_t kInlineBytes = 4u << 20; // less than this is read on the calling thread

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
    files_.clear();
    merged_.clear();
    lifetime_ = 0;
}

bool UsageCache::scanWhole(const LogFile& listed, FileState& st, LogScanner& scanner) const {
    const TimePoint started = clock_.now();
    st = FileState{};
    st.info = listed;
    LogFile info;
    const int fd = LogFiles::open(listed.path, info);
    if (fd < 0) return false; // kept as a file that gives nothing until its stamp moves
    st.info = info;
    LogScanner::Result r = scanner.scan(fd);
    if (r.valid) {
        st.valid = true;
        st.completeEnd = r.completeEnd;
        st.tail = takeTail(r);
        st.complete = std::move(r.entries);
    }
    finishScan(fd, st, started);
    ::close(fd);
    return true;
}

// Reads what was appended to a file read before.
UsageCache::Appended UsageCache::appendTo(const LogFile& listed, FileState& st, LogScanner& scanner,
                                          std::vector<UsageEntry>& added) const {
    const TimePoint started = clock_.now();
    LogFile info;
    const int fd = LogFiles::open(listed.path, info);
    if (fd < 0) {
        st = FileState{};
        st.info = listed;
        return Appended::Unreadable;
    }
    const bool same = info.dev == st.info.dev && info.ino == st.info.ino &&
                      info.size >= st.completeEnd && fingerprint(fd, st.completeEnd) == st.print;
    if (!same) {
        ::close(fd);
        scanWhole(listed, st, scanner);
        return Appended::ReadWhole;
    }
    LogScanner::Result r = scanner.scan(fd, st.completeEnd);
    const bool hadTail = st.tail.has_value();
    if (!r.valid) {
        st.valid = false;
        st.complete.clear();
        st.tail.reset();
    } else {
        st.tail = takeTail(r);
        added = r.entries;
        st.complete.insert(st.complete.end(), std::make_move_iterator(r.entries.begin()),
                           std::make_move_iterator(r.entries.end()));
        st.completeEnd = r.completeEnd;
    }
    st.info = info;
    finishScan(fd, st, started);
    ::close(fd);
    return r.valid && !hadTail && !st.tail ? Appended::LinesOnly : Appended::ReadWhole;
}

void UsageCache::rebuildLocked() {
    stats_.rebuilt = true;
    merged_.clear();
    size_t total = 0;
    for (const auto& path : order_) {
        const FileState& st = files_[path];
        if (st.valid) total += st.complete.size() + (st.tail ? 1 : 0);
    }
    merged_.reserve(total);
    uint64_t life = 0;
    for (uint32_t i = 0; i < order_.size(); ++i) {
        const FileState& st = files_[order_[i]];
        if (!st.valid) continue;
        uint32_t seq = 0;
        for (const auto& e : st.complete) merged_.push_back({e, i, seq++});
        if (st.tail) merged_.push_back({*st.tail, i, seq++});
    }
    // Files in listing order, lines in file order: a stable sort by date gives the same order
    // as reading everything afresh.
    std::stable_sort(merged_.begin(), merged_.end(),
                     [](const Keyed& a, const Keyed& b) { return a.e.date < b.e.date; });
    for (const auto& k : merged_) life += static_cast<uint64_t>(k.e.tokens);
    lifetime_ = static_cast<int64_t>(life);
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
    std::vector<LogFile> listed;
    if (!onlyThese || order_.empty() || !relistLocked(*onlyThese, listed)) {
        stats_.listed = true;
        listed.clear();
        if (!LogFiles::list(projectsPath, listed)) listed.clear();
    }
    bool structural = false;
    uint64_t bytes = 0;
    std::vector<Job> jobs = planLocked(listed, structural, bytes);
    scanLocked(jobs, listed, bytes);
    mergeLocked(jobs, structural);
    return snapshotLocked(windowHours, now, dayStart, dayEnd);
}

// The last listing again, with fresh stamps for the changed files only.
bool UsageCache::relistLocked(const std::vector<std::string>& changed,
                              std::vector<LogFile>& out) const {
    std::unordered_map<std::string, PosixFile::FileStamp> fresh;
    for (const auto& path : changed) {
        if (!files_.count(path)) return false;
        const PosixFile::FileStamp st = PosixFile::FileStamp::at(path);
        if (!st.exists) return false;
        fresh[path] = st;
    }
    out.reserve(order_.size());
    for (const auto& path : order_) {
        LogFile f;
        const auto it = fresh.find(path);
        static_cast<PosixFile::FileStamp&>(f) =
            it != fresh.end() ? it->second
                              : static_cast<const PosixFile::FileStamp&>(files_.at(path).info);
        f.path = path;
        out.push_back(std::move(f));
    }
    return true;
}

// Which files changed and how: the new order of files, and a job for each file to read.
std::vector<UsageCache::Job> UsageCache::planLocked(const std::vector<LogFile>& listed,
                                                    bool& structural, uint64_t& bytes) {
    std::vector<std::string> order;
    order.reserve(listed.size());
    for (const auto& f : listed) order.push_back(f.path);
    structural = order != order_;
    if (structural) {
        const std::unordered_set<std::string> keep(order.begin(), order.end());
        for (auto it = files_.begin(); it != files_.end();)
            it = keep.count(it->first) ? std::next(it) : files_.erase(it);
    }
    order_ = std::move(order);

    std::vector<Job> jobs;
    for (uint32_t i = 0; i < listed.size(); ++i) {
        const LogFile& f = listed[i];
        auto [it, fresh] = files_.try_emplace(f.path);
        FileState& st = it->second;
        if (!fresh && sameStamp(st.info, f) && !st.racy) {
            ++stats_.reused;
            continue;
        }
        const bool grew = !fresh && st.valid && st.info.dev == f.dev && st.info.ino == f.ino &&
                          f.size > st.info.size && st.completeEnd > 0;
        jobs.push_back({grew ? Kind::Append : Kind::Rescan, i, &st, {}, Appended::ReadWhole});
        bytes += grew ? f.size - st.completeEnd : f.size;
    }
    return jobs;
}

void UsageCache::scanLocked(std::vector<Job>& jobs, const std::vector<LogFile>& listed,
                            uint64_t bytes) {
    // Whole files first and the largest first, so one huge file does not finish last alone.
    std::stable_sort(jobs.begin(), jobs.end(), [&](const Job& a, const Job& b) {
        return listed[a.index].size > listed[b.index].size;
    });
    const unsigned workers = bytes < kInlineBytes ? 1u : scanWorkers(jobs.size());
    if (!jobs.empty() && !inlineScanner_)
        inlineScanner_ = std::make_unique<LogScanner>(cacheReads_);
    scanInParallel(jobs.size(), workers, cacheReads_, inlineScanner_.get(),
                   [&](LogScanner& scanner, size_t j) {
                       Job& job = jobs[j];
                       const LogFile& f = listed[job.index];
                       if (job.kind == Kind::Append)
                           job.outcome = appendTo(f, *job.st, scanner, job.added);
                       else
                           scanWhole(f, *job.st, scanner);
                   });
}

void UsageCache::mergeLocked(std::vector<Job>& jobs, bool structural) {
    bool rebuild = structural;
    for (const Job& job : jobs) {
        if (job.kind == Kind::Rescan || job.outcome != Appended::LinesOnly) {
            ++stats_.rescanned;
            rebuild = true;
        } else {
            ++stats_.appended;
        }
    }
    if (rebuild) {
        rebuildLocked();
        return;
    }
    if (jobs.empty()) return;
    // Only complete lines were appended: merge them in instead of sorting everything.
    std::vector<Keyed> fresh;
    uint64_t life = static_cast<uint64_t>(lifetime_);
    for (Job& job : jobs) {
        uint32_t seq = static_cast<uint32_t>(job.st->complete.size() - job.added.size());
        for (auto& e : job.added) {
            life += static_cast<uint64_t>(e.tokens);
            fresh.push_back({std::move(e), job.index, seq++});
        }
    }
    lifetime_ = static_cast<int64_t>(life);
    auto less = [](const Keyed& a, const Keyed& b) {
        if (a.e.date != b.e.date) return a.e.date < b.e.date;
        if (a.file != b.file) return a.file < b.file;
        return a.seq < b.seq;
    };
    std::sort(fresh.begin(), fresh.end(), less);
    const size_t mid = merged_.size();
    const bool inOrder = fresh.empty() || merged_.empty() || !less(fresh.front(), merged_.back());
    merged_.insert(merged_.end(), std::make_move_iterator(fresh.begin()),
                   std::make_move_iterator(fresh.end()));
    if (!inOrder) std::inplace_merge(merged_.begin(), merged_.begin() + mid, merged_.end(), less);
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
