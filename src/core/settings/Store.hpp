#pragma once

// core/settings: the settings store and its typed keys, the plans whose budgets they pick, and
// the login item.

#include "core/settings/Plan.hpp"
#include "core/settings/SettingKeys.hpp"
#include "core/system/Clock.hpp"
#include "core/system/PosixFile.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

// The user's settings and the program's remembered state, held in memory and mirrored to one
// JSON object in the settings file, by the keys of SettingKeys.hpp. Every assignment is written
// at once and then told to the observers, synchronously. Main thread only.
class Store {
public:
    static constexpr const char* changed = "BrimletSettingsChanged";

    struct Locations {
        std::string settingsFile;    // the JSON object of settings
        std::string claudeConfig;    // ~/.claude.json, for the detected plan
        std::string projectsFolder;  // default of projectsPath
        std::string liveCache = {};  // the live reading shared with other processes; none: kept
                                     // to itself
        std::string logSummary = {}; // what the logs held, for the next start; none: not kept
        // Off for previews: the settings are read, changes stay in memory, and a damaged
        // file is left where it is.
        bool writable = true;
    };

    // The one store of the process, with the user's locations; created on first use.
    static Store& shared();
    // The user's locations, as shared() uses them.
    static Locations userLocations();
    // The same, read and never written (previews, status lines).
    static Locations userLocationsReadOnly();

    explicit Store(Locations where, const Clock& clock = Clock::system());
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // The value in memory, always within its key's range.
    template <class T> const T& get(const SettingKey<T>& key) const {
        return std::get<T>(values_[index(key.id)]);
    }
    // Brings the value into range, keeps it, writes it, then tells the observers, which
    // therefore already see it. Assigning the value a key already has still writes and tells.
    template <class T> void set(const SettingKey<T>& key, std::type_identity_t<T> value) {
        value = key.bound(std::move(value));
        values_[index(key.id)] = value;
        save(key.name, encode(value));
        notify(key);
    }

    // The plan in force: planID, or with "auto" the signed-in account's plan (else "pro").
    // Re-reads ~/.claude.json only when the file is not the one read last time (identity, size,
    // change times), so a steady file costs one stat.
    Plan plan() const;

    const Locations& locations() const { return where_; }
    const Clock& clock() const { return clock_; }

    // Things the user must be told: a settings file that could not be read, was moved aside
    // as damaged, or could not be written (once per cause, until a write works again).
    // Messages from before a handler was set are handed to it at once.
    void setNoticeHandler(std::function<void(const std::string&)> handler);

    // Observers of changes, told which key changed. Returns a handle for unobserve.
    using Observer = std::function<void(const SettingInfo&)>;
    int observe(Observer o);
    void unobserve(int handle);

    // One key read straight from a settings file, without starting a store (the command-line
    // modes use no store): none when absent, of another type or unreadable.
    template <class T>
    static std::optional<T> peek(const std::string& settingsFile, const SettingKey<T>& key) {
        const auto raw = peekRaw(settingsFile, key.name);
        if (!raw) return std::nullopt;
        auto v = decode<T>(*raw);
        if (v) v = key.bound(std::move(*v));
        return v;
    }

    // A key's JSON as the file holds it, for keys that are no setting of the store's (the
    // reports' "prices"); none when absent or the file unreadable.
    static std::optional<nlohmann::json> peekRaw(const std::string& settingsFile, const char* key);

private:
    using Value =
        std::variant<std::string, bool, int64_t, double, std::optional<double>, TimePoint>;
    static size_t index(SettingId id) { return static_cast<size_t>(id); }

    // A value as the file holds it, and back. A value of another type reads as none; an
    // integer reads as a double where a double is asked for.
    template <class T> static std::optional<T> decode(const nlohmann::json& v);
    static nlohmann::json encode(const std::string& v) { return v; }
    static nlohmann::json encode(bool v) { return v; }
    static nlohmann::json encode(int64_t v) { return v; }
    static nlohmann::json encode(double v) { return v; }
    static nlohmann::json encode(const std::optional<double>& v);
    static nlohmann::json encode(TimePoint v);

    template <class T> void load(const SettingKey<T>& key);
    // Writes one key; a null value removes it. A write that fails is tried again, with the
    // keys it held, at the next change.
    void save(const std::string& key, nlohmann::json value);
    // The changes not yet on disk applied to the file; why not, when that failed.
    std::string writeUnsaved();
    void tell(const std::string& message) const;
    void notify(const SettingInfo& key);

    Locations where_;
    const Clock& clock_;
    nlohmann::json stored_ = nlohmann::json::object();
    nlohmann::json unsaved_ = nlohmann::json::object(); // key -> value, null for removed
    std::string lastFailure_;
    std::function<void(const std::string&)> onNotice_;
    mutable std::vector<std::string> notices_;
    mutable std::string configProblem_; // why ~/.claude.json could not be read, last time
    std::array<Value, kSettingCount> values_;

    std::map<int, Observer> observers_;
    int nextHandle_ = 1;

    mutable std::optional<PosixFile::FileStamp> configStamp_;
    mutable std::optional<std::string> detectedPlan_;
    std::optional<std::string> detectedPlanID() const;
};
