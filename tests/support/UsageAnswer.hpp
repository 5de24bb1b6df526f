#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace testsupport {

// An answer of the usage endpoint with the figures a test needs, in one of the shapes the
// service sends (tests/fixtures/oauth-usage has real ones): the older members alone, both
// forms at once (what it sends today), or the "limits" list alone.
struct UsageAnswer {
    enum class Shape { olderMembers, bothForms, limitsOnly };
    Shape shape = Shape::bothForms;
    double session = 29;      // percent used
    int64_t sessionIn = 3600; // seconds from now to its reset
    std::optional<double> week = 26;
    int64_t weekIn = 4 * 86400;
    // A week of one model: none, or its percent used.
    std::optional<double> modelWeek;
    std::string model = "Fable";
    int64_t modelIn = 3 * 86400;
    bool modelActive = false; // the service marks it as the limit that binds
    // The moment the reset times count from, in seconds since 1970; 0 for the system's now.
    int64_t now = 0;

    std::string body() const;
};

// `from` + seconds as the service writes a reset time ("2026-07-11T15:59:59.600000+00:00");
// `from` 0 is the system's now.
std::string serviceTime(int64_t seconds, int64_t from = 0);

} // namespace testsupport
