/*
 * Lays a report's rows on an even line of days, weeks or months, fills the gaps with empty rows
 * and words the stretch for display. of() turns each label into a number through Steps and walks
 * from the first place drawn to the last; text() reads the resulting rows and period count.
 */
#include "core/report/ChartSpan.hpp"

#include <algorithm>
#include <map>

namespace {

// A period's place on a line of periods of its kind, and back: days, weeks (7 days apart from
// the first's day) or months.
struct Steps {
    ReportKind kind;
    bool months() const { return kind == ReportKind::monthly; }
    int64_t step() const { return kind == ReportKind::weekly ? 7 : 1; }
    std::optional<int64_t> at(const std::string& label) const {
        // A month's label gets a first day so that it parses as a date.
        const auto d = LocalDate::parse(months() ? label + "-01" : label);
        if (!d) return std::nullopt;
        return months() ? d->monthIndex() : d->daysSinceEpoch();
    }
    std::string label(int64_t i) const {
        return months() ? LocalDate::fromMonthIndex(i).text(false) : LocalDate::fromDays(i).text();
    }
};

} // namespace

ChartSpan ChartSpan::of(const Report& report, size_t most) {
    ChartSpan span;
    span.kind = report.kind;
    const Steps steps{report.kind};
    std::map<int64_t, const ReportRow*> byPlace;
    for (const ReportRow& r : report.rows)
        if (const auto i = steps.at(r.label)) byPlace[*i] = &r;
    // With `most` at 0, most - 1 below would wrap, so this ends with no rows.
    if (byPlace.empty() || most == 0) return span;
    const int64_t first = byPlace.begin()->first, last = byPlace.rbegin()->first;
    span.periods = static_cast<size_t>((last - first) / steps.step() + 1);
    // Days 0 to 119 with `most` 36 start at 119 - 35 = 84, which gives 36 rows. Counting back from
    // the last in whole steps keeps weeks on their days.
    const int64_t from = std::max(first, last - static_cast<int64_t>(most - 1) * steps.step());
    for (int64_t i = from; i <= last; i += steps.step()) {
        const auto it = byPlace.find(i);
        if (it != byPlace.end()) {
            span.rows.push_back(*it->second);
            span.totals.add(it->second->sums);
        } else {
            ReportRow empty;
            empty.label = steps.label(i);
            span.rows.push_back(std::move(empty));
        }
    }
    // The first four characters of a label are its year.
    span.crossesYears = span.rows.front().label.compare(0, 4, span.rows.back().label, 0, 4) != 0;
    return span;
}

std::string ChartSpan::text() const {
    if (rows.empty()) return "";
    const char* unit = kind == ReportKind::weekly    ? "week"
                       : kind == ReportKind::monthly ? "month"
                                                     : "day";
    std::string out = rows.front().label;
    // A week's row is named for its first day: the span ends on its last.
    std::string end = rows.back().label;
    if (kind == ReportKind::weekly)
        if (const auto d = LocalDate::parse(end))
            end = LocalDate::fromDays(d->daysSinceEpoch() + 6).text();
    if (end != out) out += " \u2013 " + end;
    out += ", ";
    if (leftOut()) out += std::to_string(rows.size()) + " of ";
    return out + std::to_string(periods) + " " + unit + (periods == 1 ? "" : "s");
}
