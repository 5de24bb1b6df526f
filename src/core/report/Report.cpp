/*
 * Builds a usage report: picks the responses asked for, prices each, sums them into rows by day,
 * week, month, session or block, and totals the rows. Selection decides on each response and tells
 * its local day, one of three row builders chooses its Group, and Rows::add prices it and adds it
 * there. Group::finish then turns model and project numbers into names, which comes last because
 * it moves the row out. The date arithmetic and the pricing of a single response are here too.
 */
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
    // Years are counted from March, so that a leap day is the last of its year; January and
    // February belong to the year before. For 1970-01-01: y is 1969, era 4, yoe 369, doy 306 and
    // doe 135080, and 4 * 146097 + 135080 - 719468 is 0.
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
        // Neighbouring responses often share a day, so the last one found is tried before the
        // search. The size check covers the empty calendar.
        if (last_ < days_.size() && days_[last_].holds(ms)) return days_[last_].date;
        // Days are sorted by their start and do not overlap, so just the one before the first that
        // starts after `ms` can hold it. The same position is where a new day goes in to keep the
        // order.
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

// An empty `wanted` takes every project. Otherwise the folder's name, the whole path or the part
// after its last slash must be equal: "app" takes "/home/u/app" but not "/home/u/my-app".
bool projectMatches(const std::string& folder, const std::string& path, const std::string& wanted) {
    if (wanted.empty() || folder == wanted || path == wanted) return true;
    const size_t slash = path.rfind('/');
    return slash != std::string::npos && path.substr(slash + 1) == wanted;
}

// Rows under construction: their sums by model number, and by project where asked.
struct Group {
    ReportRow row;
    std::vector<std::pair<uint32_t, Sums>> byModel; // a handful: looked through
    std::unordered_map<uint32_t, Sums> byProject;
    // False until the first response is added: before that `first` and `last` hold no response's
    // time, so add() must not compare with them, and sets this after both comparisons.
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
    // Leaves the group spent, as its row is moved out: call it once, after the sums have been read
    // for the totals.
    ReportRow finish(bool breakdown, const std::vector<ModelName>& names,
                     const std::vector<std::string>& projects) {
        auto byName = [](std::vector<std::pair<std::string, Sums>>& v) {
            std::sort(v.begin(), v.end(),
                      [](const auto& a, const auto& b) { return a.first < b.first; });
        };
        std::vector<std::pair<std::string, Sums>> named;
        for (const auto& [number, sums] : byModel) named.emplace_back(names[number].str(), sums);
        byName(named);
        // The names are copied before the next line may move `named` away.
        for (auto& [model, sums] : named) row.models.push_back(model);
        if (breakdown) row.byModel = std::move(named);
        for (const auto& [number, sums] : byProject)
            row.byProject.emplace_back(projects[number], sums);
        byName(row.byProject);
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
            // Both vectors grow together, so a model number that has a price slot also has its
            // place in unpriced_.
            prices_.resize(model + 1);
            unpriced_.resize(model + 1);
        }
        auto& p = prices_[model];
        // A null result is stored too, so a model nobody prices is also looked up just once. The
        // model number must be an index into names_.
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
    // The 7 added keeps the remainder from going negative. With weeks from Monday, a Wednesday (3)
    // goes back (3 - 1 + 7) % 7 = 2 days and a Sunday (0) goes back 6.
    const int back = (d.weekday() - (weekStartsSunday ? 0 : 1) + 7) % 7;
    return LocalDate::fromDays(d.daysSinceEpoch() - back);
}

// Which responses a report takes: within the project, the session and the days asked for.
// Asked of each response in turn, as millions may be held: nothing is kept of each.
class Selection {
public:
    Selection(const ReportLogs& logs, const ReportOptions& o, std::optional<uint32_t> session)
        : logs_(logs), o_(o), session_(session) {
        // The project's name is compared once for each project here, so that takes() needs no more
        // than a lookup by number.
        for (size_t k = 0; k < logs.projects.size(); ++k) {
            const std::string& folder = logs.projects[k];
            paths_.push_back(k < logs.projectPaths.size() ? logs.projectPaths[k] : folder);
            projectIn_.push_back(projectMatches(folder, paths_.back(), o.project));
        }
    }
    // Whether `r` is in, and its day where it is.
    bool takes(const Response& r, LocalDate& day) {
        const ResponseOrigin& at = logs_.of(r);
        // Project and session are checked before the calendar is asked. `day` is set only past
        // these two checks, so callers may use it just when the answer is true.
        if (!projectIn_[logs_.projectOfFile[at.file]]) return false;
        if (session_ && at.session != *session_) return false;
        day = calendar_.dateOf(r.ms);
        return !(o_.since && day < *o_.since) && !(o_.until && day > *o_.until);
    }
    uint32_t projectNumber(const Response& r) const {
        return logs_.projectOfFile[logs_.of(r).file];
    }
    // The projects' paths where they can be told, else their folders.
    const std::vector<std::string>& paths() const { return paths_; }
    LocalDate today(TimePoint now) { return calendar_.dateOf(Time::toMillis(now)); }

private:
    const ReportLogs& logs_;
    // A reference, not a copy: build() sets `since` after this object is made, and takes() must
    // see it.
    const ReportOptions& o_;
    std::optional<uint32_t> session_;
    std::vector<std::string> paths_;
    std::vector<bool> projectIn_;
    LocalCalendar calendar_;
};

// What the row builders share: the responses, which are taken and what they cost.
struct Rows {
    const ReportLogs& logs;
    Selection& in;
    PriceOf& priced;
    const ReportOptions& o;
    std::vector<Group> groups;

    void add(Group& g, const Response& r) {
        const uint32_t model = logs.of(r).model;
        // Priced once, and the same sums go to the row, its model and its project, so the
        // breakdowns add up to the row.
        const Sums s = priced(r, model);
        g.add(r, model, s);
        if (o.byProject) g.byProject[in.projectNumber(r)].add(s);
    }
};

// Blocks go in date order: equal dates fall in one block whatever their order.
void blockRows(Rows& rows, TimePoint now) {
    std::vector<const Response*> taken;
    LocalDate day;
    for (const Response& r : rows.logs.responses)
        if (rows.in.takes(r, day)) taken.push_back(&r);
    // The walk below carries its state from one response to the next, so it needs them by time,
    // which the logs' order need not be. The pointers stay good because the logs are not changed.
    std::sort(taken.begin(), taken.end(), [&](const Response* a, const Response* b) {
        return a->ms != b->ms ? a->ms < b->ms : rows.logs.of(*a).file < rows.logs.of(*b).file;
    });
    const double w = BlockWalk::windowMillis(rows.o.windowHours);
    BlockWalk::State st;
    std::vector<Group>& groups = rows.groups;
    for (const Response* rp : taken) {
        const Response& r = *rp;
        // A true result opens a new block. The first response has to get one, since the add below
        // goes to the last group.
        if (BlockWalk::step(st, Time::fromMillis(r.ms), r.tokens(), w)) {
            ReportRow& row = groups.emplace_back().row;
            row.start = st.start;
            row.end = Time::fromMillis(
                BlockWalk::addWrap(Time::toMillis(st.start), static_cast<int64_t>(w)));
            row.label = localMinute(Time::toMillis(row.start));
        }
        rows.add(groups.back(), r);
    }
    if (groups.empty()) return;
    // With blocks in time order, the last is the one that can still be under way; the others keep
    // their zero projections.
    ReportRow& last = groups.back().row;
    UsageBlock b;
    b.end = last.end;
    b.lastActivity = last.last;
    if (!BlockWalk::isActive(b, w, now)) return;
    last.active = true;
    const int64_t nowMs = Time::toMillis(now);
    // Whole minutes, rounded down: 90 seconds left give 1.
    last.minutesLeft = (Time::toMillis(last.end) - nowMs) / 60000;
    // Counted from the first response, not from the block's start, and at least one minute, so
    // that a response just made does not give a huge rate or a division by zero. 6000 tokens over
    // 120 minutes are 50 a minute; with 180 minutes left the projection is 6000 + 50 * 180 =
    // 15000.
    const double minutes =
        std::max(1.0, static_cast<double>(nowMs - Time::toMillis(last.first)) / 60000.0);
    last.tokensPerMinute = static_cast<double>(last.sums.total()) / minutes;
    const double left = static_cast<double>(Time::toMillis(last.end) - nowMs) / 60000.0;
    last.projectedTotal =
        last.sums.total() + static_cast<int64_t>(last.tokensPerMinute * std::max(0.0, left));
}

// Each session names the project of its first response (of responses at the same moment, the
// first file's); sessions by their last response.
void sessionRows(Rows& rows) {
    // With each group goes the time and file number of the earliest response seen so far, as the
    // responses may come in any order.
    std::unordered_map<uint32_t, std::pair<Group, std::pair<int64_t, uint32_t>>> bySession;
    LocalDate day;
    for (const Response& r : rows.logs.responses) {
        if (!rows.in.takes(r, day)) continue;
        const ResponseOrigin& at = rows.logs.of(r);
        auto& [g, firstAt] = bySession[at.session];
        // This has to come before the add, which sets `any`: a new session's firstAt is still
        // zeros and must not be compared with.
        if (!g.any || std::pair(r.ms, at.file) < firstAt) {
            firstAt = {r.ms, at.file};
            g.row.label = rows.logs.sessions[at.session];
            g.row.project = rows.in.paths()[rows.in.projectNumber(r)];
        }
        rows.add(g, r);
    }
    for (auto& [id, g] : bySession) rows.groups.push_back(std::move(g.first));
    // The map gives the sessions in no useful order. Labels settle equal times, so that the same
    // logs give the same report.
    std::sort(rows.groups.begin(), rows.groups.end(), [](const Group& a, const Group& b) {
        return a.row.last != b.row.last ? a.row.last < b.row.last : a.row.label < b.row.label;
    });
}

void periodRows(Rows& rows) {
    std::map<LocalDate, Group> byPeriod;
    // It points into a std::map, whose elements do not move when others are added, so it stays
    // good while new periods appear.
    Group* g = nullptr; // the period of the response before, which most share
    LocalDate day, last{0, 0, 0};
    for (const Response& r : rows.logs.responses) {
        if (!rows.in.takes(r, day)) continue;
        // The day is compared rather than the period, which spares working out the period's start
        // for a run of responses on one day. A day met again later finds its group in the map.
        if (!g || day != last) {
            last = day;
            const LocalDate start = periodStart(day, rows.o.kind, rows.o.weekStartsSunday);
            g = &byPeriod[start];
            if (!g->any) g->row.label = start.text(rows.o.kind != ReportKind::monthly);
        }
        rows.add(*g, r);
    }
    for (auto& [start, group] : byPeriod) rows.groups.push_back(std::move(group));
}

// The first day of the last `n` periods up to the one `today` is in.
LocalDate lastPeriodsFrom(const LocalDate& today, const ReportOptions& o, int n) {
    // The current period counts as one of the `n`. On Thursday 2026-02-12 two weeks from Monday
    // start at 2026-02-02, the Monday before that of 2026-02-09; three months start at 2025-12-01.
    // Sessions and blocks step by days.
    const LocalDate start = periodStart(today, o.kind, o.weekStartsSunday);
    if (o.kind == ReportKind::monthly)
        return LocalDate::fromMonthIndex(start.monthIndex() - (n - 1));
    const int64_t step = o.kind == ReportKind::weekly ? 7 : 1;
    return LocalDate::fromDays(start.daysSinceEpoch() - step * (n - 1));
}

// The session an id names: the one it is, else the one it starts. A fault when none or
// several are.
std::optional<uint32_t> sessionNamed(const ReportLogs& logs, const std::string& id,
                                     std::string& fault) {
    // A full match returns at once, even when the same id also starts others. Ids that merely
    // start with it are gathered, and count only if there is exactly one.
    std::vector<uint32_t> starting;
    for (uint32_t k = 0; k < logs.sessions.size(); ++k) {
        if (logs.sessions[k] == id) return k;
        if (!logs.sessions[k].empty() && logs.sessions[k].rfind(id, 0) == 0) starting.push_back(k);
    }
    if (starting.size() == 1) return starting[0];
    fault = starting.empty() ? "no session " + id + " in the logs"
                             : "the id " + id + " starts " + std::to_string(starting.size()) +
                                   " sessions: give more of it";
    return std::nullopt;
}

// Both directions read this one table, so a kind's word always reads back as that kind.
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
    // The length comes first, as it makes the fixed positions below valid to read.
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
    // The day's upper limit is left to this round trip: 2026-02-30 comes back as 2026-03-02, which
    // differs.
    if (fromDays(d.daysSinceEpoch()) != d) return std::nullopt; // 2026-02-30 and the like
    return d;
}

int64_t LocalDate::daysSinceEpoch() const {
    return daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
}

int64_t LocalDate::monthIndex() const {
    return int64_t(year) * 12 + month - 1;
}

LocalDate LocalDate::fromMonthIndex(int64_t i) {
    // Rounds down below zero too, where plain division would round towards zero: -1 gives year -1
    // and month 12.
    const int64_t y = i >= 0 ? i / 12 : (i - 11) / 12;
    return {static_cast<int>(y), static_cast<int>(i - y * 12 + 1), 1};
}

// The inverse of daysFromCivil. The shift makes 0000-03-01 day 0, and an era is 400 years of
// 146097 days, after which the calendar repeats; rounding the era down keeps `doe` from 0 to
// 146096 for earlier dates as well.
LocalDate LocalDate::fromDays(int64_t z) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0, so 10 and 11 are January and February, which belong to the
    // next calendar year: hence the year added on return. Day 0 has doy 306, mp 10 and d 1, giving
    // 1970-01-01.
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}

int LocalDate::weekday() const {
    // The remainder may be as low as -6, and 11 is 7 + 4: it lifts that above zero and puts day 0
    // on 4, Thursday. Day -1 gives 10 % 7 = 3, Wednesday.
    return static_cast<int>((daysSinceEpoch() % 7 + 11) % 7); // 1970-01-01 was a Thursday
}

int64_t Sums::total() const {
    // Added as unsigned, where a sum too large wraps around; signed overflow would be undefined.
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
    // Both flags can be true at once: a sum may hold some use with a rate and some without.
    priced = priced || o.priced;
    unpriced = unpriced || o.unpriced;
}

namespace UsageReport {

Sums sumsOf(const Response& r, const ModelPrices* prices, uint8_t* unpriced) {
    Sums s{r.input, r.output, r.creation, r.cacheRead, 0, false, false};
    Cost c;
    if (r.ownCost()) {
        // A response's own cost leaves `unpriced` at 0, so it counts as priced even if its model
        // has no prices.
        c.dollars = r.cost;
    } else if (prices) {
        // The rates are those in force when the response was made, not those of today.
        c = costOf(prices->at(r.ms), {r.input, r.output, r.creation, r.creation1h, r.cacheRead,
                                      r.webSearches, r.fast != 0});
    } else {
        // A response that used nothing is not held against its model.
        c.unpriced = r.tokens() || r.webSearches ? kNoModel : 0;
    }
    s.cost = c.dollars;
    // A response all of whose use has a rate is priced, though the rates make it $0.
    s.priced = c.unpriced == 0 || c.dollars > 0;
    s.unpriced = c.unpriced != 0;
    if (unpriced) *unpriced = c.unpriced;
    return s;
}

// Anything that shows or compares a project's path needs them: session rows, the project filter
// and the breakdown by project.
bool needsProjectPaths(const ReportOptions& o) {
    return o.kind == ReportKind::session || !o.project.empty() || o.byProject;
}

Report build(const ReportLogs& logs, const ReportOptions& asked, const PriceTable& prices,
             TimePoint now) {
    Report out;
    out.kind = asked.kind;
    ReportOptions o = asked;
    std::optional<uint32_t> session;
    if (!o.session.empty()) {
        session = sessionNamed(logs, o.session, out.fault);
        if (!session) return out;
        o.breakdown = true; // one session's responses by model
    }
    Selection in(logs, o, session);
    if (o.last) {
        // Replaces any `since` that was asked for. `in` reads the same options, so it applies from
        // here on, and it must be set before the rows are built.
        o.since = lastPeriodsFrom(in.today(now), o, o.last);
        out.since = o.since;
    }
    // Model numbers index this list, both for looking up prices and for naming the rows, so it
    // must outlive `priced`.
    const std::vector<ModelName> names = ModelTable::shared().all();
    PriceOf priced(prices, names);
    Rows rows{logs, in, priced, o, {}};
    if (o.kind == ReportKind::blocks)
        blockRows(rows, now);
    else if (o.kind == ReportKind::session)
        sessionRows(rows);
    else
        periodRows(rows);
    std::vector<Group>& groups = rows.groups;
    // Only block rows are ever marked active, so with another kind this leaves no rows. It comes
    // before the totals, which cover just the rows that stay.
    if (o.activeOnly)
        groups.erase(std::remove_if(groups.begin(), groups.end(),
                                    [](const Group& g) { return !g.row.active; }),
                     groups.end());
    // Each response is in one row: the totals are the rows'.
    for (const Group& g : groups) out.totals.add(g.row.sums);
    std::vector<std::pair<std::string, uint8_t>> unpriced;
    for (size_t m = 0; m < priced.unpriced().size(); ++m)
        if (priced.unpriced()[m]) unpriced.emplace_back(names[m].str(), priced.unpriced()[m]);
    // Sorted as pairs, so that the two lists filled below stay in step: the same index gives a
    // model and its bits.
    std::sort(unpriced.begin(), unpriced.end());
    for (const auto& [model, what] : unpriced) {
        out.unpricedModels.push_back(model);
        out.unpricedWhat.push_back(what);
    }
    for (Group& g : groups) out.rows.push_back(g.finish(o.breakdown, names, in.paths()));
    // Each builder leaves its rows oldest first, so reversing them is enough.
    if (o.descending) std::reverse(out.rows.begin(), out.rows.end());
    return out;
}

} // namespace UsageReport
