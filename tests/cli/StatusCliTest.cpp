// "--status", "--help" and "--version" of the real binary, with no tray application running.
#include "core/system/Clock.hpp"
#include "core/system/Time.hpp"
#include "support/LoopbackServer.hpp"
#include "support/TestSupport.hpp"
#include "support/UsageAnswer.hpp"

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

using namespace testsupport;

namespace {

struct StatusCli : ::testing::Test {
    TempDir home;
    void SetUp() override {
        writeFile(home / "bin/secret-tool", "#!/bin/sh\nexit 1\n");
        chmod((home / "bin/secret-tool").c_str(), 0755);
        // 3M of a 15M tank ten minutes ago: 80 % left by the logs alone.
        writeFile(home / ".claude/projects/p/s.jsonl",
                  usageLine(isoFromNow(-600), "claude-opus-4-1", 3000000, 0) + "\n");
        settings("http://127.0.0.1:9");
    }
    void settings(const std::string& api) {
        writeFile(home / ".config/dramwell/settings.json",
                  R"({"planID":"pro","budget":15000000,"apiBaseURL":")" + api + "\"}");
    }
    void signIn() {
        writeFile(home / ".claude/.credentials.json", R"({"claudeAiOauth":{"accessToken":"t"}})");
    }
    std::vector<std::string> env() const {
        return {"HOME=" + home.path(), "PATH=" + (home / "bin") + ":/usr/bin:/bin"};
    }
    RunResult status(std::vector<std::string> extra = {}) {
        std::vector<std::string> argv = {DRAMWELL_BIN, "--status"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return run(argv, env(), 60);
    }
};

TEST_F(StatusCli, TheLogsAloneGiveAnEstimate) {
    const auto plain = status();
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(plain.out, "80% est\n"); // an estimate, said in words
    const auto r = status({"--json"});
    EXPECT_EQ(r.status, 0);
    ASSERT_EQ(splitLines(r.out).size(), 1u) << r.out;
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["text"], "80% est");
    EXPECT_TRUE(j["percentage"].is_number_integer());
    EXPECT_EQ(j["percentage"], 80);
    EXPECT_EQ(j["class"], nlohmann::json::array({"ok", "estimate"}));
    EXPECT_EQ(j["alt"], "ok");
    const std::string tooltip = j["tooltip"];
    EXPECT_EQ(tooltip.substr(0, tooltip.find(", resets")),
              "Dramwell\r80%\rSession 80 percent left");
}

// No logs anywhere and no live reading: nothing that looks like a reading.
TEST_F(StatusCli, NoLogsAndNoReadingSayTheyKnowNothing) {
    std::filesystem::remove_all(home / ".claude");
    EXPECT_EQ(status().out, "--\n");
    const auto r = status({"--json"});
    ASSERT_EQ(r.status, 0);
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["text"], "--");
    EXPECT_EQ(j["class"], nlohmann::json::array({"nodata"}));
    EXPECT_EQ(j["alt"], "nodata");
    EXPECT_EQ(j["percentage"], 0);
    EXPECT_EQ(j["tooltip"], "Dramwell\rNo Claude Code logs found\rLooked in " + home.path() +
                                "/.config/claude/projects, " + home.path() +
                                "/.claude/projects\rSign in to Claude Code for live readings");
    // A folder with no usage entry in it is no better.
    writeFile(home / ".config/claude/projects/p/s.jsonl", R"({"type":"user"})"
                                                          "\n");
    EXPECT_EQ(status().out, "--\n");
    // A live reading alone is a reading.
    UsageAnswer a;
    a.session = 25;
    a.week.reset();
    LoopbackServer server(200, a.body());
    settings(server.base());
    signIn();
    EXPECT_EQ(status().out, "75%\n");
}

// A status line runs at every prompt: the calls share one reading (and one failure), so ten in
// a row ask the service once.
TEST_F(StatusCli, ALiveReadingWinsAndTenCallsAskOnce) {
    signIn();
    UsageAnswer a;
    a.session = 88;
    a.week = 4;
    LoopbackServer server(200, a.body());
    settings(server.base());
    const auto plain = status();
    EXPECT_EQ(plain.out, "12% \u00b7 96%\n");
    EXPECT_EQ(server.requests().size(), 1u);
    const auto j = nlohmann::json::parse(status({"--json"}).out);
    EXPECT_EQ(j["text"], "12% \u00b7 96%");
    EXPECT_EQ(j["percentage"], 12);
    EXPECT_EQ(j["class"], nlohmann::json::array({"low"}));
    for (int i = 0; i < 8; ++i) EXPECT_EQ(status().out, "12% \u00b7 96%\n") << i;
    EXPECT_EQ(server.requests().size(), 1u);
}

// A failing or silent service is asked once for them all; each call answers with the logs'
// estimate and says why.
TEST_F(StatusCli, AFailingServiceIsAskedOnceForTenCalls) {
    signIn();
    LoopbackServer failing(500, "oops");
    LoopbackServer silent(200, "{}", LoopbackServer::Mode::Hang);
    LoopbackServer trickle(
        200, R"({"five_hour":{"utilization":50,"resets_at":")" + isoFromNow(4000) + R"("}})",
        LoopbackServer::Mode::Trickle);
    for (const LoopbackServer* server : {&failing, &silent, &trickle}) {
        std::filesystem::remove_all(home / ".cache");
        settings(server->base());
        for (int i = 0; i < 10; ++i) {
            const auto r = status({"--json"});
            ASSERT_EQ(r.status, 0);
            const auto j = nlohmann::json::parse(r.out);
            EXPECT_EQ(j["text"], "80% est") << i;
            const std::string tooltip = j["tooltip"];
            EXPECT_NE(tooltip.find("No live reading: "), std::string::npos) << tooltip;
        }
        EXPECT_EQ(server->requests().size(), 1u) << server->base();
    }
}

// Where the shared live hold cannot be written, nothing can tell the next process of a back-off
// the service asked for: a single status line then asks nothing, a watch keeps its own hold and
// asks no more often than that allows; both say why.
TEST_F(StatusCli, AHoldThatCannotBeSharedKeepsTheBackOff) {
    namespace fs = std::filesystem;
    const bool root = ::geteuid() == 0;
    const struct {
        const char* name;
        std::function<void(const fs::path&)> spoil; // given ~/.cache
        const char* why;
        bool needsAnotherUser; // the permission bits stop everyone but root
        // The hold itself cannot be written (with only the lock spoilt, a watch's readings
        // still reach the others).
        bool unwritable = true;
    } cases[] = {
        {"live.json a folder",
         [](const fs::path& c) { fs::create_directories(c / "dramwell/live.json"); },
         "cannot write", false},
        {"the lock a folder",
         [](const fs::path& c) { fs::create_directories(c / "dramwell/live.json.lock"); },
         "cannot open", false, false},
        {"the cache folder a file", [](const fs::path& c) { writeFile(c / "dramwell", ""); },
         "cannot open", false},
        {"the cache folder shut (mode 555)",
         [](const fs::path& c) {
             fs::create_directories(c / "dramwell");
             ::chmod((c / "dramwell").c_str(), 0555);
         },
         "Permission denied", true},
        {"~/.cache read-only",
         [](const fs::path& c) {
             fs::create_directories(c);
             ::chmod(c.c_str(), 0555);
         },
         "cannot open", true},
    };
    signIn();
    for (const auto& c : cases) {
        fs::remove_all(home / ".cache");
        c.spoil(home / ".cache");
        LoopbackServer server(429, R"({"error":{"type":"rate_limit_error"}})");
        server.setHeaders("Retry-After: 3600\r\n");
        settings(server.base());
        const auto as = [&](std::vector<std::string> argv) {
            return c.needsAnotherUser ? withoutRoot(std::move(argv), home) : argv;
        };
        if (c.needsAnotherUser && root) {
            for (const char* d : {".claude", ".claude/projects", ".claude/projects/p", ".config",
                                  ".config/dramwell", "bin"})
                ::chmod((home / d).c_str(), 0755);
            for (const char* f : {".claude/projects/p/s.jsonl", ".config/dramwell/settings.json",
                                  ".claude/.credentials.json"})
                ::chmod((home / f).c_str(), 0644);
        }
        for (int i = 0; i < 5; ++i) {
            const auto r = run(as({DRAMWELL_BIN, "--status", "--json"}), env(), 60);
            ASSERT_EQ(r.status, 0) << c.name << "\n" << r.err;
            EXPECT_NE(r.err.find("dramwell: live readings cannot be shared with other Dramwell "
                                 "processes ("),
                      std::string::npos)
                << c.name << "\n"
                << r.err;
            EXPECT_NE(r.err.find(c.why), std::string::npos) << c.name << "\n" << r.err;
            const auto j = nlohmann::json::parse(r.out);
            EXPECT_EQ(j["text"], "80% est") << c.name;
            EXPECT_NE(j["tooltip"].get<std::string>().find("live readings not shared: "),
                      std::string::npos)
                << c.name << ": " << j["tooltip"];
        }
        EXPECT_EQ(server.requests().size(), 0u) << c.name << ": single runs ask nothing";
        const auto w =
            run(as({"/usr/bin/timeout", "4", DRAMWELL_BIN, "--status", "--watch"}), env(), 60);
        EXPECT_EQ(w.status, 124) << c.name << "\n" << w.err;
        EXPECT_EQ(server.requests().size(), 1u) << c.name << ": a watch asks once, then waits";
        if (c.unwritable) {
            EXPECT_NE(w.err.find("this one keeps its own"), std::string::npos) << c.name << w.err;
        }
    }
}

// A child whose output is read line by line as it comes, through a pipe or a terminal. Like a
// bar that runs it, it ignores SIGPIPE.
class Watcher {
public:
    enum class Output { pipe, terminal };
    Watcher(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            Output output = Output::pipe) {
        int fds[2];
        if (output == Output::pipe ? pipe(fds) != 0
                                   : openpty(&fds[0], &fds[1], nullptr, nullptr, nullptr) != 0)
            return;
        if (output == Output::terminal) {
            termios t;
            tcgetattr(fds[1], &t);
            cfmakeraw(&t); // lines as written, no CR added
            tcsetattr(fds[1], TCSANOW, &t);
        }
        pid_ = fork();
        if (pid_ == 0) {
            signal(SIGPIPE, SIG_IGN);
            dup2(fds[1], 1);
            close(fds[0]);
            std::vector<char*> a, e;
            for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
            for (const auto& s : env) e.push_back(const_cast<char*>(s.c_str()));
            a.push_back(nullptr);
            e.push_back(nullptr);
            execve(a[0], a.data(), e.data());
            _exit(127);
        }
        close(fds[1]);
        fd_ = fds[0];
    }
    ~Watcher() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        hangUp();
    }
    // The reader goes away: the pipe's read end, or the terminal's master side, closes.
    void hangUp() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }
    // The exit status once it has ended, or none after `ms`.
    std::optional<int> exitWithin(int ms) {
        for (int waited = 0; waited < ms; waited += 20) {
            int st = 0;
            if (waitpid(pid_, &st, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            }
            usleep(20000);
        }
        return std::nullopt;
    }
    // The first line that is `want`, skipping others (a removal seen half done), or the last
    // line read when none is within `ms`.
    std::optional<std::string> lineUntil(const std::string& want, int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        std::optional<std::string> l;
        while (std::chrono::steady_clock::now() < end) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            const auto next = line(static_cast<int>(std::max<int64_t>(1, left.count())));
            if (!next) break;
            l = next;
            if (*l == want) break;
        }
        return l;
    }
    // The next line, or none after `ms`.
    std::optional<std::string> line(int ms) {
        for (;;) {
            const size_t nl = buf_.find('\n');
            if (nl != std::string::npos) {
                std::string l = buf_.substr(0, nl);
                buf_.erase(0, nl + 1);
                return l;
            }
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, ms) <= 0) return std::nullopt;
            char c[4096];
            const ssize_t n = read(fd_, c, sizeof c);
            if (n <= 0) return std::nullopt;
            buf_.append(c, static_cast<size_t>(n));
        }
    }

private:
    pid_t pid_ = -1;
    int fd_ = -1;
    std::string buf_;
};

TEST_F(StatusCli, WatchPrintsALineAtOnceAndAgainWhenTheLogsGrow) {
    std::vector<std::string> e = env();
    for (const char* k : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"})
        if (const char* v = std::getenv(k)) e.push_back(std::string(k) + "=" + v);
    Watcher w({DRAMWELL_BIN, "--status", "--watch"}, e);
    EXPECT_EQ(w.line(10000), "80% est");
    EXPECT_EQ(w.line(1500), std::nullopt) << "nothing changed, nothing printed";
    appendFile(home / ".claude/projects/p/s.jsonl",
               usageLine(isoFromNow(-5), "claude-sonnet-4-5", 1500000, 0) + "\n");
    EXPECT_EQ(w.line(5000), "70% est");
    // A new project folder is noticed too.
    writeFile(home / ".claude/projects/q/t.jsonl",
              usageLine(isoFromNow(-4), "claude-sonnet-4-5", 1500000, 0) + "\n");
    EXPECT_EQ(w.line(5000), "60% est");
    // Logs gone and back: it says it knows nothing, and goes on.
    std::filesystem::remove_all(home / ".claude/projects");
    EXPECT_EQ(w.lineUntil("--", 5000), "--");
    writeFile(home / ".claude/projects/r/u.jsonl",
              usageLine(isoFromNow(-3), "claude-opus-4-1", 7500000, 0) + "\n");
    EXPECT_EQ(w.line(5000), "50% est");
    // Claude Code's newer folder comes beside the old one: both are read, and both watched.
    const std::string newer = home / ".config/claude/projects/n/v.jsonl";
    writeFile(newer, usageLine(isoFromNow(-2), "claude-opus-4-1", 1500000, 0) + "\n");
    EXPECT_EQ(w.line(5000), "40% est");
    appendFile(newer, usageLine(isoFromNow(-1), "claude-opus-4-1", 1500000, 0) + "\n");
    EXPECT_EQ(w.line(5000), "30% est");
}

// Watching, a request that never ends holds up no line, and no second one is sent meanwhile.
TEST_F(StatusCli, WatchLinesNeverWaitForARequest) {
    signIn();
    LoopbackServer hang(200, "{}", LoopbackServer::Mode::Hang);
    settings(hang.base());
    std::vector<std::string> e = env();
    for (const char* k : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"})
        if (const char* v = std::getenv(k)) e.push_back(std::string(k) + "=" + v);
    Watcher w({DRAMWELL_BIN, "--status", "--watch"}, e);
    EXPECT_EQ(w.line(3000), "80% est");
    for (int i = 0; i < 300 && hang.requests().empty(); ++i) ::usleep(10000);
    ASSERT_EQ(hang.requests().size(), 1u);
    appendFile(home / ".claude/projects/p/s.jsonl",
               usageLine(isoFromNow(-5), "claude-sonnet-4-5", 1500000, 0) + "\n");
    EXPECT_EQ(w.line(3000), "70% est");
    EXPECT_EQ(hang.requests().size(), 1u);
}

TEST(HelpAndVersion, PrintAndExitWithoutADisplay) {
    TempDir home;
    for (const char* flag : {"--help", "-h"}) {
        const auto r = run({DRAMWELL_BIN, flag}, {"HOME=" + home.path()});
        EXPECT_EQ(r.status, 0) << flag;
        EXPECT_EQ(r.out.rfind("Usage: dramwell", 0), 0u) << r.out;
        for (const std::string& mode : std::vector<std::string>{
                 "--status", "--dump", "--live-test", "--icon", "--render", "--version",
                 "CLAUDE_CONFIG_DIR", home.path() + "/.claude/projects",
                 "summary:     " + home.path() + "/.cache/dramwell/logs.summary",
                 "may be deleted at any time"})
            EXPECT_NE(r.out.find(mode), std::string::npos) << mode;
    }
    const auto v = run({DRAMWELL_BIN, "--version"}, {"HOME=" + home.path()});
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out.rfind("dramwell 0.", 0), 0u) << v.out;
    EXPECT_EQ(v.err, "");
}

// A bar stops its module by ending the shell around it: the watch, its output gone, must end
// too rather than live on asking every second. "--json --watch" alone means the status line.
TEST_F(StatusCli, WatchEndsWhenItsOutputGoesAway) {
    std::vector<std::string> e = env();
    for (const char* k : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"})
        if (const char* v = std::getenv(k)) e.push_back(std::string(k) + "=" + v);
    for (const auto output : {Watcher::Output::pipe, Watcher::Output::terminal}) {
        const char* what = output == Watcher::Output::pipe ? "a pipe" : "a terminal";
        Watcher w({DRAMWELL_BIN, "--json", "--watch"}, e, output);
        const auto first = w.line(10000);
        ASSERT_TRUE(first.has_value()) << what;
        EXPECT_EQ(nlohmann::json::parse(*first, nullptr, false).value("text", ""), "80% est")
            << what << ": " << *first;
        w.hangUp();
        EXPECT_EQ(w.exitWithin(5000), 1) << what;
    }
}

// The watch limit reached (a user namespace of its own allows one watch): said on stderr, and
// the status still printed.
TEST_F(StatusCli, WatchSaysWhenTheLogsCannotBeWatched) {
    writeFile(home / ".claude/projects/q/t.jsonl", "");
    const auto r = run({"/usr/bin/unshare", "--user", "--map-root-user", "/bin/sh", "-c",
                        "echo 1 >/proc/sys/user/max_inotify_watches || exit 77; "
                        "exec timeout 4 \"$0\" --status --watch",
                        DRAMWELL_BIN},
                       env(), 30);
    if (r.status == 77 || r.err.find("unshare:") != std::string::npos)
        GTEST_SKIP() << "no user namespace to lower the watch limit in: " << r.err;
    EXPECT_NE(r.err.find("dramwell: not watching the logs (the inotify watch limit is reached"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(splitLines(r.out).front(), "80% est");
}

// A log that cannot be read leaves the gauge to the rest and says so in the tooltip's last line.
TEST_F(StatusCli, UnreadableLogsAreSaidInTheTooltip) {
    writeFile(home / ".claude/projects/q/shut.jsonl",
              usageLine(isoFromNow(-60), "claude-opus-4-1", 3000000, 0) + "\n");
    ::chmod((home / ".claude/projects/q/shut.jsonl").c_str(), 0);
    for (const char* d : {".claude", ".claude/projects", ".claude/projects/p", ".claude/projects/q",
                          ".config", ".config/dramwell", "bin"})
        ::chmod((home / d).c_str(), 0755);
    for (const char* f : {".claude/projects/p/s.jsonl", ".config/dramwell/settings.json"})
        ::chmod((home / f).c_str(), 0644);
    const auto r = run(withoutRoot({DRAMWELL_BIN, "--status", "--json"}, home), env());
    ASSERT_EQ(r.status, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["text"], "80% est") << "the readable log alone";
    const std::string tooltip = j["tooltip"];
    EXPECT_EQ(tooltip.substr(tooltip.rfind('\r') + 1), "some logs unreadable") << tooltip;
    // A projects folder that is there but shut counts the same.
    std::filesystem::remove(home / ".claude/projects/q/shut.jsonl");
    std::filesystem::create_directories(home / ".config/claude/projects");
    for (const char* d : {".config/claude"}) ::chmod((home / d).c_str(), 0755);
    ::chmod((home / ".config/claude/projects").c_str(), 0);
    const auto again = run(withoutRoot({DRAMWELL_BIN, "--status", "--json"}, home), env());
    const std::string tip = nlohmann::json::parse(again.out)["tooltip"];
    EXPECT_EQ(tip.substr(tip.rfind('\r') + 1), "some logs unreadable") << tip;
}

} // namespace

namespace {

// What Claude Code writes on its status line's input: the example of its documentation, with
// reset times from now.
std::string claudeCodeInput(const std::string& replace = {}, const std::string& with = {}) {
    const long long now = Time::toMillis(Clock::system().now()) / 1000;
    std::string s =
        R"({ "session_id": "s1", "transcript_path": "/h/.claude/projects/-home-u-app/s1.jsonl", )"
        R"("cwd": "/home/u/app", "version": "2.1.90", )"
        R"("model": { "id": "claude-opus-4-6", "display_name": "Opus 4.6" }, )"
        R"("workspace": { "current_dir": "/home/u/app", "project_dir": "/home/u/app" }, )"
        R"("cost": { "total_cost_usd": 1.23, "total_duration_ms": 600000 }, )"
        R"("context_window": { "context_window_size": 200000, "used_percentage": 42.5, )"
        R"("remaining_percentage": 57.5 }, )"
        R"("rate_limits": { "five_hour": { "used_percentage": 23.5, "resets_at": )" +
        std::to_string(now + 7030) +
        R"( }, "seven_day": { "used_percentage": 41.2, "resets_at": )" +
        std::to_string(now + 300000) + " } } }";
    if (!replace.empty()) {
        const size_t at = s.find(replace);
        s.replace(at, replace.size(), with);
    }
    return s;
}

// Claude Code's input, in every shape it may come in, and what is printed: its own line from
// its own figures; the logs' estimate without them; as before without the input.
TEST_F(StatusCli, ClaudeCodesInputInEveryShape) {
    const std::string line = "S 77% \u21bb1H 57M \u00b7 W 59% \u00b7 ctx 43%";
    const std::string estimate = "80% est";
    using K = StdIn::Kind;
    const std::string noLimits = claudeCodeInput(R"("rate_limits")", R"("no_rate_limits")");
    const struct {
        const char* name;
        StdIn in;
        std::string want;
    } cases[] = {
        {"the example", {K::bytes, claudeCodeInput(), false}, line},
        {"rate_limits absent", {K::bytes, noLimits, false}, "S 80% \u21bb* est \u00b7 ctx 43%"},
        {"no context",
         {K::bytes, claudeCodeInput(R"("used_percentage": 42.5)", R"("used": 1)"), false},
         "S 77% \u21bb1H 57M \u00b7 W 59%"},
        {"fields of the wrong type",
         {K::bytes, claudeCodeInput(R"("model": {)", R"("model": 7, "x": {)")},
         line},
        {"a writer that never closes", {K::bytes, claudeCodeInput(), true}, line},
        {"not JSON", {K::bytes, "hello", false}, estimate},
        {"not one object", {K::bytes, "[1, 2]", false}, estimate},
        {"1 MB", {K::bytes, std::string(1 << 20, '{'), false}, estimate},
        {"nothing", {K::bytes, "", false}, estimate},
        {"stdin closed", {K::closed, "", false}, estimate},
        {"a terminal", {K::terminal, "", false}, estimate},
    };
    auto e = env();
    e.push_back("NO_COLOR=1");
    for (const auto& c : cases) {
        std::filesystem::remove_all(home / ".cache");
        const auto t0 = std::chrono::steady_clock::now();
        const auto r = run({DRAMWELL_BIN, "--status"}, e, 20, "", c.in);
        const auto took = std::chrono::steady_clock::now() - t0;
        EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
        // The reset moves with the clock: a second either way. The estimate's ("*") follows
        // the block the log line began.
        std::string out = r.out;
        if (out.find("1H 56M") != std::string::npos) out.replace(out.find("1H 56M"), 6, "1H 57M");
        if (const size_t star = c.want.find('*'); star != std::string::npos) {
            const std::string tail = c.want.substr(star + 1) + "\n";
            EXPECT_EQ(out.substr(0, star), c.want.substr(0, star)) << c.name;
            EXPECT_GE(out.size(), tail.size()) << c.name;
            if (out.size() >= tail.size()) {
                EXPECT_EQ(out.substr(out.size() - tail.size()), tail) << c.name;
            }
        } else {
            EXPECT_EQ(out, c.want + "\n") << c.name;
        }
        EXPECT_LT(took, std::chrono::seconds(2)) << c.name;
    }
}

// Claude Code's figures go into the hold every process shares: the next line without them
// (a status bar's) shows them too, from Claude Code, and says how old they are.
TEST_F(StatusCli, ClaudeCodesFiguresAreSharedAndTheirSourceSaid) {
    settings("http://127.0.0.1:9");
    auto e = env();
    e.push_back("NO_COLOR=1");
    ASSERT_EQ(
        run({DRAMWELL_BIN, "--status"}, e, 20, "", {StdIn::Kind::bytes, claudeCodeInput(), false})
            .status,
        0);
    const auto j = nlohmann::json::parse(status({"--json"}).out);
    EXPECT_EQ(j["text"], "W 59%") << "the week has less left: it binds";
    EXPECT_EQ(j["source"], "claude-code");
    EXPECT_TRUE(j["age"].is_number_integer());
    EXPECT_LE(j["age"].get<int>(), 5);
    const std::string tip = j["tooltip"];
    EXPECT_NE(tip.find("\rLive from Claude Code, "), std::string::npos) << tip;
    EXPECT_EQ(j["class"], nlohmann::json::array({"ok"}));
    // The pace: the session's share gone against its share used.
    EXPECT_EQ(j["pace"]["session"]["used"], 0.235);
    EXPECT_NEAR(j["pace"]["session"]["windowGone"].get<double>(), 1 - 7030.0 / 18000, 0.001);
    // A template, with the input's fields.
    const auto t = run({DRAMWELL_BIN, "--status", "--format", "{model} {session} {cost} {source}"},
                       e, 20, "", {StdIn::Kind::bytes, claudeCodeInput(), false});
    EXPECT_EQ(t.out, "Opus 4.6 77% $1.23 claude-code\n");
}

// liveSource "claude-code": the figures come from Claude Code alone; no request is made and the
// credentials are not read (here a FIFO that would tell whoever opened it).
TEST_F(StatusCli, ClaudeCodeAloneMakesNoRequestAndReadsNoCredentials) {
    LoopbackServer server(200, UsageAnswer().body());
    writeFile(home / ".config/dramwell/settings.json",
              R"({"planID":"pro","budget":15000000,"liveSource":"claude-code","apiBaseURL":")" +
                  server.base() + "\"}");
    const std::string fifo = home / ".claude/.credentials.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::atomic<bool> opened{false};
    std::thread watcher([&] {
        const int fd = ::open(fifo.c_str(), O_WRONLY); // returns once someone opens it to read
        opened = true;
        if (fd >= 0) ::close(fd);
    });
    writeFile(home / "bin/secret-tool", "#!/bin/sh\ntouch '" + (home / "tool-ran") + "'\nexit 1\n");
    auto e = env();
    e.push_back("NO_COLOR=1");
    EXPECT_EQ(
        run({DRAMWELL_BIN, "--status"}, e, 20, "", {StdIn::Kind::bytes, claudeCodeInput(), false})
            .out.substr(0, 6),
        "S 77% ");
    EXPECT_EQ(status().out, "W 59%\n") << "what Claude Code gave, for a status bar";
    std::filesystem::remove_all(home / ".cache");
    EXPECT_EQ(status().out, "80% est\n") << "without it, the logs' estimate";
    EXPECT_EQ(status({"--json"}).status, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(server.requests().size(), 0u);
    EXPECT_FALSE(opened) << "the credentials were opened";
    EXPECT_FALSE(std::filesystem::exists(home / "tool-ran")) << "the Secret Service was asked";
    const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK); // lets the watcher go
    watcher.join();
    ::close(fd);
}

} // namespace

namespace {

// The pace against made-up logs: 9M of a 15M tank in the block so far (which began at most 70
// minutes ago), at that rate the tank runs dry before the block ends; the tooltip says so, and
// the JSON says when.
TEST_F(StatusCli, ThePaceOfTheLogsTellsWhenTheTankRunsDry) {
    writeFile(home / ".claude/projects/p/s.jsonl",
              usageLine(isoFromNow(-600), "claude-opus-4-1", 9000000, 0) + "\n");
    const auto j = nlohmann::json::parse(status({"--json"}).out);
    ASSERT_TRUE(j.contains("pace")) << j.dump();
    const auto& p = j["pace"]["session"];
    EXPECT_NEAR(p["used"].get<double>(), 0.6, 1e-9);
    ASSERT_TRUE(p["runsOutAt"].is_string()) << p.dump();
    const auto runsOut = Time::parseTimestamp(p["runsOutAt"].get<std::string>());
    const auto refills = Time::parseTimestamp(p["refillsAt"].get<std::string>());
    ASSERT_TRUE(runsOut && refills);
    EXPECT_LT(*runsOut, *refills);
    EXPECT_GT(*runsOut, Clock::system().now());
    EXPECT_TRUE(j["pace"]["week"].is_null());
    const std::string tip = j["tooltip"];
    EXPECT_NE(tip.find("\rSession runs out "), std::string::npos) << tip;
    EXPECT_EQ(
        run({DRAMWELL_BIN, "--status", "--format", "{pace}"}, env()).out.rfind("runs out ", 0), 0u);
    // A block that has only begun, at the same tokens a minute, would last: no warning.
    writeFile(home / ".claude/projects/p/s.jsonl",
              usageLine(isoFromNow(-600), "claude-opus-4-1", 30000, 0) + "\n");
    const auto calm = nlohmann::json::parse(status({"--json"}).out);
    EXPECT_TRUE(calm["pace"]["session"]["runsOutAt"].is_null()) << calm.dump();
    EXPECT_EQ(std::string(calm["tooltip"]).find("runs out"), std::string::npos);
}

} // namespace
