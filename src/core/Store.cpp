/*
 * Keeps typed settings in memory and mirrors them to one JSON object on disk. Construction reads
 * the file and gives each key a bounded value, or its fallback where the file has nothing usable.
 * A saved change goes into the in-memory object, then is applied to a fresh read of the file under
 * a lock. The plan lookup caches its answer against the stamp of a second file.
 */
#include "core/Store.hpp"

#include "core/Account.hpp"
#include "core/Paths.hpp"
#include "core/PosixFile.hpp"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using nlohmann::json;

namespace {

enum class FileState { Missing, Object, Bad };

// Reads the settings object. An empty file counts as an empty object.
FileState readSettings(const std::string& path, json& out) {
    const PosixFile::Fd fd = PosixFile::open(path, O_RDONLY);
    // Only a file that does not exist is Missing; one that cannot be opened for another reason,
    // such as permissions, is Bad.
    if (!fd) return errno == ENOENT ? FileState::Missing : FileState::Bad;
    std::string text;
    if (!PosixFile::readAll(fd.get(), text)) return FileState::Bad;
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
        out = json::object();
        return FileState::Object;
    }
    json parsed = json::parse(text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) return FileState::Bad;
    out = std::move(parsed);
    return FileState::Object;
}

// Keeps a damaged file for the user to look at instead of overwriting it.
void keepAside(const std::string& path) {
    std::rename(path.c_str(), (path + ".bad").c_str());
}

// The temporary file sits beside the target, so the rename swaps it in one step. fsync comes
// first, or a crash could leave the settings name on unwritten data. On failure the old file
// remains.
bool writeAtomically(const std::string& path, const std::string& text) {
    const std::string tmp = path + ".tmp." + std::to_string(getpid());
    PosixFile::Fd fd = PosixFile::open(tmp, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!fd) return false;
    const bool ok =
        PosixFile::writeAll(fd.get(), text.data(), text.size()) && ::fsync(fd.get()) == 0;
    fd.reset();
    if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

} // namespace

Store::Locations Store::userLocations() {
    return {Paths::settingsFile(), Account::configPath(), Paths::claudeProjects()};
}

Store& Store::shared() {
    static Store store(userLocations());
    return store;
}

Store::Store(Locations where, const Clock& clock) : where_(std::move(where)), clock_(clock) {
    json loaded;
    switch (readSettings(where_.settingsFile, loaded)) {
    case FileState::Object:
        stored_ = std::move(loaded);
        break;
    case FileState::Bad:
        // A file that cannot be read is left in place; only one with readable but unusable content
        // is moved.
        if (where_.writable && ::access(where_.settingsFile.c_str(), R_OK) == 0)
            keepAside(where_.settingsFile);
        break;
    case FileState::Missing:
        break;
    }
    // Keys load in the order of Settings::all(), so a fallback that consults the store finds only
    // the keys before its own loaded.
    std::apply([this](const auto&... key) { (load(key), ...); }, Settings::all());
}

// Start-up writes nothing back: a default stays unsaved until the key is first assigned.
template <class T> void Store::load(const SettingKey<T>& key) {
    const auto it = stored_.find(key.name);
    std::optional<T> v = it == stored_.end() ? std::nullopt : decode<T>(*it);
    values_[index(key.id)] = key.bound(v ? std::move(*v) : key.fallback(*this));
}

template <> std::optional<std::string> Store::decode(const json& v) {
    if (!v.is_string()) return std::nullopt;
    return v.get<std::string>();
}

template <> std::optional<bool> Store::decode(const json& v) {
    if (!v.is_boolean()) return std::nullopt;
    return v.get<bool>();
}

template <> std::optional<int64_t> Store::decode(const json& v) {
    if (v.is_number_unsigned()) {
        const auto u = v.get<uint64_t>();
        if (u > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
        return static_cast<int64_t>(u);
    }
    if (v.is_number_integer()) return v.get<int64_t>();
    if (v.is_number_float()) {
        // A whole number written with a fraction part, as some editors do.
        const double d = v.get<double>();
        // 5.0 reads as 5, 5.5 as absent. The upper test is strict because 2^63 does not fit in
        // int64_t and converting it would be undefined.
        if (std::isfinite(d) && d == std::trunc(d) && d >= -9.2233720368547758e18 &&
            d < 9.2233720368547758e18)
            return static_cast<int64_t>(d);
    }
    return std::nullopt;
}

template <> std::optional<double> Store::decode(const json& v) {
    if (!v.is_number()) return std::nullopt;
    return v.get<double>();
}

template <> std::optional<std::optional<double>> Store::decode(const json& v) {
    if (!v.is_number()) return std::nullopt;
    return std::optional<double>(v.get<double>());
}

// Seconds since 1970, to the millisecond; 0 is the epoch.
template <> std::optional<TimePoint> Store::decode(const json& v) {
    if (!v.is_number()) return std::nullopt;
    const double ms = std::round(v.get<double>() * 1000.0);
    // The limit lies just under 2^53, so each millisecond count it admits is exact in a double and
    // fits in int64_t.
    if (!std::isfinite(ms) || std::fabs(ms) > 9.0e15) return std::nullopt;
    return Time::fromMillis(static_cast<int64_t>(ms));
}

json Store::encode(const std::optional<double>& v) {
    // An empty value becomes JSON null, which save treats as removing the key.
    return v ? json(*v) : json();
}

json Store::encode(TimePoint v) {
    return static_cast<double>(Time::toMillis(v)) / 1000.0;
}

void Store::save(const std::string& key, json value) {
    const auto put = [&](json& o) {
        if (value.is_null())
            o.erase(key);
        else
            o[key] = value;
    };
    // Memory changes first, so stored_ has the new value even where writing is off or fails.
    put(stored_);
    rewrite(put);
}

void Store::rewrite(const std::function<void(json&)>& change) {
    if (!where_.writable) return;
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(where_.settingsFile).parent_path(),
                                        ec);
    // Another process (a second instance, "--render") may write too: take the lock, apply the
    // change to what is on disk, and replace the file whole so it is never half written.
    const std::string lockPath = where_.settingsFile + ".lock";
    // The lock is on a separate file because the rename replaces the settings file, and a lock on
    // the replaced one would not keep others out. If it cannot be opened, the write goes on
    // without it.
    const int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock >= 0) ::flock(lock, LOCK_EX);
    json base;
    switch (readSettings(where_.settingsFile, base)) {
    case FileState::Object:
        break;
    case FileState::Missing:
        base = json::object();
        break;
    case FileState::Bad:
        keepAside(where_.settingsFile);
        // When save calls this, stored_ already holds the change, so applying it again below
        // alters nothing.
        base = stored_;
        break;
    }
    change(base);
    // Success also brings in keys other processes wrote, but values_ is not reloaded from them.
    if (writeAtomically(where_.settingsFile, base.dump(2) + "\n")) stored_ = std::move(base);
    if (lock >= 0) {
        ::flock(lock, LOCK_UN);
        ::close(lock);
    }
}

void Store::notify(const SettingInfo& key) {
    const auto copy = observers_; // observers may come and go while being told
    // An observer removed by an earlier one is skipped, and one added meanwhile waits for the next
    // notice.
    for (const auto& [handle, o] : copy)
        if (observers_.count(handle)) o(key);
}

std::optional<std::string> Store::detectedPlanID() const {
    const TimePoint now = clock_.now();
    // The stamp is taken before the read, so a write during the read shows as a different stamp
    // next time. A missing file is remembered too, with no plan.
    const PosixFile::FileStamp stamp = PosixFile::FileStamp::at(where_.claudeConfig);
    if (configStamp_ && *configStamp_ == stamp) return detectedPlan_;
    detectedPlan_.reset();
    if (stamp.exists) {
        if (const auto tier = Account::detectedTier(where_.claudeConfig))
            detectedPlan_ = Account::planIDForTier(*tier);
    }
    // A reading of a file that changed just now is not trusted for next time.
    const bool racy = stamp.exists && stamp.tooRecent(now);
    configStamp_ = racy ? std::nullopt : std::optional<PosixFile::FileStamp>(stamp);
    return detectedPlan_;
}

Plan Store::plan() const {
    const std::string& id = get(Settings::planID);
    if (id == "auto") return Plan::by(detectedPlanID().value_or("pro"));
    return Plan::by(id);
}

int Store::observe(Observer o) {
    const int h = nextHandle_++;
    observers_.emplace(h, std::move(o));
    return h;
}

void Store::unobserve(int handle) {
    observers_.erase(handle);
}

// Empty for a missing or damaged file, which is left where it is; a key stored as null gives a
// JSON null instead.
std::optional<json> Store::peekRaw(const std::string& settingsFile, const char* key) {
    json o;
    if (readSettings(settingsFile, o) != FileState::Object) return std::nullopt;
    const auto it = o.find(key);
    if (it == o.end()) return std::nullopt;
    return *it;
}
