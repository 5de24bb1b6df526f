/*
 * Keeps a LiveHold's state between runs as a small JSON file in the cache folder. load turns the
 * file back into a LiveHold::Saved and refuses it if it comes from another boot or is malformed;
 * store writes it, and current makes a hold from it or starts an empty one. takeClaudeCode is a
 * full round: load, take in a new reading, and store if that is worthwhile. AskLock takes a lock
 * through a file beside the cache, and the functions here do not take it themselves, so that is
 * left to the caller.
 */
#include "core/service/LiveCache.hpp"

#include "core/system/Paths.hpp"

#include <nlohmann/json.hpp>

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>

using nlohmann::json;

namespace LiveCache {

namespace {

constexpr size_t kMaxFile = 64 << 10;

// This boot's id: steady-clock times of another boot mean nothing.
std::string bootId() {
    const auto f = PosixFile::readSmall("/proc/sys/kernel/random/boot_id", 256);
    return f.ok() ? f.text : std::string();
}

// The kind is saved as its enum number, so reordering LimitKind would change the meaning of files
// already written. Empty or false fields are left out, and the reader below fills in the same
// defaults.
json limit(const LiveLimit& l) {
    json o = {{"kind", static_cast<int>(l.kind)},
              {"utilization", l.utilization},
              {"resetsAt", Time::toMillis(l.resetsAt)}};
    if (!l.name.empty()) o["name"] = l.name;
    if (!l.severity.empty()) o["severity"] = l.severity;
    if (l.active) o["active"] = true;
    return o;
}

std::optional<LiveLimit> limit(const json& o) {
    LiveLimit l;
    const int kind = o.at("kind").get<int>();
    // Relies on `other` being the last LimitKind; a number past it is refused before the cast.
    if (kind < 0 || kind > static_cast<int>(LimitKind::other)) return std::nullopt;
    l.kind = static_cast<LimitKind>(kind);
    l.name = o.value("name", std::string());
    l.utilization = o.at("utilization").get<double>();
    l.resetsAt = Time::fromMillis(o.at("resetsAt").get<int64_t>());
    l.severity = o.value("severity", std::string());
    l.active = o.value("active", false);
    return l;
}

// An absent number is written as null, which keeps its place in arrays that are read by position,
// such as a sample's.
json optionalNumber(const std::optional<double>& v) {
    return v ? json(*v) : json(nullptr);
}

std::optional<double> optionalNumber(const json& o, const char* key) {
    return o.contains(key) && o.at(key).is_number() ? std::optional(o.at(key).get<double>())
                                                    : std::nullopt;
}

std::optional<double> optionalNumber(const json& a, size_t i) {
    return a.at(i).is_number() ? std::optional(a.at(i).get<double>()) : std::nullopt;
}

json reading(const LiveUsage& u) {
    json limits = json::array();
    for (const LiveLimit& l : u.limits) limits.push_back(limit(l));
    json r = {{"limits", limits}};
    if (u.extra)
        r["extra"] = {{"monthlyLimit", optionalNumber(u.extra->monthlyLimit)},
                      {"usedCredits", optionalNumber(u.extra->usedCredits)},
                      {"utilization", optionalNumber(u.extra->utilization)}};
    return r;
}

// None for a reading of another shape (an older version's file).
std::optional<LiveUsage> reading(const json& r) {
    // A reading without limits is dropped alone, and load() goes on with the other fields. A
    // missing or mistyped member inside it throws instead, and then load() refuses the whole file.
    if (!r.contains("limits")) return std::nullopt;
    LiveUsage u;
    for (const json& l : r.at("limits")) {
        auto one = limit(l);
        if (!one) return std::nullopt;
        u.limits.push_back(std::move(*one));
    }
    if (r.contains("extra")) {
        const json& e = r.at("extra");
        u.extra = ExtraUsage{optionalNumber(e, "monthlyLimit"), optionalNumber(e, "usedCredits"),
                             optionalNumber(e, "utilization")};
    }
    return u;
}

// Written as an array without names, so the order here and the indexes in the reader below must
// change together.
json stamp(const PosixFile::FileStamp& s) {
    return {s.exists, static_cast<uint64_t>(s.dev), static_cast<uint64_t>(s.ino), s.size, s.mtimeNs,
            s.ctimeNs};
}

PosixFile::FileStamp stamp(const json& a) {
    PosixFile::FileStamp s;
    s.exists = a.at(0).get<bool>();
    s.dev = static_cast<dev_t>(a.at(1).get<uint64_t>());
    s.ino = static_cast<ino_t>(a.at(2).get<uint64_t>());
    s.size = a.at(3).get<uint64_t>();
    s.mtimeNs = a.at(4).get<int64_t>();
    s.ctimeNs = a.at(5).get<int64_t>();
    return s;
}

int64_t millis(SteadyPoint::duration d) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

// Times in the file ahead of now (written by hand, or by a broken clock) count as now: a
// reading received "later" would never grow old. No wait is longer than the longest the
// service may ask.
void notAhead(LiveHold::Saved& s, SteadyPoint now) {
    // With now at 5000 ms, a receivedAt of 9000 becomes 5000, while one of 3000 is left alone.
    const int64_t nowMs = millis(now.time_since_epoch());
    for (std::optional<int64_t>* t : {&s.receivedAt, &s.claudeCodeAt})
        if (*t) **t = std::min(**t, nowMs);
    for (LiveHold::Sample& x : s.samples) x.atMs = std::min(x.atMs, nowMs);
    const int64_t longest = millis(
        std::max<SteadyPoint::duration>(LiveHold::kLongestRetryAfter, LiveHold::kLongestWait));
    // notBefore may rightly lie ahead, so it is held to now plus the longest wait rather than to
    // now.
    if (s.notBefore) *s.notBefore = std::min(*s.notBefore, nowMs + longest);
}

} // namespace

std::string path() {
    return Paths::cacheHome() + "/dramwell/live.json";
}

std::optional<LiveHold::Saved> load(const std::string& file) {
    const auto f = PosixFile::readSmall(file, kMaxFile);
    if (!f.ok()) return std::nullopt;
    const json o = json::parse(f.text, nullptr, false);
    if (o.is_discarded() || !o.is_object()) return std::nullopt;
    // The parse above reports errors without throwing, but at(), get() and value() throw on a
    // missing or mistyped member. The catch below turns that into "nothing saved".
    try {
        // Checked before any time is read, since the saved times count from this boot's steady
        // clock.
        if (o.at("boot").get<std::string>() != bootId()) return std::nullopt;
        LiveHold::Saved s;
        if (o.contains("reading")) s.reading = reading(o.at("reading"));
        if (o.contains("claudeCode")) {
            s.claudeCode = reading(o.at("claudeCode"));
            // Required once the reading is there: without its time the reading's age is unknown,
            // and at() throws.
            if (s.claudeCode) s.claudeCodeAt = o.at("claudeCodeAt").get<int64_t>();
        }
        if (o.contains("samples"))
            for (const json& x : o.at("samples"))
                s.samples.push_back(
                    {x.at(0).get<int64_t>(), optionalNumber(x, 1), optionalNumber(x, 2)});
        if (o.contains("receivedAt")) s.receivedAt = o.at("receivedAt").get<int64_t>();
        if (o.contains("notBefore")) s.notBefore = o.at("notBefore").get<int64_t>();
        const int failure = o.value("failure", 0);
        // NoConnection has to stay the last LiveFailure for this range check to hold.
        if (failure < 0 || failure > static_cast<int>(LiveFailure::NoConnection))
            return std::nullopt;
        s.failure = static_cast<LiveFailure>(failure);
        s.failures = o.value("failures", 0);
        if (o.contains("refusedWith")) s.refusedWith = stamp(o.at("refusedWith"));
        notAhead(s, Clock::system().steady());
        return s;
    } catch (const json::exception&) {
        return std::nullopt;
    }
}

// Returns nothing on success and the message on failure, so a set result means the file was not
// written.
std::optional<std::string> store(const std::string& file, const LiveHold::Saved& s) {
    json o = {
        {"boot", bootId()}, {"failure", static_cast<int>(s.failure)}, {"failures", s.failures}};
    if (s.reading) o["reading"] = reading(*s.reading);
    // Written as a pair or not at all, because load() refuses a file that has the reading without
    // its time.
    if (s.claudeCode && s.claudeCodeAt) {
        o["claudeCode"] = reading(*s.claudeCode);
        o["claudeCodeAt"] = *s.claudeCodeAt;
    }
    if (!s.samples.empty()) {
        json samples = json::array();
        for (const LiveHold::Sample& x : s.samples)
            samples.push_back({x.atMs, optionalNumber(x.session), optionalNumber(x.week)});
        o["samples"] = samples;
    }
    if (s.receivedAt) o["receivedAt"] = *s.receivedAt;
    if (s.notBefore) o["notBefore"] = *s.notBefore;
    if (s.refusedWith) o["refusedWith"] = stamp(*s.refusedWith);
    std::error_code ec;
    // The error is not looked at here: if the folder cannot be made, the write below fails and
    // gives the reason.
    std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ec);
    PosixFile::removeStaleTemporaries(file);
    const int err = PosixFile::writeAtomically(file, o.dump() + "\n");
    if (!err) return std::nullopt;
    return "cannot write " + file + " (" + std::strerror(err) + ")";
}

LiveHold current(const std::string& file) {
    const auto saved = load(file);
    return saved ? LiveHold::restore(*saved) : LiveHold();
}

LiveHold takeClaudeCode(const std::string& file, const LiveUsage& usage, SteadyPoint now) {
    LiveHold hold = current(file);
    // Taken before the new reading goes in, so that the comparison below is with what the file
    // held.
    const LiveHold::Saved before = hold.save();
    hold.takeClaudeCode(usage, now);
    const auto nowMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    // An equal reading saved less than kRewrite ago is not written again, which spares a write at
    // each redraw. The file then keeps its older time, while the returned hold has been given the
    // new one.
    const bool same = before.claudeCode == usage && before.claudeCodeAt &&
                      nowMs - *before.claudeCodeAt <
                          std::chrono::duration_cast<std::chrono::milliseconds>(kRewrite).count();
    if (!same)
        if (auto why = store(file, hold.save())) hold.setUnshared(std::move(*why));
    return hold;
}

// Tries once and does not wait. If another holder has the lock, held_ is false and problem_ stays
// as it was; problem_ is set when the lock file cannot be opened.
AskLock::AskLock(const std::string& cachePath) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(cachePath).parent_path(), ec);
    // The lock has a file of its own, so rewriting the cache does not disturb it.
    const std::string lock = cachePath + ".lock";
    fd_ = PosixFile::open(lock, O_RDWR | O_CREAT | O_NONBLOCK, 0600);
    if (!fd_) {
        problem_ = "cannot open " + lock + " (" + std::strerror(errno) + ")";
        return;
    }
    // flock() ties the lock to the open file, so it lasts while fd_ stays open and the system
    // drops it when the process ends. A lock file left behind therefore blocks nobody.
    held_ = ::flock(fd_.get(), LOCK_EX | LOCK_NB) == 0;
}

} // namespace LiveCache
