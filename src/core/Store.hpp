#pragma once

#include "core/Plan.hpp"
#include "core/PosixFile.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

// The user's settings, held in memory and mirrored to one JSON object in the settings file.
// Every assignment is written at once; all but largePrint then notify the observers,
// synchronously, so they already see the new value. Main thread only.
class Store {
public:
    static constexpr const char* changed = "BrimletSettingsChanged";

    struct Locations {
        std::string settingsFile;   // the JSON object of settings
        std::string claudeConfig;   // ~/.claude.json, for the detected plan
        std::string projectsFolder; // default of projectsPath
        // Off for previews: the settings are read, changes stay in memory, and a damaged
        // file is left where it is.
        bool writable = true;
    };

    // The one store of the process, with the user's locations; created on first use.
    static Store& shared();
    // The user's locations, as shared() uses them.
    static Locations userLocations();

    explicit Store(Locations where);
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    const std::string& planID() const { return planID_; }
    int64_t budget() const { return budget_; }
    double windowHours() const { return windowHours_; }
    bool includeCacheReads() const { return includeCacheReads_; }
    const std::string& themeID() const { return themeID_; }
    const std::string& projectsPath() const { return projectsPath_; }
    double refreshSeconds() const { return refreshSeconds_; }
    bool menuWeekly() const { return menuWeekly_; }
    bool largePrint() const { return largePrint_; }
    bool notifyOnReset() const { return notifyOnReset_; }

    void setPlanID(const std::string& v);
    void setBudget(int64_t v);
    void setWindowHours(double v);
    void setIncludeCacheReads(bool v);
    void setThemeID(const std::string& v);
    void setProjectsPath(const std::string& v);
    void setRefreshSeconds(double v);
    void setMenuWeekly(bool v);
    void setLargePrint(bool v);
    void setNotifyOnReset(bool v);

    // The plan in force: planID, or with "auto" the signed-in account's plan (else "pro").
    // Re-reads ~/.claude.json only when the file is not the one read last time (identity, size,
    // change times), so a steady file costs one stat.
    Plan plan() const;

    // Other keys of the same file ("notify.scheduledFor", "miniOpen", "miniX", "miniY",
    // "dismissedMovePrompt", "apiBaseURL"). A value of another type reads as absent; an
    // integer reads as a double where a double is asked for.
    std::optional<std::string> string(const std::string& key) const;
    std::optional<bool> boolean(const std::string& key) const;
    std::optional<int64_t> integer(const std::string& key) const;
    std::optional<double> number(const std::string& key) const;
    void setString(const std::string& key, const std::string& v);
    void setBoolean(const std::string& key, bool v);
    void setInteger(const std::string& key, int64_t v);
    void setNumber(const std::string& key, double v);
    void remove(const std::string& key);

    // Observers of the change notice. Returns a handle for unobserve.
    using Observer = std::function<void()>;
    int observe(Observer o);
    void unobserve(int handle);

    // One key read straight from a settings file, without starting a store (the command-line
    // modes use no store).
    static std::optional<std::string> peekString(const std::string& settingsFile,
                                                 const std::string& key);

    // Where the endpoint lives unless "apiBaseURL" says otherwise.
    static constexpr const char* defaultApiBaseURL = "https://api.anthropic.com";

private:
    // In memory, then saved, then (unless `announce` is off) the observers are told.
    template <class T>
    void assign(T& field, const char* key, const T& value, bool announce = true) {
        field = value;
        save(key, value);
        if (announce) notify();
    }
    void save(const std::string& key, nlohmann::json value);
    void rewrite(const std::function<void(nlohmann::json&)>& change);
    void notify();

    Locations where_;
    nlohmann::json stored_ = nlohmann::json::object();

    std::string planID_;
    int64_t budget_ = 0;
    double windowHours_ = 5.0;
    bool includeCacheReads_ = false;
    std::string themeID_;
    std::string projectsPath_;
    double refreshSeconds_ = 15.0;
    bool menuWeekly_ = false;
    bool largePrint_ = false;
    bool notifyOnReset_ = false;

    std::map<int, Observer> observers_;
    int nextHandle_ = 1;

    mutable std::optional<PosixFile::FileStamp> configStamp_;
    mutable std::optional<std::string> detectedPlan_;
    std::optional<std::string> detectedPlanID() const;
};
