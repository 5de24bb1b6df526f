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

std::optional<std::string> asString(const json& o, const std::string& key) {
    const auto it = o.find(key);
    if (it == o.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::optional<bool> asBool(const json& o, const std::string& key) {
    const auto it = o.find(key);
    if (it == o.end() || !it->is_boolean()) return std::nullopt;
    return it->get<bool>();
}

std::optional<int64_t> asInteger(const json& o, const std::string& key) {
    const auto it = o.find(key);
    if (it == o.end()) return std::nullopt;
    if (it->is_number_unsigned()) {
        const auto u = it->get<uint64_t>();
        if (u > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
        return static_cast<int64_t>(u);
    }
    if (it->is_number_integer()) return it->get<int64_t>();
    if (it->is_number_float()) {
        // A whole number written with a fraction part, as some editors do.
        const double d = it->get<double>();
        if (std::isfinite(d) && d == std::trunc(d) && d >= -9.2233720368547758e18 &&
            d < 9.2233720368547758e18)
            return static_cast<int64_t>(d);
    }
    return std::nullopt;
}

std::optional<double> asNumber(const json& o, const std::string& key) {
    const auto it = o.find(key);
    if (it == o.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}

} // namespace

Store::Locations Store::userLocations() {
    return {Paths::settingsFile(), Account::configPath(), Paths::claudeProjects()};
}

Store& Store::shared() {
    static Store store(userLocations());
    return store;
}

Store::Store(Locations where) : where_(std::move(where)) {
    json loaded;
    switch (readSettings(where_.settingsFile, loaded)) {
    case FileState::Object:
        stored_ = std::move(loaded);
        break;
    case FileState::Bad:
        if (where_.writable && ::access(where_.settingsFile.c_str(), R_OK) == 0)
            keepAside(where_.settingsFile);
        break;
    case FileState::Missing:
        break;
    }
    planID_ = asString(stored_, "planID").value_or("auto");
    budget_ = asInteger(stored_, "budget").value_or(plan().budget);
    windowHours_ = asNumber(stored_, "windowHours").value_or(5.0);
    includeCacheReads_ = asBool(stored_, "cacheReads").value_or(false);
    themeID_ = asString(stored_, "themeID").value_or("clarity");
    projectsPath_ = asString(stored_, "projectsPath").value_or(where_.projectsFolder);
    refreshSeconds_ = asNumber(stored_, "refreshSeconds").value_or(15.0);
    menuWeekly_ = asBool(stored_, "menuWeekly").value_or(false);
    largePrint_ = asBool(stored_, "largePrint").value_or(false);
    notifyOnReset_ = asBool(stored_, "notifyOnReset").value_or(false);
}

void Store::save(const std::string& key, json value) {
    stored_[key] = value;
    rewrite([&](json& base) { base[key] = std::move(value); });
}

void Store::remove(const std::string& key) {
    stored_.erase(key);
    rewrite([&](json& base) { base.erase(key); });
}

void Store::rewrite(const std::function<void(json&)>& change) {
    if (!where_.writable) return;
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(where_.settingsFile).parent_path(),
                                        ec);
    // Another process (a second instance, "--render") may write too: take the lock, apply the
    // change to what is on disk, and replace the file whole so it is never half written.
    const std::string lockPath = where_.settingsFile + ".lock";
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
        base = stored_;
        break;
    }
    change(base);
    if (writeAtomically(where_.settingsFile, base.dump(2) + "\n")) stored_ = std::move(base);
    if (lock >= 0) {
        ::flock(lock, LOCK_UN);
        ::close(lock);
    }
}

void Store::notify() {
    const auto copy = observers_; // observers may come and go while being told
    for (const auto& [handle, o] : copy)
        if (observers_.count(handle)) o();
}

void Store::setPlanID(const std::string& v) {
    assign(planID_, "planID", v);
}
void Store::setBudget(int64_t v) {
    assign(budget_, "budget", v);
}
void Store::setWindowHours(double v) {
    assign(windowHours_, "windowHours", v);
}
void Store::setIncludeCacheReads(bool v) {
    assign(includeCacheReads_, "cacheReads", v);
}
void Store::setThemeID(const std::string& v) {
    assign(themeID_, "themeID", v);
}
void Store::setProjectsPath(const std::string& v) {
    assign(projectsPath_, "projectsPath", v);
}
void Store::setRefreshSeconds(double v) {
    assign(refreshSeconds_, "refreshSeconds", v);
}
void Store::setMenuWeekly(bool v) {
    assign(menuWeekly_, "menuWeekly", v);
}
void Store::setLargePrint(bool v) {
    assign(largePrint_, "largePrint", v, false);
} // view-only
void Store::setNotifyOnReset(bool v) {
    assign(notifyOnReset_, "notifyOnReset", v);
}

std::optional<std::string> Store::detectedPlanID() const {
    const int64_t now = PosixFile::realNowNs();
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
    if (planID_ == "auto") return Plan::by(detectedPlanID().value_or("pro"));
    return Plan::by(planID_);
}

std::optional<std::string> Store::string(const std::string& key) const {
    return asString(stored_, key);
}
std::optional<bool> Store::boolean(const std::string& key) const {
    return asBool(stored_, key);
}
std::optional<int64_t> Store::integer(const std::string& key) const {
    return asInteger(stored_, key);
}
std::optional<double> Store::number(const std::string& key) const {
    return asNumber(stored_, key);
}
void Store::setString(const std::string& key, const std::string& v) {
    save(key, v);
}
void Store::setBoolean(const std::string& key, bool v) {
    save(key, v);
}
void Store::setInteger(const std::string& key, int64_t v) {
    save(key, v);
}
void Store::setNumber(const std::string& key, double v) {
    save(key, v);
}

int Store::observe(Observer o) {
    const int h = nextHandle_++;
    observers_.emplace(h, std::move(o));
    return h;
}

void Store::unobserve(int handle) {
    observers_.erase(handle);
}

std::optional<std::string> Store::peekString(const std::string& settingsFile,
                                             const std::string& key) {
    json o;
    if (readSettings(settingsFile, o) != FileState::Object) return std::nullopt;
    return asString(o, key);
}
