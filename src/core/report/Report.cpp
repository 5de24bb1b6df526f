#include "core/report/Report.hpp"

#include "core/usage/BlockWalk.hpp"
#include "core/usage/HeldEntries.hpp"

#include <algorithm>
#include <ctime>
#include <map>
#include <unordered_map>
#include <utility>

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

// The local calendar day of a time. The days met so far are kept with their bounds: a report
// spans a few hundred days, and the zone's rules are asked once for each.
class LocalCalendar {
public:
    LocalDate dateOf(int64_t ms) {
        if (last_ < days_.size() && days_[last_].holds(ms)) return days_[last_].date;
        auto it = std::upper_bound(days_.begin(), days_.end(), ms,
                                   [](int64_t v, const Day& d) { return v < d.from; });
        if (it != days_.begin() && std::prev(it)->holds(ms)) {
            last_ = static_cast<size_t>(std::prev(it) - days_.begin());
            return days_[last_].date;
        }
        const Day d = lookUp(ms);
        if (!d.holds(ms)) return d.date; // a day the zone's rules cannot bound: not kept
        it = days_.insert(it, d);
        last_ = static_cast<size_t>(it - days_.begin());
        return d.date;
    }

private:
    struct Day {
        int64_t from = 0, to = 0; // [from, to) in milliseconds
        LocalDate date;
        bool holds(int64_t ms) const { return ms >= from && ms < to; }
    };
    static Day lookUp(int64_t ms) {
        const auto [from, to] = Time::localDay(Time::fromMillis(ms));
        const std::tm local = Time::localTm(Time::fromMillis(ms));
        return {Time::toMillis(from),
                Time::toMillis(to),
                {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday}};
    }
    std::vector<Day> days_;
    size_t last_ = 0;
};

// "2026-02-12 14:00" in the process's zone.
std::string localMinute(int64_t ms) {
    const std::tm local = Time::localTm(Time::fromMillis(ms));
    char out[32];
    std::strftime(out, sizeof out, "%Y-%m-%d %H:%M", &local);
    return out;
}

bool projectMatches(const std::string& folder, const std::string& path, const std::string& wanted) {
    if (wanted.empty() || folder == wanted || path == wanted) return true;
    const size_t slash = path.rfind('/');
    return slash != std::string::npos && path.substr(slash + 1) == wanted;
}

// Rows under construction: their sums by model number.
struct Group {
    ReportRow row;
    std::vector<std::pair<uint32_t, Sums>> byModel; // a handful: looked through
    bool any = false;
    void add(const Response& r, uint32_t model, const Sums& s) {
        if (!any || r.ms < Time::toMillis(row.first)) row.first = Time::fromMillis(r.ms);
        if (!any || r.ms > Time::toMillis(row.last)) row.last = Time::fromMillis(r.ms);
        any = true;
        row.sums.add(s);
        auto it = std::find_if(byModel.begin(), byModel.end(),
                               [&](const auto& m) { return m.first == model; });
        if (it == byModel.end()) it = byModel.insert(byModel.end(), {model, Sums{}});
        it->second.add(s);
    }
    ReportRow finish(bool breakdown, const std::vector<ModelName>& names) {
        std::vector<std::pair<std::string, Sums>> named;
        for (const auto& [number, sums] : byModel) named.emplace_back(names[number].str(), sums);
        std::sort(named.begin(), named.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto& [model, sums] : named) row.models.push_back(model);
        if (breakdown) row.byModel = std::move(named);
        return std::move(row);
    }
};

// What each response adds and costs, at its model's prices, looked up once a model; what has
// no rate is gathered by model.
class PriceOf {
public:
    PriceOf(const PriceTable& t, const std::vector<ModelName>& names) : table_(t), names_(names) {}
    Sums operator()(const Response& r, uint32_t model) {
        if (model >= prices_.size()) {
            prices_.resize(model + 1);
            unpriced_.resize(model + 1);
        }
        auto& p = prices_[model];
        if (!p) p = table_.find(names_[model].str());
        uint8_t missing = 0;
        const Sums s = UsageReport::sumsOf(r, *p, &missing);
        unpriced_[model] |= missing;
        return s;
    }
    // Of each model (by number), what had no rate.
    const std::vector<uint8_t>& unpriced() const { return unpriced_; }

private:
    const PriceTable& table_;
    const std::vector<ModelName>& names_;
    std::vector<std::optional<const ModelPrices*>> prices_; // by model: none not looked up
    std::vector<uint8_t> unpriced_;
};

// The first day of the period holding `d`.
LocalDate periodStart(const LocalDate& d, ReportKind kind, bool weekStartsSunday) {
    if (kind == ReportKind::monthly) return {d.year, d.month, 1};
    if (kind != ReportKind::weekly) return d;
    const int back = (d.weekday() - (weekStartsSunday ? 0 : 1) + 7) % 7;
    return LocalDate::fromDays(d.daysSinceEpoch() - back);
}

void blockRows(const ReportLogs& logs, const std::vector<const Response*>& in, PriceOf& priced,
               const ReportOptions& o, TimePoint now, std::vector<Group>& groups) {
    const double w = BlockWalk::windowMillis(o.windowHours);
    BlockWalk::State st;
    for (size_t i = 0; i < in.size(); ++i) {
        const Response& r = *in[i];
        if (BlockWalk::step(st, Time::fromMillis(r.ms), r.tokens(), w)) {
            ReportRow& row = groups.emplace_back().row;
            row.start = st.start;
            row.end = Time::fromMillis(
                BlockWalk::addWrap(Time::toMillis(st.start), static_cast<int64_t>(w)));
            row.label = localMinute(Time::toMillis(row.start));
        }
        const uint32_t model = logs.of(r).model;
        groups.back().add(r, model, priced(r, model));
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

// Which responses a report takes: within the project and the days asked for. Asked of each
// response in turn, as millions may be held: nothing is kept of each.
class Selection {
public:
    Selection(const ReportLogs& logs, const ReportOptions& o) : logs_(logs), o_(o) {
        for (size_t k = 0; k < logs.projects.size(); ++k) {
            const std::string& folder = logs.projects[k];
            paths_.push_back(k < logs.projectPaths.size() ? logs.projectPaths[k] : folder);
            projectIn_.push_back(projectMatches(folder, paths_.back(), o.project));
        }
    }
    // Whether `r` is in, and its day where it is.
    bool takes(const Response& r, LocalDate& day) {
        if (!projectIn_[logs_.projectOfFile[logs_.of(r).file]]) return false;
        day = calendar_.dateOf(r.ms);
        return !(o_.since && day < *o_.since) && !(o_.until && day > *o_.until);
    }
    // The project's path where it can be told, else its folder.
    const std::string& projectOf(const Response& r) const {
        return paths_[logs_.projectOfFile[logs_.of(r).file]];
    }

private:
    const ReportLogs& logs_;
    const ReportOptions& o_;
    std::vector<std::string> paths_;
    std::vector<bool> projectIn_;
    LocalCalendar calendar_;
};

// Blocks go in date order: equal dates fall in one block whatever their order.
void blockRows(const ReportLogs& logs, Selection& in, PriceOf& priced, const ReportOptions& o,
               TimePoint now, std::vector<Group>& groups) {
    std::vector<const Response*> taken;
    LocalDate day;
    for (const Response& r : logs.responses)
        if (in.takes(r, day)) taken.push_back(&r);
    std::sort(taken.begin(), taken.end(), [&](const Response* a, const Response* b) {
        return a->ms != b->ms ? a->ms < b->ms : logs.of(*a).file < logs.of(*b).file;
    });
    blockRows(logs, taken, priced, o, now, groups);
}

// Each session names the project of its first response (of responses at the same moment, the
// first file's); sessions by their last response.
void sessionRows(const ReportLogs& logs, Selection& in, PriceOf& priced,
                 std::vector<Group>& groups) {
    std::unordered_map<uint32_t, std::pair<Group, std::pair<int64_t, uint32_t>>> bySession;
    LocalDate day;
    for (const Response& r : logs.responses) {
        if (!in.takes(r, day)) continue;
        const ResponseOrigin& at = logs.of(r);
        auto& [g, firstAt] = bySession[at.session];
        if (!g.any || std::pair(r.ms, at.file) < firstAt) {
            firstAt = {r.ms, at.file};
            g.row.label = logs.sessions[at.session];
            g.row.project = in.projectOf(r);
        }
        g.add(r, at.model, priced(r, at.model));
    }
    for (auto& [id, g] : bySession) groups.push_back(std::move(g.first));
    std::sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) {
        return a.row.last != b.row.last ? a.row.last < b.row.last : a.row.label < b.row.label;
    });
}

void periodRows(const ReportLogs& logs, Selection& in, const ReportOptions& o, PriceOf& priced,
                std::vector<Group>& groups) {
    std::map<LocalDate, Group> byPeriod;
    Group* g = nullptr; // the period of the response before, which most share
    LocalDate day, last{0, 0, 0};
    for (const Response& r : logs.responses) {
        if (!in.takes(r, day)) continue;
        if (!g || day != last) {
            last = day;
            const LocalDate start = periodStart(day, o.kind, o.weekStartsSunday);
            g = &byPeriod[start];
            if (!g->any) g->row.label = start.text(o.kind != ReportKind::monthly);
        }
        const uint32_t model = logs.of(r).model;
        g->add(r, model, priced(r, model));
    }
    for (auto& [start, group] : byPeriod) groups.push_back(std::move(group));
}

constexpr std::pair<ReportKind, const char*> kKindNames[] = {{ReportKind::daily, "daily"},
                                                             {ReportKind::weekly, "weekly"},
                                                             {ReportKind::monthly, "monthly"},
                                                             {ReportKind::session, "session"},
                                                             {ReportKind::blocks, "blocks"}};

} // namespace

const char* reportKindName(ReportKind k) {
    for (const auto& [kind, word] : kKindNames)
        if (kind == k) return word;
    return "";
}

std::optional<ReportKind> reportKindNamed(std::string_view w) {
    for (const auto& [kind, word] : kKindNames)
        if (w == word) return kind;
    return std::nullopt;
}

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

Sums sumsOf(const Response& r, const ModelPrices* prices, uint8_t* unpriced) {
    Sums s{r.input, r.output, r.creation, r.cacheRead, 0, false, false};
    Cost c;
    if (r.ownCost()) {
        c.dollars = r.cost;
    } else if (prices) {
        c = costOf(prices->at(r.ms), {r.input, r.output, r.creation, r.creation1h, r.cacheRead,
                                      r.webSearches, r.fast != 0});
    } else {
        c.unpriced = r.tokens() || r.webSearches ? kNoModel : 0;
    }
    s.cost = c.dollars;
    // A response all of whose use has a rate is priced, though the rates make it $0.
    s.priced = c.unpriced == 0 || c.dollars > 0;
    s.unpriced = c.unpriced != 0;
    if (unpriced) *unpriced = c.unpriced;
    return s;
}

bool needsProjectPaths(const ReportOptions& o) {
    return o.kind == ReportKind::session || !o.project.empty();
}

Report build(const ReportLogs& logs, const ReportOptions& o, const PriceTable& prices,
             TimePoint now) {
    Report out;
    out.kind = o.kind;
    Selection in(logs, o);
    const std::vector<ModelName> names = ModelTable::shared().all();
    PriceOf priced(prices, names);
    std::vector<Group> groups;
    if (o.kind == ReportKind::blocks)
        blockRows(logs, in, priced, o, now, groups);
    else if (o.kind == ReportKind::session)
        sessionRows(logs, in, priced, groups);
    else
        periodRows(logs, in, o, priced, groups);
    // Each response is in one row: the totals are the rows'.
    for (const Group& g : groups) out.totals.add(g.row.sums);
    std::vector<std::pair<std::string, uint8_t>> unpriced;
    for (size_t m = 0; m < priced.unpriced().size(); ++m)
        if (priced.unpriced()[m]) unpriced.emplace_back(names[m].str(), priced.unpriced()[m]);
    std::sort(unpriced.begin(), unpriced.end());
    for (const auto& [model, what] : unpriced) {
        out.unpricedModels.push_back(model);
        out.unpricedWhat.push_back(what);
    }
    for (Group& g : groups) out.rows.push_back(g.finish(o.breakdown, names));
    if (o.descending) std::reverse(out.rows.begin(), out.rows.end());
    return out;
}

} // namespace UsageReport
