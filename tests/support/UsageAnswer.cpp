/*
 * Builds the JSON text of a usage answer from the figures a test has set. The shape decides
 * whether the named members, the "limits" list or both are written, and both draw on the same
 * percentages and reset offsets. Reset times are formatted by one helper, counting from a fixed
 * moment or the system clock.
 */
#include "support/UsageAnswer.hpp"

#include <nlohmann/json.hpp>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace testsupport {

// A fixed start gives a repeatable result: 60 seconds from 1000000000 is
// "2001-09-09T01:47:40.000000+00:00".
std::string serviceTime(int64_t secondsFromNow, int64_t from) {
    using namespace std::chrono;
    const auto base = from ? system_clock::time_point(seconds(from)) : system_clock::now();
    const auto t = base + seconds(secondsFromNow);
    const std::time_t s = system_clock::to_time_t(t);
    const auto micros = duration_cast<microseconds>(t.time_since_epoch()).count() % 1000000;
    std::tm tm{};
    gmtime_r(&s, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%06lld+00:00", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  static_cast<long long>(micros));
    return buf;
}

// While `now` is 0 each reset time reads the clock afresh, so the two forms may differ by
// microseconds; a set `now` makes them equal.
std::string UsageAnswer::body() const {
    using nlohmann::json;
    json o = json::object();
    const auto window = [this](double used, int64_t in) {
        return json{{"utilization", used}, {"resets_at", serviceTime(in, now)}};
    };
    if (shape != Shape::limitsOnly) {
        o["five_hour"] = window(session, sessionIn);
        // A missing week stays here as null, whereas the list below leaves its entry out.
        o["seven_day"] = week ? window(*week, weekIn) : json(nullptr);
        o["seven_day_opus"] = nullptr;
        o["seven_day_sonnet"] = nullptr;
        if (modelWeek) {
            // The model name is lowercased into the key: "Fable" gives "seven_day_fable".
            std::string key = "seven_day_";
            for (const char c : model) key += static_cast<char>(std::tolower(c));
            o[key] = window(*modelWeek, modelIn);
        }
        o["extra_usage"] = {{"is_enabled", false},
                            {"monthly_limit", nullptr},
                            {"used_credits", nullptr},
                            {"utilization", nullptr}};
    }
    if (shape != Shape::olderMembers) {
        const auto entry = [this](const char* kind, const char* group, double used, int64_t in) {
            return json{{"kind", kind},
                        {"group", group},
                        {"percent", used},
                        {"severity", used >= 100 ? "warning" : "normal"},
                        {"resets_at", serviceTime(in, now)},
                        {"scope", nullptr},
                        {"is_active", false}};
        };
        json limits = json::array({entry("session", "session", session, sessionIn)});
        if (week) limits.push_back(entry("weekly_all", "weekly", *week, weekIn));
        if (modelWeek) {
            json scoped = entry("weekly_scoped", "weekly", *modelWeek, modelIn);
            // Replaces the null scope every entry starts with; only the one-model week names a
            // model.
            scoped["scope"] = {{"model", {{"id", nullptr}, {"display_name", model}}},
                               {"surface", nullptr}};
            scoped["is_active"] = modelActive;
            limits.push_back(scoped);
        }
        o["limits"] = limits;
    }
    return o.dump();
}

} // namespace testsupport
