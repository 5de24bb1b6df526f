// "--live-test" of the real binary against a loopback server.
#include "core/system/Clock.hpp"
#include "core/system/Time.hpp"
#include "support/LoopbackServer.hpp"
#include "support/TestSupport.hpp"
#include "support/UsageAnswer.hpp"

#include <cstdio>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;

namespace {

const std::string kToken = "sk-ant-oat01-SECRET-zzq81";

struct LiveCli : ::testing::Test {
    TempDir home;
    void SetUp() override {
        writeFile(home / ".claude/.credentials.json",
                  R"({"claudeAiOauth":{"accessToken":")" + kToken + R"("}})");
        writeFile(home / "bin/secret-tool", "#!/bin/sh\nexit 1\n");
        chmod((home / "bin/secret-tool").c_str(), 0755);
    }
    void endpoint(const std::string& base) {
        writeFile(home / ".config/dramwell/settings.json", R"({"apiBaseURL":")" + base + "\"}");
    }
    RunResult live() {
        return run({DRAMWELL_BIN, "--live-test"},
                   {"HOME=" + home.path(), "PATH=" + (home / "bin") + ":/usr/bin:/bin"}, 60);
    }
};

TEST_F(LiveCli, PrintsSessionAndWeek) {
    const auto now = Clock::system().now();
    UsageAnswer a;
    a.shape = UsageAnswer::Shape::olderMembers;
    a.session = 37;
    a.sessionIn = 4124;
    a.week = 26.5;
    a.weekIn = 280800;
    LoopbackServer server(200, a.body());
    endpoint(server.base());
    const auto t0 = Clock::system().now();
    const auto r = live();
    const auto t1 = Clock::system().now();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const auto lines = splitLines(r.out);
    ASSERT_EQ(lines.size(), 4u) << r.out;
    // The seconds move with the clock: accept what the run's start and end allow.
    auto secondsIn = [](const std::string& line, const std::string& before) {
        const size_t p = line.find(before) + before.size();
        return std::stoll(line.substr(p));
    };
    const long long s = secondsIn(lines[0], "resets in ");
    EXPECT_EQ(lines[0], "SESSION: 63% left, resets in " + std::to_string(s) + "s (37.0% used)");
    EXPECT_LE(s, 4124 - (Time::toMillis(t0) - Time::toMillis(now)) / 1000);
    EXPECT_GE(s, 4124 - (Time::toMillis(t1) - Time::toMillis(now)) / 1000 - 2);
    const long long w = secondsIn(lines[1], "resets in ");
    EXPECT_EQ(lines[1], "WEEK: 74% left, resets in " + std::to_string(w) + "s");
    EXPECT_NEAR(w, 280800, 5);
    EXPECT_EQ(lines[2], "BINDS: SESSION (the least left)");
    EXPECT_EQ(lines[3], "\u2713 live connection works");
    ASSERT_EQ(server.requests().size(), 1u);
}

// Every shape the service sends: a line per limit after the session's and the week's, and the
// one that binds, judged with the model the logs show in use.
TEST_F(LiveCli, PrintsEveryLimitAndWhichBinds) {
    using Shape = UsageAnswer::Shape;
    const struct {
        const char* name;
        Shape shape;
        double fable;
        bool active;
        const char* modelInLogs; // "" for no logs
        const char* binds;
    } cases[] = {
        {"marked active by the service", Shape::bothForms, 100, true, "",
         "BINDS: FABLE WEEKLY (marked active by the service)"},
        {"the list alone, Fable in use", Shape::limitsOnly, 95, false, "claude-fable-5",
         "BINDS: FABLE WEEKLY (the least left; model in use: claude-fable-5)"},
        {"Opus in use: Fable's week does not bind", Shape::limitsOnly, 95, false, "claude-opus-4-6",
         "BINDS: SESSION (the least left; model in use: claude-opus-4-6)"},
        {"the older members, Fable in use", Shape::olderMembers, 95, false, "claude-fable-5",
         "BINDS: FABLE WEEKLY (the least left; model in use: claude-fable-5)"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(home / ".claude/projects");
        if (*c.modelInLogs) {
            const std::string when = Time::formatUTC(Clock::system().now());
            writeFile(home / ".claude/projects/p/s.jsonl",
                      usageLine(when.substr(0, 10) + "T" + when.substr(11, 8) + ".000Z",
                                c.modelInLogs, 10, 10) +
                          "\n");
        }
        UsageAnswer a;
        a.shape = c.shape;
        a.modelWeek = c.fable;
        a.modelActive = c.active;
        LoopbackServer server(200, a.body());
        endpoint(server.base());
        const auto r = live();
        EXPECT_EQ(r.status, 0) << c.name;
        const auto lines = splitLines(r.out);
        ASSERT_EQ(lines.size(), 5u) << c.name << ": " << r.out;
        EXPECT_EQ(lines[0].rfind("SESSION: 71% left, resets in ", 0), 0u) << lines[0];
        EXPECT_EQ(lines[1].rfind("WEEK: 74% left, resets in ", 0), 0u) << lines[1];
        const std::string left = c.fable >= 100 ? "0" : "5";
        EXPECT_EQ(lines[2].rfind("FABLE WEEKLY: " + left + "% left, resets in 2591", 0), 0u)
            << lines[2];
        EXPECT_EQ(lines[3], c.binds) << c.name;
        EXPECT_EQ(lines[4], "\u2713 live connection works") << c.name;
    }
}

TEST_F(LiveCli, PercentagesAndUtilisationText) {
    // The raw figures, and what the gauge shows where that differs (the reset is past).
    const struct {
        const char* utilization;
        const char* left;
        const char* used;
        const char* shown;
    } cases[] = {
        {"120", "0", "120.0", " [shown: reset unknown]"},
        {"-10", "110", "-10.0", " [shown: 100% left, reset unknown]"},
        {"-1e12", "1000000000100", "-1000000000000.0", " [shown: 100% left, reset unknown]"},
        {"0.5", "100", "0.5", " [shown: reset unknown]"},
        {"12.5", "88", "12.5", " [shown: reset unknown]"},
        {"99.5", "1", "99.5", " [shown: reset unknown]"},
        {"33.333", "67", "33.333", " [shown: reset unknown]"},
        {"0", "100", "0.0", " [shown: reset unknown]"},
    };
    LoopbackServer server(200, "{}");
    endpoint(server.base());
    for (const auto& c : cases) {
        server.setResponse(200, std::string(R"({"five_hour":{"utilization":)") + c.utilization +
                                    R"(,"resets_at":"2025-01-01T00:00:00Z"}})");
        const auto lines = splitLines(live().out);
        ASSERT_EQ(lines.size(), 3u) << c.utilization;
        const std::string& l = lines[0];
        EXPECT_EQ(l.substr(0, l.find("% left")), std::string("SESSION: ") + c.left) << l;
        EXPECT_EQ(l.substr(l.rfind('(')), std::string("(") + c.used + "% used)" + c.shown) << l;
        EXPECT_LT(std::stoll(l.substr(l.find("resets in ") + 10)), 0) << l; // reset is past
    }
}

// A window that cannot be read voids only itself; an answer with none is not understood.
TEST_F(LiveCli, ABadWindowVoidsOnlyItself) {
    const std::string reset = serviceTime(3600);
    LoopbackServer server(200, R"({"five_hour":{"utilization":12,"resets_at":")" + reset +
                                   R"("},"seven_day":{"utilization":null,"resets_at":")" + reset +
                                   R"("}})");
    endpoint(server.base());
    auto r = live();
    EXPECT_EQ(r.status, 0) << r.out;
    auto lines = splitLines(r.out);
    ASSERT_EQ(lines.size(), 3u) << r.out;
    EXPECT_EQ(lines[0].rfind("SESSION: 88% left", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], "BINDS: SESSION (the least left)");
    server.setResponse(200, R"({"limits":[{"kind":"session","percent":33}]})");
    r = live();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              "\u2717 live fetch failed (token missing/expired or offline)\ncause: HTTP 200, "
              "but the answer holds no limit with a figure and a reset time\n");
}

// Each failure keeps the first line, adds its cause and ends with status 1; the token shows
// nowhere.
TEST_F(LiveCli, FailuresSayWhyAndEndWithOne) {
    LoopbackServer ok(200, "{}");
    const std::string fail = "\u2717 live fetch failed (token missing/expired or offline)\n";
    const struct {
        const char* name;
        int status;
        std::string body;
        std::string base;
        std::string cause;
    } cases[] = {
        {"401", 401, R"({"type":"error","error":{"type":"authentication_error"}})", ok.base(),
         "cause: HTTP 401: signed out (sign in to Claude Code again)"},
        {"403", 403, R"({"type":"error","error":{"type":"permission_error"}})", ok.base(),
         "cause: HTTP 403: signed out (sign in to Claude Code again)"},
        {"429", 429, R"({"error":{"type":"rate_limit_error"}})", ok.base(),
         "cause: HTTP 429: rate limited"},
        {"500", 500, "internal", ok.base(), "cause: HTTP 500: service error"},
        {"not JSON", 200, "oops " + kToken, ok.base(),
         "cause: HTTP 200, but the answer is not JSON"},
        {"plain http elsewhere", 200, "{}", "http://api.anthropic.com",
         "cause: the endpoint http://api.anthropic.com is refused: https anywhere, plain http "
         "only to loopback"},
        {"tls to a plain server", 200, "{}", "https://127.0.0.1:" + std::to_string(ok.port()),
         "cause: no connection: "},
    };
    for (const auto& c : cases) {
        ok.setResponse(c.status, c.body);
        endpoint(c.base);
        const auto r = live();
        EXPECT_EQ(r.status, 1) << c.name;
        const auto lines = splitLines(r.out);
        ASSERT_EQ(lines.size(), 2u) << c.name << ": " << r.out;
        EXPECT_EQ(lines[0] + "\n", fail) << c.name;
        EXPECT_EQ(lines[1].rfind(c.cause, 0), 0u) << c.name << ": " << lines[1];
        EXPECT_EQ(r.err, "") << c.name;
        EXPECT_EQ(r.out.find(kToken), std::string::npos) << c.name;
    }
    // No token at all: it says where it looked, and nothing is asked.
    std::filesystem::remove(home / ".claude/.credentials.json");
    endpoint(ok.base());
    const size_t before = ok.requests().size();
    const auto r = live();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, fail + "cause: no credentials in " + home.path() +
                         "/.config/claude/.credentials.json, " + home.path() +
                         "/.claude/.credentials.json or the Secret Service\n");
    EXPECT_EQ(ok.requests().size(), before);
    // Nothing the program wrote holds the token.
    for (const auto& e : std::filesystem::recursive_directory_iterator(home.path()))
        if (e.is_regular_file() && e.path() != home / ".claude/.credentials.json") {
            EXPECT_EQ(readFile(e.path()).find(kToken), std::string::npos) << e.path();
        }
}

// Claude Code's folder named by CLAUDE_CONFIG_DIR holds the credentials.
TEST_F(LiveCli, CredentialsAreFoundInClaudeConfigDir) {
    LoopbackServer ok(200, UsageAnswer().body());
    endpoint(ok.base());
    std::filesystem::rename(home / ".claude", home / "elsewhere");
    const auto r = run({DRAMWELL_BIN, "--live-test"},
                       {"HOME=" + home.path(), "PATH=" + (home / "bin") + ":/usr/bin:/bin",
                        "CLAUDE_CONFIG_DIR=" + (home / "elsewhere")},
                       60);
    EXPECT_EQ(r.status, 0) << r.out;
    ASSERT_EQ(ok.requests().size(), 1u);
    EXPECT_NE(ok.requests()[0].find("Bearer " + kToken), std::string::npos);
}

TEST_F(LiveCli, ServerThatNeverAnswersEndsWithinFourteenSeconds) {
    LoopbackServer hang(200, "{}", LoopbackServer::Mode::Hang);
    endpoint(hang.base());
    const auto t0 = std::chrono::steady_clock::now();
    const auto r = live();
    const auto took = std::chrono::steady_clock::now() - t0;
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "\u2717 live fetch failed (token missing/expired or offline)\ncause: no "
                     "answer within 12 s\n");
    EXPECT_LE(took, std::chrono::seconds(14));
    EXPECT_GE(took, std::chrono::seconds(11)); // it did wait for the 12-second timeout
}

// The endpoint base gets the token: a settings file another user could have changed is not
// trusted for it. The default endpoint is asked instead (through a loopback proxy here, which
// sees only where the request goes), and the user is told why.
TEST_F(LiveCli, ASettingsFileOthersCanChangeChoosesNoEndpoint) {
    const std::string folder = home / ".config/dramwell", file = folder + "/settings.json";
    const struct {
        const char* name;
        mode_t fileMode, folderMode;
        uid_t owner;     // of the file; 0: whoever runs the test
        const char* why; // "" when trusted
    } cases[] = {
        {"only the user can write it", 0600, 0700, 0, ""},
        {"its group can write it", 0620, 0700, 0, "it can be written by its group or others"},
        {"anyone can write it", 0606, 0700, 0, "it can be written by its group or others"},
        {"another user owns it", 0644, 0700, 65534, "it is owned by another user (uid 65534)"},
        {"anyone can write in its folder", 0600, 0777, 0, "can be written by its group or others"},
        {"a sticky folder anyone can write in", 0600, 01777, 0, ""},
    };
    for (const auto& c : cases) {
        if (c.owner && ::geteuid() != 0) {
            std::printf("skipped \"%s\": only root can give a file to another user\n", c.name);
            continue;
        }
        UsageAnswer a;
        LoopbackServer server(200, a.body()), proxy(502, "");
        endpoint(server.base());
        ASSERT_EQ(::chmod(file.c_str(), c.fileMode), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
        if (c.owner) {
            ASSERT_EQ(::chown(file.c_str(), c.owner, c.owner), 0);
        }
        const auto r = run({DRAMWELL_BIN, "--live-test"},
                           {"HOME=" + home.path(), "PATH=" + (home / "bin") + ":/usr/bin:/bin",
                            "HTTPS_PROXY=" + proxy.base(), "https_proxy=" + proxy.base()},
                           60);
        if (!*c.why) {
            EXPECT_EQ(r.status, 0) << c.name << "\n" << r.err;
            EXPECT_EQ(server.requests().size(), 1u) << c.name;
            EXPECT_EQ(r.err, "") << c.name;
            continue;
        }
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_TRUE(server.requests().empty()) << c.name;
        ASSERT_EQ(proxy.requests().size(), 1u) << c.name;
        EXPECT_EQ(proxy.requests()[0].rfind("CONNECT api.anthropic.com:443 ", 0), 0u)
            << c.name << "\n"
            << proxy.requests()[0];
        EXPECT_NE(r.err.find("dramwell: The settings in " + file + " name an apiBaseURL, but "),
                  std::string::npos)
            << c.name << "\n"
            << r.err;
        EXPECT_NE(r.err.find(c.why), std::string::npos) << c.name << "\n" << r.err;
        EXPECT_EQ(r.out.find(kToken), std::string::npos);
        EXPECT_EQ(r.err.find(kToken), std::string::npos);
        if (c.owner) {
            ASSERT_EQ(::chown(file.c_str(), 0, 0), 0);
        }
    }
}

} // namespace
