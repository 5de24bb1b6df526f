/*
 * Checks which stretch of a report the chart draws and how its header describes it. The helpers
 * build a Report from labelled rows, and ChartSpan::of turns that into at most 36 periods in a
 * row, with empty ones filled in, along with their totals and text.
 */
#include "core/report/ChartSpan.hpp"

#include <gtest/gtest.h>

namespace {

ReportRow row(const std::string& label, int64_t output) {
    ReportRow r;
    r.label = label;
    r.sums.output = output;
    r.sums.priced = true;
    // Cost is tied to output, so the expected cost of any set of rows follows from its output sum.
    r.sums.cost = static_cast<double>(output) / 100;
    return r;
}

Report report(ReportKind kind, std::vector<ReportRow> rows) {
    Report r;
    r.kind = kind;
    r.rows = std::move(rows);
    // The totals cover all rows given, which lets a test tell them from the totals of the span.
    for (const auto& x : r.rows) r.totals.add(x.sums);
    return r;
}

// The chart's header gives the totals of the bars it draws and says which periods they are.
TEST(ChartSpan, TheHeaderIsThatOfTheBarsDrawn) {
    std::vector<ReportRow> days;
    int64_t lastOnes = 0;
    for (int d = 0; d < 120; d += 2) { // every other day of 120: 2026-01-01 … 2026-04-29
        const std::string label =
            LocalDate::fromDays(LocalDate{2026, 1, 1}.daysSinceEpoch() + d).text();
        days.push_back(row(label, 1000 + d));
        // The last label is day 118, so the 36 days drawn are 83 to 118, and 120 - 36 - 1 = 83 is
        // the first. Only the even days have rows: 18 of the 36 bars are filled.
        if (d >= 120 - 36 - 1) lastOnes += 1000 + d;
    }
    const Report r = report(ReportKind::daily, days);
    const ChartSpan s = ChartSpan::of(r);
    ASSERT_EQ(s.rows.size(), 36u);
    // Counted from the first label to the last, gaps included: days 0 to 118.
    EXPECT_EQ(s.periods, 119u);
    EXPECT_EQ(s.totals.output, lastOnes);
    EXPECT_NEAR(s.totals.cost, static_cast<double>(lastOnes) / 100, 1e-9);
    EXPECT_LT(s.totals.output, r.totals.output);
    EXPECT_EQ(s.text(), "2026-03-25 \u2013 2026-04-29, 36 of 119 days");
    EXPECT_TRUE(s.leftOut());
}

TEST(ChartSpan, SaysEachKindsSpan) {
    // Periods without a row count too: 27 February to 1 March is 3 days. A weekly span ends on the
    // last day of its last week, so the week of 2027-01-04 gives 2027-01-10. January 2020 to
    // February 2026 is 6 * 12 + 2 = 74 months.
    const struct {
        ReportKind kind;
        std::vector<std::string> labels;
        std::string text;
        size_t rows;
        bool crossesYears;
    } cases[] = {
        {ReportKind::daily,
         {"2026-02-27", "2026-03-01"},
         "2026-02-27 \u2013 2026-03-01, 3 days",
         3,
         false},
        {ReportKind::daily, {"2026-02-27"}, "2026-02-27, 1 day", 1, false},
        {ReportKind::weekly,
         {"2026-12-21", "2027-01-04"},
         "2026-12-21 \u2013 2027-01-10, 3 weeks",
         3,
         true},
        {ReportKind::monthly, {"2025-11", "2026-02"}, "2025-11 \u2013 2026-02, 4 months", 4, true},
        // Years apart: only the last 36 months are drawn, most of them empty.
        {ReportKind::monthly,
         {"2020-01", "2026-02"},
         "2023-03 \u2013 2026-02, 36 of 74 months",
         36,
         true},
        {ReportKind::daily, {}, "", 0, false},
    };
    for (const auto& c : cases) {
        std::vector<ReportRow> rows;
        for (const auto& l : c.labels) rows.push_back(row(l, 1));
        const ChartSpan s = ChartSpan::of(report(c.kind, rows));
        EXPECT_EQ(s.text(), c.text);
        EXPECT_EQ(s.rows.size(), c.rows) << c.text;
        EXPECT_EQ(s.crossesYears, c.crossesYears) << c.text;
        // The case without labels has no last row or label, and back() on an empty vector is
        // undefined.
        if (!s.rows.empty()) {
            EXPECT_EQ(s.rows.back().label, c.labels.back()) << c.text;
        }
    }
}

} // namespace
