#include "core/service/LiveUsage.hpp"

#include "support/LoopbackServer.hpp"
#include "support/TestSupport.hpp"

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;
using Steady = std::chrono::steady_clock;

namespace {

TimePoint at(const char* iso) {
    return *Time::parseTimestamp(iso);
}

TEST(LiveUsage, TokenFromCredentialsDocument) {
    const struct {
        const char* doc;
        const char* token; // "" for none
    } cases[] = {
        {R"({"claudeAiOauth":{"accessToken":"sk-ant-oat01-abc","refreshToken":"r"}})",
         "sk-ant-oat01-abc"},
        {"{\"claudeAiOauth\":{\"accessToken\":\"t\"}}\n", "t"}, // as the lookup tool prints it
        {R"({"claudeAiOauth":{"accessToken":""}})", ""},
        {R"({"claudeAiOauth":{"accessToken":7}})", ""},
        {R"({"claudeAiOauth":"t"})", ""},
        {R"({"accessToken":"t"})", ""},
        {R"(["claudeAiOauth"])", ""},
        {"not json", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LiveUsageClient::tokenFrom(c.doc).value_or(""), c.token) << c.doc;
}

TEST(LiveUsage, RetryAfterInSecondsOrAsADate) {
    using std::chrono::seconds;
    const int64_t now = 1'700'000'000; // Tue, 14 Nov 2023 22:13:20 GMT
    const struct {
        const char* value;
        std::optional<seconds> want;
    } cases[] = {
        {"0", seconds(0)},
        {"3600", seconds(3600)},
        {"Tue, 14 Nov 2023 22:23:20 GMT", seconds(600)},
        {"Tue, 14 Nov 2023 22:03:20 GMT", seconds(0)}, // past: at once
        {"soon", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LiveUsageClient::retryAfter(c.value, now), c.want) << c.value;
}

TEST(LiveUsage, ParseResetTime) {
    const struct {
        const char* text;
        const char* utc; // "" for none
    } cases[] = {
        {"2025-06-01T10:00:00.123456+00:00", "2025-06-01T10:00:00Z"},
        {"2025-06-01T10:00:00.5Z", "2025-06-01T10:00:00Z"},
        {"2025-06-01T10:00:00Z", "2025-06-01T10:00:00Z"},
        {"2025-06-01T10:00:00.5-05:00", "2025-06-01T15:00:00Z"},
        {"2026-03-15T14:59:59.771647+00:00", "2026-03-15T14:59:59Z"},
        {"2025-06-01T10:00:00.123", ""},
        {"2025-06-01T10:00:00", ""},
        {"2025-06-01 10:00:00Z", ""},
        {"", ""},
        {"...", ""},
    };
    for (const auto& c : cases) {
        const auto t = LiveUsageClient::parseISO(c.text);
        EXPECT_EQ(t.has_value(), *c.utc != 0) << c.text;
        if (t && *c.utc) {
            EXPECT_EQ(*t, at(c.utc)) << c.text;
        }
    }
}

TEST(LiveUsage, EndpointOnlyOverHttpsOrToLoopback) {
    const struct {
        const char* base;
        const char* url; // "" for refused
    } cases[] = {
        {"https://api.anthropic.com", "https://api.anthropic.com/api/oauth/usage"},
        {"https://api.anthropic.com/", "https://api.anthropic.com/api/oauth/usage"},
        {"https://proxy.example/anthropic/", "https://proxy.example/anthropic/api/oauth/usage"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080/api/oauth/usage"},
        {"http://127.1.2.3", "http://127.1.2.3/api/oauth/usage"},
        {"http://localhost:9", "http://localhost:9/api/oauth/usage"},
        {"http://[::1]:9", "http://[::1]:9/api/oauth/usage"},
        {"http://api.anthropic.com", ""},
        {"http://10.0.0.1", ""},
        {"http://127.0.0.1.example.com", ""},
        {"http://localhost.example.com", ""},
        // Loose spellings a resolver may read as anything.
        {"http://127.-0.0.1:9", ""},
        {"http://127.+0.0.1", ""},
        {"http://127.0.0.256", ""},
        // The URL library writes IPv4 numbers out in full: the address asked is the one shown.
        {"http://127.0.0.01", "http://127.0.0.1/api/oauth/usage"},
        {"http://127.0.0", "http://127.0.0.0/api/oauth/usage"},
        {"http://127.0.0.1.2", ""},
        {"http://127..0.1", ""},
        {"http://127.0.0.1 ", ""},
        {"ftp://127.0.0.1", ""},
        {"file:///etc/passwd", ""},
        {"api.anthropic.com", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LiveUsageClient::endpointURL(c.base).value_or(""), c.url) << c.base;
}

// Each limit as "kind name utilization[ active][ severity] reset", joined by " | ".
std::string describe(const LiveUsage& u) {
    static const char* const kinds[] = {"session", "week", "model_week", "other"};
    std::string out;
    for (const LiveLimit& l : u.limits) {
        char pct[32];
        std::snprintf(pct, sizeof pct, "%g", l.utilization);
        std::string t = std::string(kinds[static_cast<int>(l.kind)]);
        if (!l.name.empty()) t += ' ' + l.name;
        t += std::string(" ") + pct;
        if (l.active) t += " active";
        if (!l.severity.empty()) t += ' ' + l.severity;
        t += ' ';
        t += Time::formatUTC(l.resetsAt).substr(0, 16);
        if (!out.empty()) out += " | ";
        out += t;
    }
    return out;
}

std::string fixture(const std::string& name) {
    return readFile(std::string(PROJECT_FIXTURES) + "/oauth-usage/" + name);
}

TEST(LiveUsage, AnswersInEveryShape) {
    const std::string at1 = R"("resets_at":"2025-06-01T10:00:00.5Z")";
    const std::string at2 = R"("resets_at":"2025-06-08T10:00:00Z")";
    const auto entry = [](const std::string& fields) { return "{" + fields + "}"; };
    const auto limits = [](const std::string& entries) {
        return R"({"limits":[)" + entries + "]}";
    };
    const struct {
        const char* name;
        std::string body;
        const char* want; // describe() of the answer
    } cases[] = {
        // The real shapes.
        {"older members, one model's week", fixture("older-members-2026-03.json"),
         "session 37 2026-03-10 04:59 | week 26 2026-03-15 14:59 | model_week Sonnet 1 2026-03-16 "
         "20:59"},
        {"older members with null keys", fixture("older-members-null-keys-2026-01.json"),
         "session 24 2026-01-02 19:59 | week 36 2026-01-08 06:59 | model_week Sonnet 1 2026-01-08 "
         "14:59"},
        {"the list alone", fixture("limits-list-2026-07.json"),
         "session 33 2026-07-16 14:59 | week 7 2026-07-20 06:59 | model_week Fable 13 2026-07-20 "
         "06:59"},
        {"both forms, a spent model week marked active",
         fixture("both-forms-scoped-active-2026-07.json"),
         "session 29 normal 2026-07-11 15:59 | week 26 normal 2026-07-15 06:59 | model_week Fable "
         "100 active warning 2026-07-14 06:59"},
        {"one active entry", fixture("limits-entry-active-2026-07.json"),
         "model_week Fable 88 active warning 2026-07-23 06:59"},
        // The list is believed where the forms disagree; the older members fill in what it
        // lacks (here the week and Opus's week), whatever order the members come in.
        {"a mix that disagrees",
         R"({"five_hour":{"utilization":10,)" + at1 + R"(},"seven_day":{"utilization":20,)" + at2 +
             R"(},"seven_day_opus":{"utilization":30,)" + at2 +
             R"(},"seven_day_sonnet":{"utilization":40,)" + at2 +
             R"(},"limits":[{"kind":"session","percent":50,)" + at2 +
             R"(},{"kind":"weekly_scoped","percent":60,)" + at1 +
             R"(,"scope":{"model":{"display_name":"sonnet"}}}]})",
         "session 50 2025-06-08 10:00 | week 20 2025-06-08 10:00 | model_week sonnet 60 2025-06-01 "
         "10:00 | model_week Opus 30 2025-06-08 10:00"},
        // A bad window voids only itself.
        {"null week beside a good session",
         R"({"five_hour":{"utilization":3,)" + at1 + R"(},"seven_day":{"utilization":null,)" + at2 +
             "}}",
         "session 3 2025-06-01 10:00"},
        {"session without a reset, week good",
         R"({"five_hour":{"utilization":1,"resets_at":null},"seven_day":{"utilization":2,)" + at1 +
             "}}",
         "week 2 2025-06-01 10:00"},
        {"unknown kinds kept by name",
         limits(entry(R"("kind":"monthly_api","percent":5,)" + at1) + "," +
                entry(R"("kind":"weekly_scoped","percent":6,)" + at1 +
                      R"(,"scope":{"model":null,"surface":{"name":"web"}})")),
         "other monthly_api 5 2025-06-01 10:00 | other weekly_scoped 6 2025-06-01 10:00"},
        {"an older member of another kind",
         R"({"seven_day_oauth_apps":{"utilization":4,)" + at1 + "}}",
         "other seven_day_oauth_apps 4 2025-06-01 10:00"},
        {"the model's id when it has no display name",
         limits(entry(R"("kind":"weekly_scoped","percent":7,)" + at1 +
                      R"(,"scope":{"model":{"id":"claude-fable-5","display_name":""}})")),
         "model_week claude-fable-5 7 2025-06-01 10:00"},
        {"a second session entry is not believed",
         limits(entry(R"("kind":"session","percent":8,)" + at1) + "," +
                entry(R"("kind":"session","percent":9,)" + at1)),
         "session 8 2025-06-01 10:00"},
        // Junk in each field leaves that entry out, or that flag unset.
        {"junk in every field",
         limits(entry(R"("kind":7,"percent":1,)" + at1) + "," + entry(R"("percent":1,)" + at1) +
                "," + entry(R"("kind":"session","percent":"1",)" + at1) + "," +
                entry(R"("kind":"session","percent":null,)" + at1) + "," +
                entry(R"("kind":"session",)" + at1) + "," +
                entry(R"("kind":"session","percent":1,"resets_at":5)") + "," +
                entry(R"("kind":"session","percent":1,"resets_at":"soon")") + "," +
                entry(R"("kind":"session","percent":1,"resets_at":"2025-06-01T10:00:00.1")") +
                ",[],null,\"x\"," +
                entry(R"("kind":"weekly_all","percent":2,"severity":9,"is_active":"true",)" + at1)),
         "week 2 2025-06-01 10:00"},
        {"names without control characters",
         limits(entry(R"("kind":"weekly_scoped","percent":1,)" + at1 +
                      R"(,"scope":{"model":{"display_name":"Fa\nble\u001b[31m"}})")),
         "model_week Fable[31m 1 2025-06-01 10:00"},
        {"limits not a list", R"({"limits":{"kind":"session"}})", ""},
        {"odd figures kept as sent",
         limits(entry(R"("kind":"session","percent":-1e12,)" + at1) + "," +
                entry(R"("kind":"weekly_all","percent":1e300,)" + at1)),
         "session -1e+12 2025-06-01 10:00 | week 1e+300 2025-06-01 10:00"},
        {"empty object", "{}", ""},
    };
    for (const auto& c : cases) {
        const auto r = LiveUsageClient::parseResponse(200, c.body);
        ASSERT_TRUE(r) << c.name;
        EXPECT_EQ(describe(*r), c.want) << c.name;
    }
    // Not answers at all.
    for (const auto& [status, body] : std::vector<std::pair<long, std::string>>{
             {200, "[1,2]"}, {200, "<html>"}, {401, "{}"}, {204, ""}, {201, "{}"}})
        EXPECT_FALSE(LiveUsageClient::parseResponse(status, body)) << status << " " << body;
}

TEST(LiveUsage, ExtraUsageOnlyWhenEnabled) {
    const struct {
        const char* body;
        std::optional<ExtraUsage> want;
    } cases[] = {
        {R"({"extra_usage":{"is_enabled":true,"monthly_limit":50,"used_credits":12.5,"utilization":25}})",
         ExtraUsage{50.0, 12.5, 25.0}},
        {R"({"extra_usage":{"is_enabled":true,"monthly_limit":null,"used_credits":"3"}})",
         ExtraUsage{}},
        {R"({"extra_usage":{"is_enabled":false,"monthly_limit":50}})", std::nullopt},
        {R"({"extra_usage":{"is_enabled":"yes","monthly_limit":50}})", std::nullopt},
        {R"({"extra_usage":null})", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LiveUsageClient::parseResponse(200, c.body)->extra, c.want) << c.body;
}

// Each test gets its own HOME and a stand-in for the Secret Service lookup tool.
struct FetchFixture : ::testing::Test {
    TempDir home;
    std::string bin = home / "bin";
    std::string toolLog = home / "tool.log";
    std::string toolOut = home / "tool.out";

    void SetUp() override {
        setenv("HOME", home.path().c_str(), 1);
        writeFile(bin + "/secret-tool", "#!/bin/sh\n"
                                        "echo \"$@\" >> '" +
                                            toolLog +
                                            "'\n"
                                            "[ -n \"$TOOL_SLEEP\" ] && exec sleep \"$TOOL_SLEEP\"\n"
                                            "[ -f '" +
                                            toolOut +
                                            "' ] || exit 1\n"
                                            "cat '" +
                                            toolOut + "'\n");
        chmod((bin + "/secret-tool").c_str(), 0755);
        setenv("PATH", (bin + ":/usr/bin:/bin").c_str(), 1);
        unsetenv("TOOL_SLEEP");
    }
    void credentials(const std::string& doc) { writeFile(home / ".claude/.credentials.json", doc); }
    bool toolRan() { return std::filesystem::exists(toolLog); }
};

const char* kUsage =
    R"({"five_hour":{"utilization":37.0,"resets_at":"2026-03-10T04:59:59.000000+00:00"},)"
    R"("seven_day":{"utilization":26.0,"resets_at":"2026-03-15T14:59:59.771647+00:00"},)"
    R"("seven_day_opus":null})";

TEST_F(FetchFixture, SendsOneGetWithTheFourHeadersInOrder) {
    credentials(R"({"claudeAiOauth":{"accessToken":"sk-ant-oat01-test-token"}})");
    LoopbackServer server(200, kUsage);
    const auto r = LiveUsageClient::fetchSync(5, server.base());
    ASSERT_TRUE(r);
    ASSERT_TRUE(r->session() && r->week());
    EXPECT_EQ(r->session()->utilization, 37.0);
    EXPECT_EQ(r->session()->resetsAt, at("2026-03-10T04:59:59Z"));
    EXPECT_EQ(r->week()->utilization, 26.0);
    EXPECT_EQ(r->week()->resetsAt, at("2026-03-15T14:59:59Z"));
    EXPECT_FALSE(toolRan());

    const auto reqs = server.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].substr(0, reqs[0].find("\r\n")), "GET /api/oauth/usage HTTP/1.1");
    std::vector<std::string> four;
    for (const auto& n : headerNames(reqs[0]))
        if (n == "Authorization" || n == "anthropic-beta" || n == "User-Agent" ||
            n == "Content-Type")
            four.push_back(n);
    EXPECT_EQ(four, (std::vector<std::string>{"Authorization", "anthropic-beta", "User-Agent",
                                              "Content-Type"}));
    EXPECT_EQ(headerValue(reqs[0], "Authorization"), "Bearer sk-ant-oat01-test-token");
    EXPECT_EQ(headerValue(reqs[0], "anthropic-beta"), "oauth-2025-04-20");
    EXPECT_EQ(headerValue(reqs[0], "User-Agent"), "claude-code/2.1.201");
    EXPECT_EQ(headerValue(reqs[0], "Content-Type"), "application/json");
}

TEST_F(FetchFixture, StatusAndBodyDecide) {
    credentials(R"({"claudeAiOauth":{"accessToken":"tok"}})");
    const struct {
        int status;
        const char* body;
        bool present;
    } cases[] = {
        // An answer with no limit that can be read is no reading.
        {200, "{}", false},
        {200, R"({"five_hour":{"utilization":null,"resets_at":"2025-06-01T10:00:00Z"}})", false},
        {200, R"({"five_hour":{"utilization":5,"resets_at":"2025-06-01T10:00:00Z"}})", true},
        {200, "[]", false},
        {200, "not json", false},
        {401, R"({"type":"error","error":{"type":"authentication_error"}})", false},
        {403, R"({"type":"error","error":{"type":"permission_error"}})", false},
        {429, R"({"error":{"type":"rate_limit_error"}})", false},
        {500, "{}", false},
        {204, "", false},
        {302, "{}", false},
    };
    LoopbackServer server(200, "{}");
    for (const auto& c : cases) {
        server.setResponse(c.status, c.body);
        const auto r = LiveUsageClient::fetchSync(5, server.base());
        EXPECT_EQ(r.has_value(), c.present) << c.status << " " << c.body;
    }
}

TEST_F(FetchFixture, EveryFailureIsBoundedByTimeoutPlusTwoSeconds) {
    credentials(R"({"claudeAiOauth":{"accessToken":"tok"}})");
    LoopbackServer hang(200, kUsage, LoopbackServer::Mode::Hang);
    LoopbackServer closer(200, kUsage, LoopbackServer::Mode::CloseAtOnce);
    // A port with nothing listening: bind, note it, close.
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);
    const std::string refused = "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port));
    for (const std::string& base : {hang.base(), closer.base(), refused,
                                    "https://127.0.0.1:" + std::to_string(hang.port())}) {
        const auto t0 = Steady::now();
        EXPECT_FALSE(LiveUsageClient::fetchSync(1, base)) << base;
        EXPECT_LT(Steady::now() - t0, std::chrono::seconds(3)) << base;
    }
}

TEST_F(FetchFixture, TokenSources) {
    const std::string good = R"({"claudeAiOauth":{"accessToken":"from-keyring"}})";
    const struct {
        const char* name;
        std::optional<std::string> file;
        std::optional<std::string> tool; // what the lookup tool prints (exit 0), or exit 1
        bool toolRuns;
        const char* token; // "" for none
    } cases[] = {
        {"file wins", R"({"claudeAiOauth":{"accessToken":"from-file"}})", good, false, "from-file"},
        {"empty token in file", R"({"claudeAiOauth":{"accessToken":""}})", good, true,
         "from-keyring"},
        {"no oauth member", R"({"other":{}})", good, true, "from-keyring"},
        {"file not JSON", "{{{", good, true, "from-keyring"},
        {"no file", std::nullopt, good, true, "from-keyring"},
        {"tool fails", std::nullopt, std::nullopt, true, ""},
        {"tool prints junk", std::nullopt, std::string("junk"), true, ""},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(home / ".claude/.credentials.json");
        std::filesystem::remove(toolLog);
        std::filesystem::remove(toolOut);
        if (c.file) credentials(*c.file);
        if (c.tool) writeFile(toolOut, *c.tool + "\n");
        EXPECT_EQ(LiveUsageClient::accessToken().value_or(""), c.token) << c.name;
        EXPECT_EQ(toolRan(), c.toolRuns) << c.name;
        if (c.toolRuns) {
            EXPECT_EQ(readFile(toolLog), "lookup service Claude Code-credentials\n") << c.name;
        }
    }
}

TEST_F(FetchFixture, NoTokenMeansNoRequest) {
    LoopbackServer server(200, kUsage);
    EXPECT_FALSE(LiveUsageClient::fetchSync(5, server.base())); // the tool exits 1
    EXPECT_TRUE(toolRan());
    credentials("{\"claudeAiOauth\":{\"accessToken\":\"a\\r\\nX-Injected: 1\"}}");
    EXPECT_FALSE(LiveUsageClient::fetchSync(5, server.base())); // would add a header line
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(FetchFixture, TokenNeverGoesToAPlainRemoteEndpoint) {
    credentials(R"({"claudeAiOauth":{"accessToken":"tok"}})");
    const auto t0 = Steady::now();
    EXPECT_FALSE(LiveUsageClient::fetchSync(5, "http://api.anthropic.com"));
    EXPECT_LT(Steady::now() - t0, std::chrono::milliseconds(500)); // refused before any traffic
}

TEST_F(FetchFixture, SlowLookupToolStillEndsInTime) {
    writeFile(toolOut, R"({"claudeAiOauth":{"accessToken":"late"}})");
    setenv("TOOL_SLEEP", "30", 1);
    LoopbackServer server(200, kUsage);
    const auto t0 = Steady::now();
    EXPECT_FALSE(LiveUsageClient::fetchSync(1, server.base()));
    EXPECT_LT(Steady::now() - t0, std::chrono::seconds(3));
    EXPECT_TRUE(server.requests().empty());
}

} // namespace
