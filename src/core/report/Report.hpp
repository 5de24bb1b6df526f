#pragma once

#include "core/report/Prices.hpp"
#include "core/report/ReportLogs.hpp"
#include "core/system/Time.hpp"

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class ReportKind { daily, weekly, monthly, session, blocks };

// Each kind by the word the command line takes and the JSON gives: "daily" … "blocks".
const char* reportKindName(ReportKind k);
std::optional<ReportKind> reportKindNamed(std::string_view word);

// A day of the calendar.
struct LocalDate {
    int year = 1970, month = 1, day = 1;
    auto operator<=>(const LocalDate&) const = default;
    // "2026-02-12"; with `dayToo` false "2026-02".
    std::string text(bool dayToo = true) const;
    // "YYYY-MM-DD" with a real day; none for anything else.
    static std::optional<LocalDate> parse(std::string_view text);
    int64_t daysSinceEpoch() const;
    static LocalDate fromDays(int64_t days);
    // The month's place on a line of months, year * 12 + month - 1; back, the month's first day.
    int64_t monthIndex() const;
    static LocalDate fromMonthIndex(int64_t months);
    int weekday() const; // 0 Sunday … 6 Saturday
};

struct ReportOptions {
    ReportKind kind = ReportKind::daily;
    std::optional<LocalDate> since, until; // both inclusive, in the report's zone
    bool breakdown = false;                // a row per model under each
    bool descending = false;
    bool weekStartsSunday = false;
    std::string project;    // only this project: its folder's name, its path or its last part
    double windowHours = 5; // of a block
    // The last `last` periods up to the one `now` is in (days for sessions and blocks); 0: all.
    int last = 0;
    static constexpr int kMostLast = 100000;
    bool activeOnly = false; // blocks: only the one under way
    bool byProject = false;  // a row per project under each
    std::string session;     // only the session with this id, or the one it starts
};

// Tokens by kind and what they cost.
struct Sums {
    int64_t input = 0, output = 0, creation = 0, cacheRead = 0;
    double cost = 0;       // of what has a price
    bool priced = false;   // some of it has a price
    bool unpriced = false; // some of it has none
    int64_t total() const;
    void add(const Sums& o);
};

struct ReportRow {
    // The period ("2026-02-12", the week's first day, "2026-02"), the session's id, or the
    // block's start in the report's zone ("2026-02-12 14:00").
    std::string label;
    std::string project;   // sessions: the project's path where it can be told, else its folder
    TimePoint first, last; // the first and last response
    // Blocks: the start and end, and for the block still under way, what is left of it.
    TimePoint start, end;
    bool active = false;
    int64_t minutesLeft = 0;
    double tokensPerMinute = 0;
    int64_t projectedTotal = 0;
    Sums sums;
    std::vector<std::string> models;                     // by name
    std::vector<std::pair<std::string, Sums>> byModel;   // with breakdown, by name
    std::vector<std::pair<std::string, Sums>> byProject; // with byProject, by path
};

struct Report {
    ReportKind kind = ReportKind::daily;
    std::vector<ReportRow> rows;
    Sums totals;
    std::vector<std::string> unpricedModels; // by name
    std::vector<uint8_t> unpricedWhat;       // of each: Unpriced's bits
    std::optional<LocalDate> since;          // where `last` put it
    std::string fault;                       // why there is no report (a session not found)
};

namespace UsageReport {

// Whether the report names projects by their working folders (ReportLogsRead::read's
// `projectPaths`): sessions name theirs, and --project may name one by its path.
bool needsProjectPaths(const ReportOptions& options);

// The report over responses read from the logs, in the process's time zone (TZ) at `now`.
Report build(const ReportLogs& logs, const ReportOptions& options, const PriceTable& prices,
             TimePoint now);

// What one response adds and costs at its model's prices (none: nobody prices it), and what
// of it has no rate (Unpriced's bits); its own stated cost comes first.
Sums sumsOf(const Response& r, const ModelPrices* prices, uint8_t* unpriced = nullptr);

} // namespace UsageReport
