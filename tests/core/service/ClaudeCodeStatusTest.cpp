// What Claude Code writes on its status line's standard input.
#include "core/service/ClaudeCodeStatus.hpp"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <thread>
#include <unistd.h>

namespace {

// The base for the cases made by with(), which looks for a key in quotes with the colon right
// behind it. Keep that spacing, and keep commas and brackets out of the strings, as with() doesn't
// treat quoted text apart.
const std::string kExample =
    R"({ "session_id": "s1", "transcript_path": "/h/.claude/projects/-home-u-app/s1.jsonl",
  "cwd": "/home/u/app", "version": "2.1.90", "model": { "id": "claude-opus-4-6", "display_name": "Opus 4.6" },
  "workspace": { "current_dir": "/home/u/app/src", "project_dir": "/home/u/app" },
  "cost": { "total_cost_usd": 1.23, "total_duration_ms": 600000 },
  "context_window": { "context_window_size": 200000, "used_percentage": 42.5, "remaining_percentage": 57.5 },
  "rate_limits": { "five_hour": { "used_percentage": 23.5, "resets_at": 1767420000 },
                   "seven_day": { "used_percentage": 41.2, "resets_at": 1767900000 } } })";

// The input with one member replaced ("" drops it).
std::string with(const std::string& key, const std::string& value) {
    std::string s = kExample;
    // Takes the first match, so the key has to be present, and one that occurs more than once,
    // such as used_percentage, would change only its first place. The quotes keep "context_window"
    // from matching "context_window_size".
    const size_t at = s.find("\"" + key + "\":");
    // The 3 stands for the key's two quotes and its colon, so the scan starts at the value.
    size_t end = at + key.size() + 3;
    int depth = 0;
    for (; end < s.size(); ++end) {
        const char c = s[end];
        if (c == '{' || c == '[') ++depth;
        if (c == '}' || c == ']') {
            // A closing bracket at depth 0 belongs to the enclosing object: the value was its last
            // member, as rate_limits is in the example.
            if (depth == 0) break;
            --depth;
        }
        if (c == ',' && depth == 0) break;
    }
    // A dropped member leaves a dummy one in its place, so the commas around it still make valid
    // JSON.
    return s.substr(0, at) + (value.empty() ? "\"dropped\": 0" : "\"" + key + "\": " + value) +
           s.substr(end);
}

TEST(ClaudeCodeStatus, TheInputAndEachFieldAbsentOrOfTheWrongType) {
    const auto all = ClaudeCodeStatus::parse(kExample);
    ASSERT_TRUE(all);
    ASSERT_TRUE(all->rateLimits);
    ASSERT_EQ(all->rateLimits->limits.size(), 2u);
    EXPECT_EQ(all->rateLimits->session()->utilization, 23.5);
    // The input gives the reset in seconds and fromMillis() takes milliseconds, hence the three
    // extra zeros.
    EXPECT_EQ(all->rateLimits->session()->resetsAt, Time::fromMillis(1767420000000));
    EXPECT_EQ(all->rateLimits->week()->utilization, 41.2);
    EXPECT_EQ(all->rateLimits->week()->resetsAt, Time::fromMillis(1767900000000));
    EXPECT_EQ(all->modelId, "claude-opus-4-6");
    EXPECT_EQ(all->modelName, "Opus 4.6");
    EXPECT_EQ(all->contextUsed, 42.5);
    EXPECT_EQ(all->costUSD, 1.23);
    EXPECT_EQ(all->sessionId, "s1");
    // Comes from the workspace's current_dir; the top-level cwd in the example is a different
    // path.
    EXPECT_EQ(all->currentDir, "/home/u/app/src");
    EXPECT_EQ(all->projectDir, "/home/u/app");

    // A window whose percentage or reset can't be used is left out. When none remains, rateLimits
    // is absent, not an empty list.
    const struct {
        const char* name;
        std::string input;
        bool limits;  // rate_limits read
        size_t count; // of them
    } cases[] = {
        {"rate_limits absent", with("rate_limits", ""), false, 0},
        {"rate_limits a string", with("rate_limits", "\"x\""), false, 0},
        {"the week alone",
         with("rate_limits", R"({"seven_day":{"used_percentage":5,"resets_at":1767900000}})"), true,
         1},
        {"a percentage as text",
         with("rate_limits", R"({"five_hour":{"used_percentage":"5","resets_at":1767900000}})"),
         false, 0},
        {"a reset as text",
         with("rate_limits", R"({"five_hour":{"used_percentage":5,"resets_at":"soon"}})"), false,
         0},
        {"a reset at 0",
         with("rate_limits", R"({"five_hour":{"used_percentage":5,"resets_at":0}})"), false, 0},
        {"a reset out of range",
         with("rate_limits", R"({"five_hour":{"used_percentage":5,"resets_at":1e300}})"), false, 0},
    };
    for (const auto& c : cases) {
        const auto r = ClaudeCodeStatus::parse(c.input);
        ASSERT_TRUE(r) << c.name;
        EXPECT_EQ(r->rateLimits.has_value(), c.limits) << c.name;
        if (r->rateLimits) {
            EXPECT_EQ(r->rateLimits->limits.size(), c.count) << c.name;
        }
        EXPECT_EQ(r->modelId, "claude-opus-4-6") << c.name << ": the rest stands";
    }
    const auto wrong = ClaudeCodeStatus::parse(with("model", "7"));
    ASSERT_TRUE(wrong);
    // A model of the wrong type leaves the id empty and doesn't affect the limits.
    EXPECT_EQ(wrong->modelId, "");
    EXPECT_TRUE(wrong->rateLimits);
    const auto noContext =
        ClaudeCodeStatus::parse(with("context_window", R"({"used_percentage":null})"));
    ASSERT_TRUE(noContext);
    // A null percentage is no figure at all, which a display has to be able to tell from 0 percent
    // used.
    EXPECT_FALSE(noContext->contextUsed);
    const auto noCost = ClaudeCodeStatus::parse(with("cost", "[]"));
    ASSERT_TRUE(noCost);
    EXPECT_FALSE(noCost->costUSD);
    const auto controls =
        ClaudeCodeStatus::parse(with("model", R"({"id":"x","display_name":"Op\u001b[2Jus"})"));
    // The JSON escape decodes to the ESC character, and only that is removed; the "[2J" behind it
    // stays as ordinary text.
    EXPECT_EQ(controls->modelName, "Op[2Jus") << "no terminal control from outside";
    // "[]", 42 and "text" are valid JSON, but the input has to be an object.
    for (const char* notOne : {"", "[]", "not json", "{\"a\":", "42", "\"text\""})
        EXPECT_FALSE(ClaudeCodeStatus::parse(notOne)) << notOne;
}

using std::chrono::milliseconds;

TEST(ClaudeCodeStatus, InputIsReadWithinItsTimeAndSize) {
    // Returns the text together with the time the call took, on a clock that doesn't jump when the
    // system time is set. The wait is 50 ms, and the bounds below are chosen around it.
    const auto timed = [](int fd, size_t limit = ClaudeCodeStatus::kInputLimit) {
        const auto t0 = std::chrono::steady_clock::now();
        std::string text = ClaudeCodeStatus::readInput(fd, milliseconds(50), limit);
        return std::pair{text, std::chrono::steady_clock::now() - t0};
    };
    // A writer that closes its end: read at once.
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    // So few bytes fit into the pipe's buffer, so the write returns although nobody is reading
    // yet.
    ASSERT_EQ(::write(p[1], "{}", 2), 2);
    ::close(p[1]);
    auto [text, took] = timed(p[0]);
    EXPECT_EQ(text, "{}");
    // Below the 50 ms wait, so it shows that the end of the input ended the read, not the timeout.
    EXPECT_LT(took, milliseconds(40));
    ::close(p[0]);
    // A writer that keeps it open: what came within the wait, and no longer.
    ASSERT_EQ(::pipe(p), 0);
    ASSERT_EQ(::write(p[1], "{\"a\":1}", 7), 7);
    std::tie(text, took) = timed(p[0]);
    EXPECT_EQ(text, "{\"a\":1}");
    // A little under the wait, to allow for timer rounding; the upper bound is wide so that a busy
    // machine still passes.
    EXPECT_GE(took, milliseconds(45));
    EXPECT_LT(took, milliseconds(500));
    ::close(p[1]);
    ::close(p[0]);
    // More than the limit: nothing. (The writer is told by EPIPE that nobody reads on.)
    const auto oldPipe = std::signal(SIGPIPE, SIG_IGN);
    ASSERT_EQ(::pipe(p), 0);
    // A mebibyte is more than a pipe holds by default, so writing it from this thread would block
    // before the read began. The thread gets its own copy of the descriptor and is the one that
    // closes it.
    std::thread writer([w = p[1]] {
        const std::string mb(1 << 20, 'x');
        size_t at = 0;
        // A write to a pipe may take only part of the data, hence the loop. With SIGPIPE ignored,
        // a write after the reader has closed returns -1 instead of ending the process.
        while (at < mb.size()) {
            const ssize_t n = ::write(w, mb.data() + at, mb.size() - at);
            if (n <= 0) break;
            at += static_cast<size_t>(n);
        }
        ::close(w);
    });
    std::tie(text, took) = timed(p[0]);
    // Text over the limit is dropped whole, not cut off at the limit.
    EXPECT_EQ(text, "");
    ::close(p[0]); // the writer gets EPIPE and ends
    // Has to follow the close above: a writer blocked on a full pipe would otherwise never return.
    // The old SIGPIPE handler comes back only after this, when no more writes can fail.
    writer.join();
    std::signal(SIGPIPE, oldPipe);
    // A closed descriptor and a terminal: nothing, at once.
    std::tie(text, took) = timed(-1);
    EXPECT_EQ(text, "");
    int master = -1, slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    std::tie(text, took) = timed(slave);
    EXPECT_EQ(text, "");
    // Nothing was typed and the terminal stays open, so waiting for input would take the full 50
    // ms. A time under 20 ms shows that the terminal was recognised beforehand.
    EXPECT_LT(took, milliseconds(20));
    ::close(master);
    ::close(slave);
}

} // namespace
