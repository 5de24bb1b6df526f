#pragma once

#include "core/report/Report.hpp"

#include <cstddef>
#include <string>
#include <vector>

// The periods a report's chart draws: in date order, those without usage between them too (an
// empty row), the latest `most` of them; and their totals, which the chart's header gives.
struct ChartSpan {
    ReportKind kind = ReportKind::daily;
    std::vector<ReportRow> rows;
    Sums totals;               // of the rows drawn
    size_t periods = 0;        // from the report's first period to its last, those drawn among them
    bool crossesYears = false; // the rows drawn lie in more than one year

    static constexpr size_t kMost = 36;
    static ChartSpan of(const Report& report, size_t most = kMost);

    // "2026-01-28 – 2026-03-03, 36 of 120 days" ("…, 3 days" when all are drawn); "" for none.
    std::string text() const;
    bool leftOut() const { return rows.size() < periods; }
};
