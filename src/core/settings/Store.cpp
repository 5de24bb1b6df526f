#include "core/settings/Store.hpp"

#include "core/service/Account.hpp"
#include "core/service/LiveCache.hpp"
#include "core/system/Paths.hpp"
#include "core/system/PosixFile.hpp"
#include "core/usage/LogSummary.hpp"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using nlohmann::json;

namespace {

// A settings file is a few hundred bytes; anything far larger is not one.
constexpr size_t kMaxSettings = size_t(1) << 20;

enum class FileState { Missing, Object, Malformed, Unreadable };

// Reads the settings object. An empty file counts as an empty object. `why` says what made
// a file unreadable.
FileState readSettings(const std::string& path, json& out, std::string* why = nullptr) {
    PosixFile::SmallFile f = PosixFile::readSmall(path, kMaxSettings);
    using S = PosixFile::SmallFile::Status;
    if (f.status == S::missing) return FileState::Missing;
    if (!f.ok()) {
        if (why) *why = f.why();
        return FileState::Unreadable;
    }
    if (f.text.find_first_not_of(" \t\r\n") == std::string::npos) {
        out = json::object();
        return FileState::Object;
    }
    json parsed = json::parse(f.text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) return FileState::Malformed;
    out = std::move(parsed);
    return FileState::Object;
}

// Sets one key of a settings object; a null value removes it.
void put(json& o, const std::string& key, const json& value) {
    if (value.is_null())
        o.erase(key);
    else
        o[key] = value;
}

// Keeps a damaged file for the user to look at instead of overwriting it.
bool keepAside(const std::string& path) {
    return std::rename(path.c_str(), (path + ".bad").c_str()) == 0;
}

// The lock every writer of the settings file takes; released when the object goes.
class SettingsLock {
public:
    explicit SettingsLock(const std::string& settingsFile)
        : fd_(PosixFile::open(settingsFile + ".lock", O_RDWR | O_CREAT, 0600)) {
        if (fd_) ::flock(fd_.get(), LOCK_EX);
    }

private:
    PosixFile::Fd fd_; // closing it releases the lock
};

// The apiBaseURL a settings file names receives the user's token: a file others could have
// changed is not trusted for it. Why not, as the user is told, when it names one.
std::optional<std::string> distrustedEndpoint(const std::string& settingsFile,
                                              const json& settings) {
    const auto it = settings.find(Settings::apiBaseURL.name);
    if (it == settings.end() || !it->is_string() || *it == Settings::kDefaultApiBaseURL)
        return std::nullopt;
    const auto why = PosixFile::othersMayChange(settingsFile);
    if (!why) return std::nullopt;
    return "The settings in " + settingsFile + " name an apiBaseURL, but " + *why +
           ", so another user could have set it to receive your token. The default endpoint " +
           Settings::kDefaultApiBaseURL + " is used instead.";
}

} // namespace

Store::Locations Store::userLocations() {
    // No projects folder of its own: Claude Code's folders, unless the settings name one.
    return {Paths::settingsFile(), Account::configPath(), std::string(), LiveCache::path(),
            LogSummary::path()};
}

Store::Locations Store::userLocationsReadOnly() {
    Locations where = userLocations();
    where.writable = false;
    return where;
}

Store& Store::shared() {
    static Store store(userLocations());
    return store;
}

Store::Store(Locations where, const Clock& clock) : where_(std::move(where)), clock_(clock) {
    if (where_.writable) {
        const SettingsLock lock(where_.settingsFile); // no writer is half way now
        PosixFile::removeStaleTemporaries(where_.settingsFile);
    }
    json loaded;
    std::string why;
    switch (readSettings(where_.settingsFile, loaded, &why)) {
    case FileState::Object:
        stored_ = std::move(loaded);
        break;
    case FileState::Malformed:
        if (!where_.writable)
            tell("The settings in " + where_.settingsFile +
                 " could not be read as settings (they are not one JSON object). The defaults "
                 "are in use.");
        else if (keepAside(where_.settingsFile))
            tell("The settings in " + where_.settingsFile +
                 " could not be read as settings. The file was moved to " + where_.settingsFile +
                 ".bad and the defaults are in use.");
        break;
    case FileState::Unreadable:
        tell("Cannot read the settings in " + where_.settingsFile + " (" + why +
             "). The defaults are in use" +
             (where_.writable ? ", and changes are not saved until the file can be read." : "."));
        break;
    case FileState::Missing:
        break;
    }
    std::apply([this](const auto&... key) { (load(key), ...); }, Settings::all());
    if (const auto why = distrustedEndpoint(where_.settingsFile, stored_)) {
        values_[index(Settings::apiBaseURL.id)] = std::string(Settings::kDefaultApiBaseURL);
        tell(*why);
    }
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
    if (!std::isfinite(ms) || std::fabs(ms) > 9.0e15) return std::nullopt;
    return Time::fromMillis(static_cast<int64_t>(ms));
}

json Store::encode(const std::optional<double>& v) {
    return v ? json(*v) : json();
}

json Store::encode(TimePoint v) {
    return static_cast<double>(Time::toMillis(v)) / 1000.0;
}

void Store::save(const std::string& key, json value) {
    put(stored_, key, value);
    if (!where_.writable) return;
    unsaved_[key] = std::move(value);
    const std::string failure = writeUnsaved();
    if (failure.empty()) {
        unsaved_ = json::object();
        lastFailure_.clear();
    } else if (failure != lastFailure_) {
        lastFailure_ = failure;
        tell("Dramwell could not save its settings: " + failure +
             ". The change holds until Dramwell quits and is saved with the next one that can be "
             "written.");
    }
}

std::string Store::writeUnsaved() {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(where_.settingsFile).parent_path(),
                                        ec);
    // Another process (a second instance, "--render") may write too: take the lock, apply the
    // changes to what is on disk, and replace the file whole so it is never half written.
    const SettingsLock lock(where_.settingsFile);
    json base;
    std::string why;
    switch (readSettings(where_.settingsFile, base, &why)) {
    case FileState::Object:
        break;
    case FileState::Missing:
        base = json::object();
        break;
    case FileState::Malformed:
        // Read and found damaged: kept for the user, and replaced by what this process holds.
        if (keepAside(where_.settingsFile))
            tell("The settings in " + where_.settingsFile +
                 " were damaged. The file was moved to " + where_.settingsFile +
                 ".bad and replaced by the settings in use.");
        base = stored_;
        break;
    case FileState::Unreadable:
        // Never replaced: the user's settings are in it, only this process cannot see them.
        return "cannot read " + where_.settingsFile + " (" + why + ")";
    }
    for (const auto& [key, value] : unsaved_.items()) put(base, key, value);
    if (const int err = PosixFile::writeAtomically(where_.settingsFile, base.dump(2) + "\n"))
        return "cannot write " + where_.settingsFile + " (" + std::strerror(err) + ")";
    stored_ = std::move(base);
    return {};
}

void Store::tell(const std::string& message) const {
    if (onNotice_)
        onNotice_(message);
    else
        notices_.push_back(message);
}

void Store::setNoticeHandler(std::function<void(const std::string&)> handler) {
    onNotice_ = std::move(handler);
    if (!onNotice_) return;
    for (const std::string& m : std::exchange(notices_, {})) onNotice_(m);
}

void Store::notify(const SettingInfo& key) {
    const auto copy = observers_; // observers may come and go while being told
    for (const auto& [handle, o] : copy)
        if (observers_.count(handle)) o(key);
}

std::optional<std::string> Store::detectedPlanID() const {
    const TimePoint now = clock_.now();
    const PosixFile::FileStamp stamp = PosixFile::FileStamp::at(where_.claudeConfig);
    if (configStamp_ && *configStamp_ == stamp) return detectedPlan_;
    detectedPlan_.reset();
    if (stamp.exists) {
        std::string why;
        if (const auto tier = Account::detectedTier(where_.claudeConfig, &why))
            detectedPlan_ = Account::planIDForTier(*tier);
        if (!why.empty() && why != configProblem_)
            tell("Cannot read the account in " + where_.claudeConfig + " (" + why +
                 "); the plan is taken as Pro until it can be read.");
        configProblem_ = why;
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

std::optional<json> Store::peekRaw(const std::string& settingsFile, const char* key) {
    json o;
    if (readSettings(settingsFile, o) != FileState::Object) return std::nullopt;
    const auto it = o.find(key);
    if (it == o.end()) return std::nullopt;
    return *it;
}
