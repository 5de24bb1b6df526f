// Reads the real Claude Code logs kept beside the project, when they are there.
#include "core/report/Report.hpp"
#include "core/report/ReportLogs.hpp"
#include "core/usage/LogScanner.hpp"
#include "core/usage/UsageReader.hpp"

#include "support/TestSupport.hpp"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

const std::string kReal = REAL_FIXTURES;

bool present() {
    return std::filesystem::is_directory(kReal + "/claude-projects-tree");
}

#define REQUIRE_REAL()                                                                             \
    if (!present())                                                                                \
    GTEST_SKIP() << "skipped: no real fixtures at " << kReal                                       \
                 << " (real inputs collected by others, kept beside the project's clone)"

TEST(RealLogs, CountsEveryUsageLineOfTheTree) {
    REQUIRE_REAL();
    const std::string root = kReal + "/claude-projects-tree";
    // Figures from an independent reading of the same files.
    const struct {
        bool cache;
        size_t entries;
        long long tokens;
    } cases[] = {{true, 734, 37942804}, {false, 734, 1342381}};
    for (const auto& c : cases) {
        const auto entries = UsageReader::load(root, c.cache);
        long long sum = 0;
        for (const auto& e : entries) sum += e.tokens;
        EXPECT_EQ(entries.size(), c.entries);
        EXPECT_EQ(sum, c.tokens);
        EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end(),
                                   [](const auto& a, const auto& b) { return a.date < b.date; }));
    }
}

// Each response once, with the copy of the most output: the figures of an independent reading
// that keeps, per message and request id, the copy with the largest output_tokens.
TEST(RealLogs, ReportsCountEachResponseOnce) {
    REQUIRE_REAL();
    const ReportLogs logs = ReportLogsRead::read({kReal + "/claude-projects-tree"});
    long long input = 0, output = 0, creation = 0, read = 0;
    for (const Response& r : logs.responses) {
        input += r.input, output += r.output, creation += r.creation, read += r.cacheRead;
        EXPECT_NE(r.key, 0u) << "every real usage line has both ids";
    }
    EXPECT_EQ(logs.linesCounted, 734u);
    EXPECT_EQ(logs.responses.size(), 420u);
    EXPECT_EQ(input, 3711);
    EXPECT_EQ(output, 106309);
    EXPECT_EQ(creation, 587866);
    EXPECT_EQ(read, 20731623);
}

// At the shipped prices the tree costs what the most used report tool says of it ($9.02, Opus
// 4.6 priced), and the 2.1.233 session, whose cache writes are all kept for an hour, $0.0308
// at twice the input rate rather than $0.0219 at the five-minute rate.
TEST(RealLogs, CostsAtTheShippedPrices) {
    REQUIRE_REAL();
    const ReportLogs logs = ReportLogsRead::read({kReal + "/claude-projects-tree"});
    ReportOptions o;
    o.kind = ReportKind::session;
    const Report r = UsageReport::build(logs, o, PriceTable::shipped(), TimePoint{});
    EXPECT_TRUE(r.unpricedModels.empty());
    EXPECT_FALSE(r.totals.unpriced);
    EXPECT_NEAR(r.totals.cost, 9.02, 0.005);
    bool found = false;
    for (const ReportRow& row : r.rows)
        if (row.label.rfind("9c42ba52", 0) == 0) {
            found = true;
            EXPECT_NEAR(row.sums.cost, 0.0308, 0.00005);
        }
    EXPECT_TRUE(found);
    int64_t oneHour = 0, creation = 0;
    for (const Response& x : logs.responses)
        if (logs.sessions[logs.of(x).session].rfind("9c42ba52", 0) == 0)
            oneHour += x.creation1h, creation += x.creation;
    EXPECT_EQ(oneHour, creation);
    EXPECT_GT(creation, 0);
}

TEST(RealLogs, PerFileCounts) {
    REQUIRE_REAL();
    const std::string base = kReal + "/claude-projects-tree/";
    const struct {
        const char* file;
        size_t entries;
    } cases[] = {
        // Streaming copies of one response each count; usage nested in progress lines does not.
        {"-real-cc2.1.39-opus-haiku-hooks-progress-compaction-subagents/"
         "ae4a77f8-aedd-4bc1-888f-c94edc91af04.jsonl",
         408},
        {"-real-cc2.1.39-opus-haiku-hooks-progress-compaction-subagents/"
         "ae4a77f8-aedd-4bc1-888f-c94edc91af04/subagents/agent-aac57f5.jsonl",
         15},
        {"-real-cc1.0.98-1.0.108-sonnet4-inline-sidechain-summary/"
         "fe5e1c67-53e7-4862-81ae-d0e013e3270b.jsonl",
         262},
        {"-real-cc1.0.98-1.0.108-sonnet4-inline-sidechain-summary/"
         "1af7fc5e-8455-4414-9ccd-011d40f70b2a.jsonl",
         15},
        {"-real-cc2.1.233-haiku-reduced-queue-op-last-prompt/"
         "9c42ba52-3bf1-449f-a040-8ee33284a1c8.jsonl",
         5},
    };
    for (const auto& c : cases) {
        testsupport::TempDir dir;
        testsupport::writeFile(dir / "p/f.jsonl", testsupport::readFile(base + c.file));
        EXPECT_EQ(UsageReader::load(dir / "p", true).size(), c.entries) << c.file;
    }
}

TEST(RealLogs, SingleLines) {
    REQUIRE_REAL();
    const std::string lines = kReal + "/lines/";
    const struct {
        const char* file;
        std::vector<long long> tokens; // cache reads counted
    } cases[] = {
        {"progress-agent_progress_nested-subagent-usage_cc2.1.39.jsonl", {}},
        {"summary-line_legacy-leafUuid-only_spaced-json.jsonl", {}},
        {"system-line_hook-info_cc1.0.55_spaced-json.jsonl", {}},
        {"user-tool_result_biggest-line-178KB_cc2.1.39.jsonl", {}},
        {"assistant-sidechain-with-agentId_cc2.0.28_spaced-json.jsonl", {1464}},
        {"assistant-streaming-4-lines-same-msgid-reqid_output-9-9-9-209_cc2.1.39.jsonl",
         {26019, 26019, 26019, 26219}},
    };
    for (const auto& c : cases) {
        testsupport::TempDir dir;
        testsupport::writeFile(dir / "p/f.jsonl", testsupport::readFile(lines + c.file));
        std::vector<long long> got;
        for (const auto& e : UsageReader::load(dir / "p", true)) got.push_back(e.tokens);
        EXPECT_EQ(got, c.tokens) << c.file;
    }
}

} // namespace

#include "core/service/Account.hpp"
#include "core/service/LiveUsage.hpp"

namespace {

TEST(RealEndpointAnswers, LimitsFromPublishedBodies) {
    REQUIRE_REAL();
    const std::string dir = kReal + "/oauth-usage/";
    const struct {
        const char* file;
        int status;
        bool present;
        std::vector<std::pair<LimitKind, double>> limits; // kind and utilisation, in order
        const char* sessionReset;
    } cases[] = {
        {"usage_200_five_hour-seven_day-sonnet_opus-null_extra_usage-disabled_2026-03.json",
         200,
         true,
         {{LimitKind::session, 37.0}, {LimitKind::week, 26.0}, {LimitKind::modelWeek, 1.0}},
         "2026-03-10T04:59:59Z"},
        {"usage_200_with-oauth_apps-and-codename-null-keys_2026-01.json",
         200,
         true,
         {{LimitKind::session, 24.0}, {LimitKind::week, 36.0}, {LimitKind::modelWeek, 1.0}},
         "2026-01-02T19:59:59Z"},
        // Published with its reset times elided ("..."): no entry can be read.
        {"usage_200_limits-array_weekly_scoped-model_2026-07_FRAGMENT-wrapped.json",
         200,
         true,
         {},
         ""},
        {"usage_401_authentication_error_token_expired.json", 401, false, {}, ""},
        {"usage_403_permission_error_missing-scope-user_profile.json", 403, false, {}, ""},
        {"usage_429_rate_limit_error_retry-after-0.json", 429, false, {}, ""},
    };
    for (const auto& c : cases) {
        const auto r =
            LiveUsageClient::parseResponse(c.status, testsupport::readFile(dir + c.file));
        ASSERT_EQ(r.has_value(), c.present) << c.file;
        if (!r) continue;
        std::vector<std::pair<LimitKind, double>> got;
        for (const LiveLimit& l : r->limits) got.emplace_back(l.kind, l.utilization);
        EXPECT_EQ(got, c.limits) << c.file;
        if (*c.sessionReset) {
            ASSERT_TRUE(r->session()) << c.file;
            EXPECT_EQ(r->session()->resetsAt, *Time::parseTimestamp(c.sessionReset)) << c.file;
        }
    }
}

TEST(RealCredentialsAndConfig, TokensAndTiers) {
    REQUIRE_REAL();
    const std::string cred = kReal + "/credentials/";
    EXPECT_EQ(LiveUsageClient::tokenFrom(
                  testsupport::readFile(cred + "credentials.json_shape_FAKE-tokens_max-5x.json")),
              "sk-ant-oat01-FAKE-FAKE-FAKE-NOT-A-REAL-TOKEN");
    EXPECT_EQ(LiveUsageClient::tokenFrom(testsupport::readFile(
                  cred + "credentials.json_shape_FAKE-token_inference-only-no-profile-scope_no-"
                         "refresh.json")),
              "sk-ant-oat01-FAKE-EXPIRED-FIXTURE-ACCESS-TOKEN");
    const std::string cfg = kReal + "/claude-json/";
    const struct {
        const char* file;
        const char* plan; // "" for none
    } cases[] = {
        {"claude.json_oauthAccount_max20x_two-fields-quoted_FRAGMENT-wrapped.json", "max20"},
        {"claude.json_oauthAccount-null_no-subscription_FRAGMENT-wrapped.json", ""},
        {"claude.json_shape_FAKE-values_field-names-from-public-sources.json", "max5"},
    };
    for (const auto& c : cases) {
        const auto tier = Account::detectedTier(cfg + c.file);
        EXPECT_EQ(tier ? Account::planIDForTier(*tier).value_or("") : "", c.plan) << c.file;
    }
}

} // namespace
