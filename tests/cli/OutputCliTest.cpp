// Every mode's output written or its loss said: stdout on a full disk or closed.
#include "support/TestSupport.hpp"

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// The program with its stdout sent to REDIRECT by the shell (">/dev/full", ">&-").
RunResult withStdout(const TempDir& home, const std::string& redirect,
                     const std::vector<std::string>& args, const StdIn& in = {}) {
    // The shell reads the redirect as part of its script, while the program and its arguments come
    // in as "$0" and "$@", so they need no quoting. exec puts the program in the shell's place, so
    // the status seen is its own.
    std::vector<std::string> argv{"/bin/sh", "-c", "exec \"$0\" \"$@\" " + redirect, DRAMWELL_BIN};
    argv.insert(argv.end(), args.begin(), args.end());
    // LC_ALL=C keeps the system's error texts in the English that the tests compare with.
    return run(argv, {"HOME=" + home.path(), "LC_ALL=C"}, 60, "", in);
}

// Each mode runs twice: /dev/full opens but refuses the bytes written, and a closed stdout has no
// descriptor to write to. Both must end in status 1 with the system's reason on stderr.
TEST(OutputCli, AWriteThatFailsIsSaidAndFails) {
    TempDir home;
    writeFile(home.path() + "/.claude/projects/p/s.jsonl",
              usageLine("2026-06-01T10:00:00.000Z", "claude-sonnet-4-5", 1200, 300) + "\n");
    const std::string claudeCode =
        R"({"model":{"id":"claude-opus-4-6"},"rate_limits":{"five_hour":)"
        R"({"used_percentage":20,"resets_at":4102444800}}})";
    const struct {
        std::vector<std::string> args;
        StdIn in;
    } cases[] = {
        {{"--dump"}, {}},
        {{"--report", "daily"}, {}},
        {{"--report", "session", "--json"}, {}},
        {{"--help"}, {}},
        {{"--version"}, {}},
        {{"--status"}, {}},
        {{"--status", "--json"}, {}},
        {{"--status"}, StdIn(StdIn::Kind::bytes, claudeCode)}, // Claude Code's status line
        {{"--live-test"}, {}},
    };
    for (const auto& c : cases) {
        std::string name;
        for (const auto& a : c.args) name += a + " ";
        // "--status" is in the list with and without input; this tells the two apart in a
        // failure's message.
        if (c.in.kind == StdIn::Kind::bytes) name += "(Claude Code's input)";
        const auto full = withStdout(home, ">/dev/full", c.args, c.in);
        EXPECT_EQ(full.status, 1) << name << full.err;
        EXPECT_NE(full.err.find("dramwell: cannot write the output: No space left on device\n"),
                  std::string::npos)
            << name << full.err;
        const auto closed = withStdout(home, ">&-", c.args, c.in);
        EXPECT_EQ(closed.status, 1) << name << closed.err;
        EXPECT_NE(closed.err.find("dramwell: cannot write the output: Bad file descriptor\n"),
                  std::string::npos)
            << name << closed.err;
    }
    // A mode that writes nothing to stdout needs none.
    const auto icon = withStdout(home, ">&-", {"--icon", home.path() + "/icons.png", "0.5"});
    // Here stderr must be wholly empty, so even a warning about the closed stdout would fail.
    EXPECT_EQ(icon.status, 0) << icon.err;
    EXPECT_EQ(icon.err, "");
}

} // namespace
