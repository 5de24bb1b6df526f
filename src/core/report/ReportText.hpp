#pragma once

#include "core/report/Report.hpp"

#include <string>

// A report as people read it (a table for an 80-column terminal) and as programs read it (JSON
// of a fixed shape, described in the README).
namespace ReportText {

// What the report was asked for, to say so in its heading and its JSON.
struct Context {
    std::string timeZone; // the zone's name
    std::optional<LocalDate> since, until;
    std::string project;
    double windowHours = 5; // a block's length, for its heading
    std::string session;    // the session asked for
    bool noCost = false;    // costs left out
};

// The table, its totals row and its notes; `colour` for a terminal that takes it.
std::string table(const Report& r, const Context& c, bool colour, size_t width = 80);
// Bytes that are not UTF-8 (in a folder's name, the zone's) are written as U+FFFD, and
// *replaced says so.
std::string json(const Report& r, const Context& c, bool* replaced = nullptr);

// 1234567 as "1,234,567".
std::string grouped(int64_t n);
// What of a model's use has no price: "opus-4-6's fast responses", or the model alone when
// nothing of it has one (Unpriced's bits).
std::string missingPrice(const std::string& model, uint8_t unpriced);
// A model's name shortened for a table: "claude-" and a date at the end left out.
std::string shortModel(const std::string& model);
// `s` in at most `width` characters (UTF-8), ended with "…" when cut; `fromLeft` keeps the end.
std::string fit(const std::string& s, size_t width, bool fromLeft = false);

} // namespace ReportText
