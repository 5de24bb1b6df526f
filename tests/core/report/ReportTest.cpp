/*
 * Builds usage reports from small hand-made logs and compares their rows, totals and faults with
 * figures worked out by hand. The logs come from logsOf(), where a single project and session hold
 * every response, or from Origins, where each response names its file and session. Each report is
 * then made by UsageReport::build() from the logs, the options, a price table and a fixed "now",
 * so the machine's clock plays no part. Days and labels do depend on the process's TZ, so a Zone
 * has to be alive whenever a test builds a report. Two more tests check date parsing and the
 * messages for bad prices without building one.
 */
#include "core/report/Report.hpp"
#include "core/usage/HeldEntries.hpp"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

namespace {

// The parse result is dereferenced unchecked, so the text has to be a timestamp that
// parseTimestamp() can read.
TimePoint at(const char* iso) {
    return *Time::parseTimestamp(iso);
}

// The process's zone for one test.
class Zone {
public:
    explicit Zone(const char* tz) {
        // The old value is copied into a string before setenv() runs, as the pointer from getenv()
        // may not survive a change to the variable.
        if (const char* old = std::getenv("TZ")) saved_ = old, had_ = true;
        setenv("TZ", tz, 1);
        tzset();
    }
    // Puts back what the constructor found, so that a test's zone doesn't leak into the next one.
    // The tzset() is needed here too, or the C library could go on using the zone it last read.
    ~Zone() {
        if (had_)
            setenv("TZ", saved_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::string saved_;
    // Tells a TZ that was unset from one that was set but empty; saved_ is empty in both cases.
    bool had_ = false;
};

// The response's origin is its model's number: logsOf() gives each model an origin of its own.
Response response(const char* iso, int64_t output, const char* model = "claude-opus-4-5") {
    Response r;
    // The token counts other than output, and the cost, keep their defaults; tests that need them
    // set them on the returned value.
    r.ms = Time::toMillis(at(iso));
    r.output = static_cast<uint32_t>(output);
    r.origin = ModelTable::shared().number(ModelName(model));
    return r;
}

// One file in one project, and one session, hold all the responses. The vector is complete before
// the body runs, so the loop over the model table also reaches numbers given out while the
// responses were being made.
ReportLogs logsOf(std::vector<Response> responses) {
    ReportLogs logs;
    logs.projects = {"-p"};
    logs.projectOfFile = {0};
    logs.sessions = {""};
    // Entry m has to name model m, because response() stores the model's number as the origin. The
    // three fields are file, session and model, the same order as in Origins::add().
    for (uint32_t m = 0; m < ModelTable::shared().all().size(); ++m)
        logs.origins.push_back({0, 0, m});
    logs.responses.append(responses.begin(), responses.end());
    return logs;
}

// Keeps the rows in the report's order, so a comparison checks the sorting as well as the sums.
std::vector<std::pair<std::string, int64_t>> periods(const Report& r) {
    std::vector<std::pair<std::string, int64_t>> out;
    for (const auto& row : r.rows) out.emplace_back(row.label, row.sums.output);
    return out;
}

// The outputs are powers of two, so a day's sum shows exactly which responses it took in: the 6 on
// 2026-03-29 can only be 2 + 4. The responses sit on either side of each midnight, a second or a
// millisecond before it and right on it.
TEST(ReportPeriods, DaysFollowTheZoneThroughDaylightSavingAndFarEast) {
    using P = std::vector<std::pair<std::string, int64_t>>;
    const struct {
        const char* tz;
        // These are made before the loop sets any zone. That is fine because each timestamp ends
        // in Z and so names the same instant everywhere.
        std::vector<Response> in;
        P want;
    } cases[] = {
        // Berlin springs forward on 2026-03-29: that day is 23 hours, from 23:00Z to 22:00Z.
        {"Europe/Berlin",
         {response("2026-03-28T22:59:59.999Z", 1), response("2026-03-28T23:00:00Z", 2),
          response("2026-03-29T21:59:59.999Z", 4), response("2026-03-29T22:00:00Z", 8)},
         P{{"2026-03-28", 1}, {"2026-03-29", 6}, {"2026-03-30", 8}}},
        // And falls back on 2026-10-25: a day of 25 hours.
        {"Europe/Berlin",
         {response("2026-10-24T21:59:59Z", 1), response("2026-10-24T22:00:00Z", 2),
          response("2026-10-25T22:59:59Z", 4), response("2026-10-25T23:00:00Z", 8)},
         P{{"2026-10-24", 1}, {"2026-10-25", 6}, {"2026-10-26", 8}}},
        // UTC+14: the new day begins at 10:00Z the day before.
        {"Pacific/Kiritimati",
         {response("2026-01-01T09:59:59Z", 1), response("2026-01-01T10:00:00Z", 2)},
         P{{"2026-01-01", 1}, {"2026-01-02", 2}}},
        {"UTC",
         {response("2026-01-01T23:59:59Z", 1), response("2026-01-02T00:00:00Z", 2)},
         P{{"2026-01-01", 1}, {"2026-01-02", 2}}},
    };
    for (const auto& c : cases) {
        // Has to come before build(), which works out the local days. It ends with each turn of
        // the loop, so the next case starts from the process's own TZ.
        Zone zone(c.tz);
        const Report r =
            UsageReport::build(logsOf(c.in), {}, PriceTable::shipped(), at("2026-12-01T00:00:00Z"));
        EXPECT_EQ(periods(r), c.want) << c.tz;
    }
}

// The same five responses are grouped in several ways. With Monday weeks, January 31 and February
// 1 share the week of January 26 (1 + 2 = 3), and Sunday, March 1 still belongs to that of
// February 23. With Sunday weeks, February 1 opens a week of its own with February 2 (2 + 4 = 6).
TEST(ReportPeriods, WeeksMonthsAndTheDaysAskedFor) {
    Zone zone("UTC");
    // 2026-02-01 is a Sunday, 2026-02-02 a Monday.
    const ReportLogs logs =
        logsOf({response("2026-01-31T12:00:00Z", 1), response("2026-02-01T12:00:00Z", 2),
                response("2026-02-02T12:00:00Z", 4), response("2026-02-08T12:00:00Z", 8),
                response("2026-03-01T00:00:00Z", 16)});
    using P = std::vector<std::pair<std::string, int64_t>>;
    const TimePoint now = at("2026-12-01T00:00:00Z");
    ReportOptions o;
    o.kind = ReportKind::weekly;
    EXPECT_EQ(periods(UsageReport::build(logs, o, PriceTable::shipped(), now)),
              (P{{"2026-01-26", 3}, {"2026-02-02", 12}, {"2026-02-23", 16}}));
    o.weekStartsSunday = true;
    EXPECT_EQ(periods(UsageReport::build(logs, o, PriceTable::shipped(), now)),
              (P{{"2026-01-25", 1}, {"2026-02-01", 6}, {"2026-02-08", 8}, {"2026-03-01", 16}}));
    // A full reset, so that the Sunday start doesn't carry over into the monthly report.
    o = {};
    o.kind = ReportKind::monthly;
    o.descending = true;
    EXPECT_EQ(periods(UsageReport::build(logs, o, PriceTable::shipped(), now)),
              (P{{"2026-03", 16}, {"2026-02", 14}, {"2026-01", 1}}));
    // Both ends count.
    o = {};
    // January 31 and March 1 fall outside the range and are missing from the totals as well as the
    // rows: 2 + 4 + 8 = 14.
    o.since = LocalDate::parse("2026-02-01");
    o.until = LocalDate::parse("2026-02-08");
    const Report r = UsageReport::build(logs, o, PriceTable::shipped(), now);
    EXPECT_EQ(periods(r), (P{{"2026-02-01", 2}, {"2026-02-02", 4}, {"2026-02-08", 8}}));
    EXPECT_EQ(r.totals.output, 14);
}

TEST(ReportPeriods, DatesReadOnlyWhenReal) {
    // 2024 is a leap year and 2026 is not, so February 29 reads in one and not in the other. The
    // bad list also holds a month of one digit, a date without dashes and one with a letter after
    // it.
    for (const char* good : {"2026-02-28", "2024-02-29", "1999-12-31"})
        EXPECT_TRUE(LocalDate::parse(good)) << good;
    for (const char* bad : {"2026-02-29", "2026-13-01", "2026-00-10", "2026-1-01", "20260101",
                            "2026-01-01x", "", "2026-04-31"})
        EXPECT_FALSE(LocalDate::parse(bad)) << bad;
    EXPECT_EQ(LocalDate::fromDays(LocalDate{2026, 2, 12}.daysSinceEpoch()),
              (LocalDate{2026, 2, 12}));
    EXPECT_EQ((LocalDate{2026, 2, 12}.weekday()), 4); // a Thursday
    // The day before the epoch, so its day count is negative. January 1, 1970 was a Thursday (4),
    // which makes this a Wednesday (3).
    EXPECT_EQ((LocalDate{1969, 12, 31}.weekday()), 3);
}

// Three responses on one day cover the three ways a cost can arise: from the price table, from a
// figure the response carries itself, and not at all.
TEST(ReportCosts, PricesAnOwnFigureOrNone) {
    Zone zone("UTC");
    Response priced = response("2026-02-12T10:00:00Z", 1000);
    priced.input = 1'000'000;     // 5 dollars at Opus 4.5's input price
    priced.cacheRead = 2'000'000; // 1 dollar
    Response own = response("2026-02-12T11:00:00Z", 10, "claude-opus-4-5");
    // This figure replaces the computed price. Were its 10 output tokens priced as well, the total
    // would grow by 0.00025, far more than the tolerance of 1e-9.
    own.cost = 0.75;
    const Response unknown = response("2026-02-12T12:00:00Z", 10, "claude-nobody-1");
    const ReportLogs logs = logsOf({priced, own, unknown});
    ReportOptions o;
    o.breakdown = true;
    const TimePoint now = at("2026-12-01T00:00:00Z");
    Report r = UsageReport::build(logs, o, PriceTable::shipped(), now);
    ASSERT_EQ(r.rows.size(), 1u);
    // 5 for input, 1 for cache reads, 0.025 for output and the response's own 0.75 make 6.775. The
    // unknown model adds nothing.
    EXPECT_NEAR(r.totals.cost, 5 + 1 + 1000 * 25 / 1e6 + 0.75, 1e-9);
    // Both flags hold at once: some of the tokens summed here have a cost and some have none.
    EXPECT_TRUE(r.totals.priced);
    EXPECT_TRUE(r.totals.unpriced) << "the unknown model's tokens have no cost, not a cost of 0";
    EXPECT_EQ(r.unpricedModels, std::vector<std::string>{"claude-nobody-1"});
    // Runs parallel to unpricedModels: the entry at an index says what is lacking for the model at
    // that index.
    EXPECT_EQ(r.unpricedWhat, std::vector<uint8_t>{kNoModel});
    ASSERT_EQ(r.rows[0].byModel.size(), 2u);
    EXPECT_EQ(r.rows[0].byModel[0].first, "claude-nobody-1");
    EXPECT_FALSE(r.rows[0].byModel[0].second.priced);

    // The settings' prices come before the list, by the longest prefix; a rate they leave out
    // is none, and what needs it is said.
    PriceTable prices = PriceTable::shipped();
    // An empty result means the settings were accepted; otherwise it holds the error text.
    ASSERT_FALSE(prices.addFromSettings(nlohmann::json::parse(
        R"({"claude-nobody":{"input":5,"output":25,"cacheWrite":6.25,"cacheRead":0.5},
            "claude-opus-4-5":{"input":1}})")));
    r = UsageReport::build(logs, o, prices, now);
    // Opus now has only an input rate, so its million input tokens cost 1. The response's own 0.75
    // stands, and claude-nobody-1, matched by the prefix "claude-nobody", adds 10 * 25 / 1e6 =
    // 0.00025.
    EXPECT_NEAR(r.totals.cost, 1 + 0.75 + 10 * 25 / 1e6, 1e-9);
    EXPECT_EQ(r.unpricedModels, std::vector<std::string>{"claude-opus-4-5"});
    // The bits name the missing rates that the tokens called for. The settings give no cacheWrite
    // rate either, but no response wrote to the cache, so it isn't reported.
    EXPECT_EQ(r.unpricedWhat, std::vector<uint8_t>{kNoOutput | kNoCacheRead});
    EXPECT_EQ(prices.find("claude-opus-4-5-20251101")->from[0].second.standard.rates.input, 1);
    // This id doesn't start with "claude-opus-4-5", so the settings' entry leaves it alone and the
    // shipped one still answers.
    EXPECT_EQ(prices.find("claude-opus-4-20250514")->id, "claude-opus-4-0");
}

// Each case compares the full message, since it is what tells a user which model and which field
// to correct.
TEST(ReportCosts, SettingsPricesThatDoNotReadAreNamed) {
    const std::string fields = std::string("the fields are ") + PriceTable::kFields;
    const struct {
        const char* json;
        std::string error;
    } cases[] = {
        {R"([1])", "\"prices\" in the settings is not an object"},
        {R"({"m":3})", std::string("\"prices\": \"m\" is not an object of ") + PriceTable::kFields},
        {R"({"m":{"input":-1}})", "\"prices\": \"m\": \"input\" must be a number from 0 to "
                                  "10000 (dollars per million tokens)"},
        {R"({"m":{"input":1,"cacheRead":10000.5}})",
         "\"prices\": \"m\": \"cacheRead\" must be a number from 0 to 10000 (dollars per "
         "million tokens)"},
        {R"({"m":{"webSearch":"10"}})", "\"prices\": \"m\": \"webSearch\" must be a number from "
                                        "0 to 10000 (dollars per thousand searches)"},
        {R"({"m":{"inptu":1}})", "\"prices\": \"m\" has \"inptu\"; " + fields},
        {R"({"m":{"longContext":{"input":2}}})",
         "\"prices\": \"m\": \"longContext\" is not an object of \"above\" (a prompt's tokens) "
         "and the rates above it"},
        {R"({"m":{"longContext":{"above":1.5}}})",
         "\"prices\": \"m\": \"longContext\": \"above\" must be a whole number of tokens"},
        {R"({"m":{"fast":{"fast":{}}}})", "\"prices\": \"m\": \"fast\" has \"fast\"; " + fields},
        {R"({"":{"input":1}})", "\"prices\" names an empty model prefix"},
    };
    for (const auto& c : cases) {
        PriceTable prices = PriceTable::shipped();
        EXPECT_EQ(prices.addFromSettings(nlohmann::json::parse(c.json)).value_or(""), c.error);
        // One bad field rejects the model's whole entry: in the cacheRead case the input rate
        // ahead of it is valid, yet "m" still can't be found afterwards.
        EXPECT_EQ(prices.find("m"), nullptr) << "nothing added: " << c.json;
    }
}

// Logs of two projects ("-a" in file 0, "-b" in file 1) and three sessions.
struct Origins {
    ReportLogs logs;
    Origins() {
        logs.projects = {"-a", "-b"};
        logs.projectOfFile = {0, 1};
        // The first two ids share their first eight characters, so that "0f9e3a1c" is ambiguous
        // while "7d00" names one session.
        logs.sessions = {"0f9e3a1c-1111", "0f9e3a1c-2222", "7d00b2e4-3333"};
    }
    void add(const char* iso, int64_t output, uint32_t file, uint32_t session,
             const char* model = "claude-opus-4-5") {
        Response r = response(iso, output, model);
        // Replaces the model number that response() put there. The size is read before the
        // push_back() below, so it is the index of the entry about to be added.
        r.origin = static_cast<uint32_t>(logs.origins.size());
        logs.origins.push_back({file, session, ModelTable::shared().number(ModelName(model))});
        logs.responses.push_back(r);
    }
};

// The current period counts as one of the last ones. From Wednesday, March 4, four days reach back
// to March 1, two weeks to Monday, February 23, and two months to February 1. A day without
// responses, such as March 3, gets no row. For blocks the number counts days, so 2 starts at March
// 3.
TEST(ReportOptions, LastPeriodsUpToNow) {
    Zone zone("UTC");
    Origins o;
    for (const char* iso : {"2026-01-30T10:00:00Z", "2026-02-27T10:00:00Z", "2026-03-01T10:00:00Z",
                            "2026-03-02T10:00:00Z", "2026-03-04T10:00:00Z"})
        o.add(iso, 1, 0, 0);
    const TimePoint now = at("2026-03-04T12:00:00Z"); // a Wednesday
    const struct {
        ReportKind kind;
        int last;
        const char* since;
        std::vector<std::string> labels;
    } cases[] = {
        {ReportKind::daily, 1, "2026-03-04", {"2026-03-04"}},
        {ReportKind::daily, 4, "2026-03-01", {"2026-03-01", "2026-03-02", "2026-03-04"}},
        {ReportKind::weekly, 1, "2026-03-02", {"2026-03-02"}},
        {ReportKind::weekly, 2, "2026-02-23", {"2026-02-23", "2026-03-02"}},
        {ReportKind::monthly, 2, "2026-02-01", {"2026-02", "2026-03"}},
        {ReportKind::monthly, 3, "2026-01-01", {"2026-01", "2026-02", "2026-03"}},
        {ReportKind::blocks, 2, "2026-03-03", {"2026-03-04 10:00"}},
    };
    for (const auto& c : cases) {
        ReportOptions opt;
        opt.kind = c.kind;
        opt.last = c.last;
        const Report r = UsageReport::build(o.logs, opt, PriceTable::shipped(), now);
        // An assertion, because the next line dereferences it.
        ASSERT_TRUE(r.since) << reportKindName(c.kind) << c.last;
        EXPECT_EQ(r.since->text(), c.since) << reportKindName(c.kind) << c.last;
        std::vector<std::string> labels;
        for (const auto& row : r.rows) labels.push_back(row.label);
        EXPECT_EQ(labels, c.labels) << reportKindName(c.kind) << c.last;
    }
    // Across a new year, by months.
    ReportOptions opt;
    opt.kind = ReportKind::monthly;
    // March 2026 is the first of the 14 months; going back 13 more passes March 2025 and ends at
    // February 2025.
    opt.last = 14;
    EXPECT_EQ(UsageReport::build(o.logs, opt, PriceTable::shipped(), now).since->text(),
              "2025-02-01");
}

TEST(ReportOptions, ByProjectActiveBlockAndOneSession) {
    Zone zone("UTC");
    Origins o;
    o.add("2026-03-01T10:00:00Z", 10, 0, 0);
    o.add("2026-03-01T11:00:00Z", 20, 1, 1, "claude-sonnet-4-5");
    o.add("2026-03-01T12:00:00Z", 40, 0, 1);
    o.add("2026-03-04T11:00:00Z", 80, 1, 2);
    const TimePoint now = at("2026-03-04T12:00:00Z");

    ReportOptions opt;
    opt.byProject = true;
    Report r = UsageReport::build(o.logs, opt, PriceTable::shipped(), now);
    // March 1 has 10 + 40 = 50 in "-a" and 20 in "-b", while March 4 has responses in "-b" only.
    // The project comes from the response's file, through projectOfFile.
    ASSERT_EQ(r.rows.size(), 2u);
    ASSERT_EQ(r.rows[0].byProject.size(), 2u);
    EXPECT_EQ(r.rows[0].byProject[0].first, "-a");
    EXPECT_EQ(r.rows[0].byProject[0].second.output, 50);
    EXPECT_EQ(r.rows[0].byProject[1].second.output, 20);
    EXPECT_EQ(r.rows[1].byProject.size(), 1u);
    EXPECT_TRUE(UsageReport::needsProjectPaths(opt));

    opt = {};
    opt.kind = ReportKind::blocks;
    // Drops the blocks of March 1 from the rows and the totals alike, leaving the 80 of the block
    // still running at 12:00 on March 4.
    opt.activeOnly = true;
    r = UsageReport::build(o.logs, opt, PriceTable::shipped(), now);
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_TRUE(r.rows[0].active);
    EXPECT_EQ(r.totals.output, 80) << "the totals are the block's";
    r = UsageReport::build(o.logs, opt, PriceTable::shipped(), at("2026-03-05T12:00:00Z"));
    EXPECT_TRUE(r.rows.empty()) << "none under way";

    // A session by its id or the start of it, by model; a start that names two, or none, is
    // a fault.
    const struct {
        const char* id;
        int64_t output;
        const char* fault;
    } ids[] = {{"0f9e3a1c-2222", 60, ""},
               {"7d00", 80, ""},
               {"0f9e3a1c", 0, "the id 0f9e3a1c starts 2 sessions: give more of it"},
               {"ffff", 0, "no session ffff in the logs"}};
    for (const auto& c : ids) {
        opt = {};
        opt.kind = ReportKind::session;
        opt.session = c.id;
        r = UsageReport::build(o.logs, opt, PriceTable::shipped(), now);
        EXPECT_EQ(r.fault, c.fault) << c.id;
        EXPECT_EQ(r.totals.output, c.output) << c.id;
        // An empty fault marks the cases that find their session. The row carries its models
        // although breakdown isn't set here.
        if (!*c.fault) {
            ASSERT_EQ(r.rows.size(), 1u) << c.id;
            EXPECT_FALSE(r.rows[0].byModel.empty()) << c.id << ": by model";
        }
    }
}

TEST(ReportBlocks, TheBlockUnderWayHasItsRateAndProjection) {
    Zone zone("UTC");
    // An old block, then one from 10:00 that is under way at 11:30.
    const ReportLogs logs =
        logsOf({response("2026-02-12T01:10:00Z", 500), response("2026-02-12T10:30:00Z", 3000),
                response("2026-02-12T11:00:00Z", 6000)});
    ReportOptions o;
    o.kind = ReportKind::blocks;
    const Report r = UsageReport::build(logs, o, PriceTable::shipped(), at("2026-02-12T11:30:00Z"));
    // A block starts on the hour of its first response, 01:10 giving 01:00 and 10:30 giving 10:00,
    // and lasts five hours. The first was over by 06:00, the second runs until 15:00.
    ASSERT_EQ(r.rows.size(), 2u);
    EXPECT_EQ(r.rows[0].label, "2026-02-12 01:00");
    EXPECT_FALSE(r.rows[0].active);
    const ReportRow& b = r.rows[1];
    EXPECT_EQ(b.label, "2026-02-12 10:00");
    EXPECT_EQ(b.end, at("2026-02-12T15:00:00Z"));
    EXPECT_TRUE(b.active);
    // From 11:30 to the block's end at 15:00.
    EXPECT_EQ(b.minutesLeft, 210);
    EXPECT_DOUBLE_EQ(b.tokensPerMinute, 9000.0 / 60); // since its first response
    // The tokens so far plus the current rate kept up for the time left: 9000 + 31500 = 40500.
    EXPECT_EQ(b.projectedTotal, 9000 + 150 * 210);
}

} // namespace
