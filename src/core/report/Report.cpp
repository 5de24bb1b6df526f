#include "core/report/Report.hpp"

#include "core/usage/BlockWalk.hpp"

#include <algorithm>
#include <ctime>
#include <map>
#include <set>

namespace {

// Days from 1970-01-01 and back, for the proleptic Gregorian calendar.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The local calendar day of a time, with the bounds of the last day looked up kept: responses
// come in date order, so most fall on the day before them.
class LocalCalendar {
public:
    LocalDate dateOf(int64_t ms) {
        if (ms >= from_ && ms < to_) return date_;
        const int64_t secs = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
        time_t t = static_cast<time_t>(secs);
        tm local{};
        localtime_r(&t, &local);
        date_ = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
        tm start = local;
        start.tm_hour = start.tm_min = start.tm_sec = 0;
        start.tm_isdst = -1;
        tm next = start;
        next.tm_mday += 1;
        next.tm_isdst = -1;
        from_ = static_cast<int64_t>(mktime(&start)) * 1000;
        to_ = static_cast<int64_t>(mktime(&next)) * 1000;
        if (!(ms >= from_ && ms < to_)) from_ = to_ = 0; // a day mktime cannot tell: no cache
        return date_;
    }

private:
    int64_t from_ = 0, to_ = 0;
    LocalDate date_;
};

// "2026-02-12 14:00" in the process's zone.
std::string localMinute(int64_t ms) {
    const int64_t secs = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
    time_t t = static_cast<time_t>(secs);
    tm local{};
    localtime_r(&t, &local);
    char out[32];
    std::strftime(out, sizeof out, "%Y-%m-%d %H:%M", &local);
    return out;
}

bool projectMatches(const std::string& folder, const std::string& path, const std::string& wanted) {
    if (wanted.empty() || folder == wanted || path == wanted) return true;
    const size_t slash = path.rfind('/');
    return slash != std::string::npos && path.substr(slash + 1) == wanted;
}

// Rows under construction: their sums by model.
struct Group {
    ReportRow row;
    std::map<std::string, Sums> byModel;
    bool any = false;
    void add(const Response& r, const Sums& s) {
        if (!any || r.ms < Time::toMillis(row.first)) row.first = Time::fromMillis(r.ms);
        if (!any || r.ms > Time::toMillis(row.last)) row.last = Time::fromMillis(r.ms);
        any = true;
        row.sums.add(s);
        byModel[r.model.str()].add(s);
    }
    ReportRow finish(bool breakdown) {
        for (auto& [model, sums] : byModel) {
            row.models.push_back(model);
            if (breakdown) row.byModel.emplace_back(model, sums);
        }
        return std::move(row);
    }
};

// The first day of the period holding `d`.
LocalDate periodStart(const LocalDate& d, ReportKind kind, bool weekStartsSunday) {
    if (kind == ReportKind::monthly) return {d.year, d.month, 1};
    if (kind != ReportKind::weekly) return d;
    const int back = (d.weekday() - (weekStartsSunday ? 0 : 1) + 7) % 7;
    return LocalDate::fromDays(d.daysSinceEpoch() - back);
}

void blockRows(const std::vector<const Response*>& in, const std::vector<Sums>& sums,
               const ReportOptions& o, TimePoint now, std::vector<Group>& groups) {
    const double w = BlockWalk::windowMillis(o.windowHours);
    BlockWalk::State st;
    for (size_t i = 0; i < in.size(); ++i) {
        const Response& r = *in[i];
        if (BlockWalk::step(st, Time::fromMillis(r.ms), r.tokens(), w)) {
            groups.emplace_back();
            groups.back().row.label = localMinute(Time::toMillis(st.start));
            groups.back().row.start = st.start;
            groups.back().row.end = Time::fromMillis(
                BlockWalk::addWrap(Time::toMillis(st.start), static_cast<int64_t>(w)));
        }
        groups.back().add(r, sums[i]);
    }
    if (groups.empty()) return;
    ReportRow& last = groups.back().row;
    UsageBlock b;
    b.end = last.end;
    b.lastActivity = last.last;
    if (!BlockWalk::isActive(b, w, now)) return;
    last.active = true;
    const int64_t nowMs = Time::toMillis(now);
    last.minutesLeft = (Time::toMillis(last.end) - nowMs) / 60000;
    const double minutes =
        std::max(1.0, static_cast<double>(nowMs - Time::toMillis(last.first)) / 60000.0);
    last.tokensPerMinute = static_cast<double>(last.sums.total()) / minutes;
    const double left = static_cast<double>(Time::toMillis(last.end) - nowMs) / 60000.0;
    last.projectedTotal =
        last.sums.total() + static_cast<int64_t>(last.tokensPerMinute * std::max(0.0, left));
}

} // namespace

std::string LocalDate::text(bool dayToo) const {
    char out[16];
    if (dayToo)
        std::snprintf(out, sizeof out, "%04d-%02d-%02d", year, month, day);
    else
        std::snprintf(out, sizeof out, "%04d-%02d", year, month);
    return out;
}

std::optional<LocalDate> LocalDate::parse(std::string_view t) {
    if (t.size() != 10 || t[4] != '-' || t[7] != '-') return std::nullopt;
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (t[i] < '0' || t[i] > '9') return std::nullopt;
    auto num = [&](size_t at, size_t n) {
        int v = 0;
        for (size_t i = at; i < at + n; ++i) v = v * 10 + (t[i] - '0');
        return v;
    };
    const LocalDate d{num(0, 4), num(5, 2), num(8, 2)};
    if (d.month < 1 || d.month > 12 || d.day < 1) return std::nullopt;
    if (fromDays(d.daysSinceEpoch()) != d) return std::nullopt; // 2026-02-30 and the like
    return d;
}

int64_t LocalDate::daysSinceEpoch() const {
    return daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
}

LocalDate LocalDate::fromDays(int64_t z) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}

int LocalDate::weekday() const {
    return static_cast<int>((daysSinceEpoch() % 7 + 11) % 7); // 1970-01-01 was a Thursday
}

int64_t Sums::total() const {
    uint64_t t = static_cast<uint64_t>(input) + static_cast<uint64_t>(output);
    t += static_cast<uint64_t>(creation) + static_cast<uint64_t>(cacheRead);
    return static_cast<int64_t>(t);
}

void Sums::add(const Sums& o) {
    input = BlockWalk::addWrap(input, o.input);
    output = BlockWalk::addWrap(output, o.output);
    creation = BlockWalk::addWrap(creation, o.creation);
    cacheRead = BlockWalk::addWrap(cacheRead, o.cacheRead);
    cost += o.cost;
    priced = priced || o.priced;
    unpriced = unpriced || o.unpriced;
}

namespace UsageReport {

Sums sumsOf(const Response& r, const PriceTable& prices) {
    Sums s{r.input, r.output, r.creation, r.cacheRead, 0, false, false};
    if (r.ownCost) {
        s.cost = r.cost;
        s.priced = true;
    } else if (const auto p = prices.find(r.model.str())) {
        s.cost =
            (static_cast<double>(r.input) * p->input + static_cast<double>(r.output) * p->output +
             static_cast<double>(r.creation) * p->cacheWrite +
             static_cast<double>(r.cacheRead) * p->cacheRead) /
            1e6;
        s.priced = true;
    } else {
        s.unpriced = true;
    }
    return s;
}

Report build(const ReportLogs& logs, const ReportOptions& o, const PriceTable& prices,
             TimePoint now) {
    Report out;
    out.kind = o.kind;
    std::vector<std::string> paths;
    std::vector<bool> projectIn;
    for (const std::string& folder : logs.projects) {
        paths.push_back(ReportLogsRead::projectPath(folder));
        projectIn.push_back(projectMatches(folder, paths.back(), o.project));
    }

    // In date order (then as read), within the project and the days asked for.
    std::vector<const Response*> in;
    in.reserve(logs.responses.size());
    for (const Response& r : logs.responses)
        if (projectIn[logs.projectOfFile[r.file]]) in.push_back(&r);
    std::sort(in.begin(), in.end(), [](const Response* a, const Response* b) {
        if (a->ms != b->ms) return a->ms < b->ms;
        return a->file != b->file ? a->file < b->file : a->line < b->line;
    });
    LocalCalendar calendar;
    std::vector<LocalDate> days;
    days.reserve(in.size());
    size_t kept = 0;
    for (const Response* r : in) {
        const LocalDate d = calendar.dateOf(r->ms);
        if ((o.since && d < *o.since) || (o.until && d > *o.until)) continue;
        in[kept++] = r;
        days.push_back(d);
    }
    in.resize(kept);
    std::vector<Sums> sums(in.size());
    std::set<std::string> unpriced;
    for (size_t i = 0; i < in.size(); ++i) {
        sums[i] = sumsOf(*in[i], prices);
        if (sums[i].unpriced) unpriced.insert(in[i]->model.str());
        out.totals.add(sums[i]);
    }
    out.unpricedModels.assign(unpriced.begin(), unpriced.end());

    std::vector<Group> groups;
    if (o.kind == ReportKind::blocks) {
        blockRows(in, sums, o, now, groups);
    } else if (o.kind == ReportKind::session) {
        std::map<std::string, Group> bySession;
        for (size_t i = 0; i < in.size(); ++i) {
            Group& g = bySession[in[i]->session.str()];
            if (!g.any) {
                g.row.label = in[i]->session.str();
                g.row.project = paths[logs.projectOfFile[in[i]->file]];
            }
            g.add(*in[i], sums[i]);
        }
        for (auto& [id, g] : bySession) groups.push_back(std::move(g));
        std::stable_sort(groups.begin(), groups.end(),
                         [](const Group& a, const Group& b) { return a.row.last < b.row.last; });
    } else {
        std::map<LocalDate, Group> byPeriod;
        for (size_t i = 0; i < in.size(); ++i) {
            const LocalDate start = periodStart(days[i], o.kind, o.weekStartsSunday);
            Group& g = byPeriod[start];
            if (!g.any) g.row.label = start.text(o.kind != ReportKind::monthly);
            g.add(*in[i], sums[i]);
        }
        for (auto& [day, g] : byPeriod) groups.push_back(std::move(g));
    }
    for (Group& g : groups) out.rows.push_back(g.finish(o.breakdown));
    if (o.descending) std::reverse(out.rows.begin(), out.rows.end());
    return out;
}

} // namespace UsageReport
