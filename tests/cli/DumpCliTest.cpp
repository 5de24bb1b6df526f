// Runs the real binary with HOME pointed at a temporary folder.
#include "core/system/Clock.hpp"
#include "core/system/Time.hpp"
#include "support/TestSupport.hpp"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;

namespace {

// Runs the built program's dump over logs written into a temporary HOME and checks the exit
// status, the report on standard output and the notes on standard error. Tests lay out folders
// with writeFile and usageLine, then start the program through this helper, or through run()
// directly where the environment, user or binary must differ. Logs with fixed dates allow exact
// comparison; figures that depend on the present are held between bounds. The last test also tries
// other modes, with a copy of the program that stands alone.
RunResult dramwell(const TempDir& home, std::vector<std::string> args) {
    args.insert(args.begin(), DRAMWELL_BIN);
    return run(args, {"HOME=" + home.path(), "LC_ALL=C"});
}

// Names both default roots in the order they are searched, the XDG one first. It is expected when
// neither of them is a folder.
std::string noLogsLine(const TempDir& home) {
    return "dramwell: No Claude Code logs found; looked in " + home.path() +
           "/.config/claude/projects, " + home.path() + "/.claude/projects\n";
}

TEST(DumpCli, EmptyHomePrintsThreeLinesAndWhereItLooked) {
    TempDir home;
    const auto r = dramwell(home, {"--dump"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "entries parsed: 0\nlifetime tokens: 0\nno block\n");
    EXPECT_EQ(r.err, noLogsLine(home));
}

// Claude Code's folders, each with logs worth a power of ten, so the total tells which were
// read and how often.
TEST(DumpCli, EveryRootIsReadOnce) {
    // A total of 110 can only be .config/claude and .claude read once each; reading the first
    // twice would give 120. In the alias case a folder reached by two names must give 1, not 2.
    const struct {
        const char* name;
        std::vector<std::string> env;   // {H} is the home folder
        std::vector<std::string> links; // "link=target", below the home folder
        long long total;
        std::string readFrom; // the folders named on stderr
    } cases[] = {
        {"the XDG and the legacy folder together",
         {},
         {},
         10 + 100,
         "{H}/.config/claude/projects, {H}/.claude/projects"},
        {"XDG_CONFIG_HOME moves the first",
         {"XDG_CONFIG_HOME={H}/xdg"},
         {},
         1000 + 100,
         "{H}/xdg/claude/projects, {H}/.claude/projects"},
        {"CLAUDE_CONFIG_DIR, one folder", {"CLAUDE_CONFIG_DIR={H}/a"}, {}, 1, "{H}/a/projects"},
        {"CLAUDE_CONFIG_DIR, two folders",
         {"CLAUDE_CONFIG_DIR={H}/a,{H}/b"},
         {},
         1 + 10000,
         "{H}/a/projects, {H}/b/projects"},
        {"CLAUDE_CONFIG_DIR, a folder twice and empty entries",
         {"CLAUDE_CONFIG_DIR=,{H}/a,,{H}/a/,"},
         {},
         1,
         "{H}/a/projects"},
        {"CLAUDE_CONFIG_DIR, a folder and a link to it",
         {"CLAUDE_CONFIG_DIR={H}/a,{H}/alias"},
         {"alias={H}/a"},
         1,
         "{H}/a/projects"},
        {"~/.claude a link to ~/.config/claude",
         {},
         {".claude={H}/.config/claude"},
         10,
         "{H}/.config/claude/projects"},
        {"an empty CLAUDE_CONFIG_DIR counts as unset",
         {"CLAUDE_CONFIG_DIR="},
         {},
         10 + 100,
         "{H}/.config/claude/projects, {H}/.claude/projects"},
    };
    for (const auto& c : cases) {
        TempDir home;
        // Replaces until no {H} is left, so the home path itself must not contain that text or the
        // loop would not end.
        auto expand = [&](std::string s) {
            for (size_t at; (at = s.find("{H}")) != std::string::npos;)
                s.replace(at, 3, home.path());
            return s;
        };
        const struct {
            const char* root;
            long long tokens;
        } roots[] = {
            {"a", 1}, {".config/claude", 10}, {".claude", 100}, {"xdg/claude", 1000}, {"b", 10000}};
        // The links come before the logs because the loop below looks for them. Their targets need
        // not exist yet: symlink() accepts a dangling one.
        for (const auto& l : c.links) {
            const auto eq = l.find('=');
            ASSERT_EQ(::symlink(expand(l.substr(eq + 1)).c_str(),
                                (home.path() + "/" + l.substr(0, eq)).c_str()),
                      0);
        }
        for (const auto& r : roots) {
            const std::string root = r.root;
            // Looks at the first path component only: ".config" for ".config/claude", the whole
            // name for "a". Without the skip, the log for .claude would be written through the
            // link, onto the one worth 10.
            if (std::filesystem::is_symlink(home / root.substr(0, root.find('/'))))
                continue; // its link's target has logs of its own
            // The other roots are filled in each case, even those the program must leave alone, so
            // reading one too many changes the total.
            const std::string file = home / (root + "/projects/-p/s.jsonl");
            writeFile(file, usageLine("2025-03-01T08:00:00Z", "m", r.tokens, 0) + "\n");
        }
        std::vector<std::string> env{"HOME=" + home.path(), "LC_ALL=C"};
        for (const auto& e : c.env) env.push_back(expand(e));
        const auto r = run({DRAMWELL_BIN, "--dump"}, env);
        EXPECT_EQ(r.status, 0) << c.name;
        const auto lines = splitLines(r.out);
        ASSERT_GE(lines.size(), 3u) << c.name;
        EXPECT_EQ(lines[2], "lifetime tokens: " + std::to_string(c.total)) << c.name;
        EXPECT_EQ(r.err, "dramwell: logs read from " + expand(c.readFrom) + "\n") << c.name;
    }
}

TEST(DumpCli, SmallFolderExactReport) {
    TempDir home;
    const std::string p = home / ".claude/projects";
    // Four entries count: 1000 at 08:00, 300 at 13:20, 900 at 14:06 and 500 at 14:05, together
    // 2700. The user line carries no usage and the <synthetic> one is left out. The second file
    // has CRLF line ends and is out of time order, so neither may matter.
    writeFile(
        p + "/-home-u-proj/a.jsonl",
        usageLine("2025-03-01T08:00:00.250Z", "claude-sonnet-4", 600, 400) + "\n" +
            R"({"type":"user","message":{"role":"user","content":"hi"},"timestamp":"2025-03-01T08:00:01Z"})" +
            "\n" + usageLine("2025-03-01T13:20:00.000Z", "claude-opus-4", 100, 100, 50, 50) + "\n");
    writeFile(p + "/-home-u-other/sub/b.jsonl",
              usageLine("2025-03-01T14:06:00Z", "claude-opus-4", 900, 0) + "\r\n" +
                  usageLine("2025-03-01T14:05:00.999Z", "<synthetic>", 5, 5) + "\r\n" +
                  usageLine("2025-03-01T14:05:00.999Z", "claude-sonnet-4", 0, 0, 0, 500) + "\r\n");
    const auto end = *Time::parseTimestamp("2025-03-01T18:00:00Z");
    const auto before = Clock::system().now();
    const auto r = dramwell(home, {"--dump"});
    const auto after = Clock::system().now();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "dramwell: logs read from " + p + "\n");
    const auto lines = splitLines(r.out);
    ASSERT_EQ(lines.size(), 7u) << r.out;
    EXPECT_EQ(lines[0], "entries parsed: 4");
    EXPECT_EQ(lines[1], "span: 2025-03-01 08:00:00 +0000 \u2192 2025-03-01 14:06:00 +0000");
    // The span runs to the latest time, not to the last line read, and drops the fraction of a
    // second.
    EXPECT_EQ(lines[2], "lifetime tokens: 2700"); // cache reads count in the dump
    // The block starts at 13:00, the full hour before the 13:20 entry, and lasts five hours. It
    // holds 300 + 900 + 500 = 1700; the 08:00 entry belongs to an earlier block.
    EXPECT_EQ(lines[3], "current block: used=1700 active=false start=2025-03-01 13:00:00 +0000 "
                        "end=2025-03-01 18:00:00 +0000");
    // The only figure that moves with the clock: bounded by the clock around the run.
    const long long hi = (Time::toMillis(end) - Time::toMillis(before)) / 1000;
    // The block ended long ago, so both bounds are negative. Time passing lowers the figure, which
    // is why the reading taken after the run gives the lower bound.
    const long long lo = (Time::toMillis(end) - Time::toMillis(after)) / 1000;
    ASSERT_EQ(lines[4].rfind("resets in: ", 0), 0u);
    // 11 is the length of "resets in: ".
    const long long secs = std::stoll(lines[4].substr(11));
    // stoll stops at the first character that is no digit; rebuilding the line from the number
    // catches anything else that follows it.
    EXPECT_EQ(lines[4], "resets in: " + std::to_string(secs) + "s");
    EXPECT_LE(secs, hi);
    EXPECT_GE(secs, lo);
    EXPECT_EQ(lines[5], "  claude-opus-4: 1200");
    EXPECT_EQ(lines[6], "  claude-sonnet-4: 500");
}

TEST(DumpCli, ActiveBlockNow) {
    TempDir home;
    const auto now = Clock::system().now();
    const auto ts = Time::formatUTC(now); // "YYYY-MM-DD HH:MM:SS +0000"
    // Turns "2025-03-01 08:00:00 +0000" into "2025-03-01T08:00:00Z": ten characters of date, then
    // eight of time from position 11.
    const std::string iso = ts.substr(0, 10) + "T" + ts.substr(11, 8) + "Z";
    writeFile(home / ".claude/projects/p/s.jsonl", usageLine(iso, "claude-haiku", 3, 4) + "\n");
    const auto r = dramwell(home, {"--dump"});
    const auto lines = splitLines(r.out);
    ASSERT_EQ(lines.size(), 6u) << r.out;
    EXPECT_NE(lines[3].find("used=7 active=true"), std::string::npos) << lines[3];
    const long long secs = std::stoll(lines[4].substr(11));
    // The block starts on the full hour, so up to one of its five hours is already gone. The five
    // seconds allow for the hour turning before the run: an entry at 10:59:59 dumped at 11:00:02
    // leaves 14398 seconds, just under four hours.
    EXPECT_GT(secs, 4 * 3600 - 5);
    EXPECT_LE(secs, 5 * 3600);
    EXPECT_EQ(lines[5], "  claude-haiku: 7");
}

// Lines no real log holds steer nothing: a figure below 0 or over a billion tokens, or a line
// longer than any response's, counts as nothing; an entry dated ahead of now takes no part in
// the block. The dump and the reports say so.
TEST(DumpCli, HostileLinesSteerNothing) {
    const auto isoAt = [](int64_t secondsFromNow) {
        const auto ts = Time::formatUTC(
            Time::fromMillis(Time::toMillis(Clock::system().now()) + secondsFromNow * 1000));
        return ts.substr(0, 10) + "T" + ts.substr(11, 8) + "Z";
    };
    const std::string good = usageLine(isoAt(-60), "claude-haiku", 3, 4) + "\n";
    const struct {
        const char* name;
        std::string line;
        std::string said; // the dump's line, after "lifetime tokens: 7"
    } cases[] = {
        {"a count below 0", usageLine(isoAt(-30), "claude-haiku", -900000000, 0),
         "set aside: 1 usage line counts as nothing: 1 with a figure below 0 or over 1000000000 "
         "tokens"},
        {"a count over a billion", usageLine(isoAt(-30), "claude-haiku", 0, 2000000000),
         "set aside: 1 usage line counts as nothing: 1 with a figure below 0 or over 1000000000 "
         "tokens"},
        {"a line of 17 MiB",
         usageLine(isoAt(-30), "claude-haiku", 1, 1)
             .insert(1, "\"pad\":\"" + std::string(17 << 20, 'x') + "\","),
         "set aside: 1 usage line counts as nothing: 1 longer than 16 MiB"},
    };
    for (const auto& c : cases) {
        TempDir home;
        writeFile(home / ".claude/projects/p/s.jsonl", good + c.line + "\n");
        const auto r = dramwell(home, {"--dump"});
        ASSERT_EQ(r.status, 0) << c.name;
        const auto lines = splitLines(r.out);
        ASSERT_GE(lines.size(), 5u) << c.name << "\n" << r.out;
        EXPECT_EQ(lines[0], "entries parsed: 1") << c.name;
        EXPECT_EQ(lines[2], "lifetime tokens: 7") << c.name;
        EXPECT_EQ(lines[3], c.said) << c.name;
        EXPECT_NE(lines[4].find("used=7 "), std::string::npos) << c.name << ": " << lines[4];
        // A report counts a count below zero as none, and so this line as no use at all.
        const auto report = dramwell(home, {"--report", "daily", "--json"});
        EXPECT_EQ(report.status, 0) << c.name;
        EXPECT_EQ(report.err.find("dramwell: " + c.said.substr(11) + "\n") != std::string::npos,
                  c.line.find("-900000000") == std::string::npos)
            << c.name << "\n"
            << report.err;
        EXPECT_EQ(nlohmann::json::parse(report.out)["totals"]["totalTokens"], 7) << c.name;
    }
    // Dated tomorrow: an entry, but not the current block, which stays the recent line's.
    TempDir home;
    writeFile(home / ".claude/projects/p/s.jsonl",
              good + usageLine(isoAt(86400), "claude-opus", 900, 0) + "\n");
    const auto r = dramwell(home, {"--dump"});
    const auto lines = splitLines(r.out);
    ASSERT_GE(lines.size(), 6u) << r.out;
    EXPECT_EQ(lines[0], "entries parsed: 2");
    EXPECT_EQ(lines[3], "ahead of now: 1 entries dated over 5 minutes from now, left out of the "
                        "block");
    EXPECT_NE(lines[4].find("used=7 active=true"), std::string::npos) << lines[4];
    const long long secs = std::stoll(lines[5].substr(11));
    EXPECT_LE(secs, 5 * 3600);
    EXPECT_GT(secs, 4 * 3600 - 120);
}

TEST(DumpCli, AProjectsFileIsNoFolder) {
    TempDir home;
    // A regular file in the folder's place counts as no folder at all, so the output equals that
    // of an empty home.
    writeFile(home / ".claude/projects", "not a folder");
    const auto r = dramwell(home, {"--dump"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "entries parsed: 0\nlifetime tokens: 0\nno block\n");
    EXPECT_EQ(r.err, noLogsLine(home));
}

// A projects folder that is there but shut is said like a shut folder below it; the other
// root is still read.
TEST(DumpCli, AnUnreadableProjectsFolderIsSaid) {
    TempDir home;
    const std::string shut = home / ".claude/projects", open = home / ".config/claude/projects";
    const std::string line = usageLine("2025-03-01T08:00:00Z", "claude-opus-4", 600, 400) + "\n";
    writeFile(shut + "/a/x.jsonl", line);
    writeFile(open + "/a/y.jsonl", line);
    // Root reads past permission bits, hence withoutRoot below. The rest of the way is opened to
    // other users explicitly, whatever the umask, so that only the folder with mode 0 is refused.
    for (const char* d : {"/.claude", "/.config", "/.config/claude", "/.config/claude/projects",
                          "/.config/claude/projects/a"})
        ::chmod((home.path() + d).c_str(), 0755);
    ::chmod((open + "/a/y.jsonl").c_str(), 0644);
    ::chmod(shut.c_str(), 0);
    const auto r = run(withoutRoot({DRAMWELL_BIN, "--dump"}, home), {"HOME=" + home.path()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(splitLines(r.out).front(), "entries parsed: 1");
    // One failure takes the singular wording, and the path is the folder itself, not the log
    // inside it. Searching for the text leaves room for the line naming the roots read.
    EXPECT_NE(r.err.find("dramwell: 1 log or folder could not be read; the first: " + shut +
                         " (Permission denied)\n"),
              std::string::npos)
        << r.err;
}

// Logs and folders that cannot be read are named beside the report, which counts the rest.
TEST(DumpCli, UnreadableLogsAreNamed) {
    TempDir home;
    const std::string p = home / ".claude/projects";
    const std::string line = usageLine("2025-03-01T08:00:00Z", "claude-opus-4", 600, 400) + "\n";
    writeFile(p + "/a/ok.jsonl", line);
    writeFile(p + "/a/shut.jsonl", line);
    writeFile(p + "/b/inside.jsonl", line);
    ::chmod((p + "/a/shut.jsonl").c_str(), 0);
    ::chmod((p + "/b").c_str(), 0);
    for (const char* d : {"/.claude", "/.claude/projects", "/.claude/projects/a"})
        ::chmod((home.path() + d).c_str(), 0755);
    ::chmod((p + "/a/ok.jsonl").c_str(), 0644);
    const auto r = run(withoutRoot({DRAMWELL_BIN, "--dump"}, home), {"HOME=" + home.path()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(splitLines(r.out).front(), "entries parsed: 1");
    // The two are the file a/shut.jsonl and the folder b; the log inside b cannot be seen and is
    // not counted. The folder is named first although the file's path sorts before it.
    EXPECT_EQ(r.err, "dramwell: logs read from " + p +
                         "\ndramwell: 2 logs or folders could not be read; the first: " + p +
                         "/b (Permission denied)\n");
}

TEST(DumpCli, BadInputIsSkippedSilently) {
    TempDir home;
    const std::string p = home / ".claude/projects";
    writeFile(p + "/a/good.jsonl", usageLine("2025-03-01T08:00:00Z", "m", 5, 6) + "\n");
    // The explicit length keeps the bytes after the zero, which would otherwise end the string
    // before "usage". The literal is split after \x7f because the E would be taken as another hex
    // digit.
    writeFile(p + "/a/binary.jsonl", std::string("\x7f"
                                                 "ELF\x02\x01\x01\x00\xff\xfe\"usage\"",
                                                 16));
    writeFile(p + "/a/empty.jsonl", "");
    // A folder with a log's name must not be opened as a log.
    writeFile(p + "/dir.jsonl/x.txt", "");
    // The link points back to its own ancestor; a walk that followed it could go round or count
    // good.jsonl again.
    ASSERT_EQ(symlink(p.c_str(), (p + "/a/loop").c_str()), 0);
    // Opening a pipe that has no writer blocks a reader, so trying to read this one like a log
    // would hang the run.
    ASSERT_EQ(mkfifo((p + "/a/pipe.jsonl").c_str(), 0600), 0);
    const auto r = dramwell(home, {"--dump"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "dramwell: logs read from " + p + "\n");
    const auto lines = splitLines(r.out);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "entries parsed: 1");
    // 5 + 6 from good.jsonl, counted once.
    EXPECT_EQ(lines[2], "lifetime tokens: 11");
}

// The program alone, its desktop part not beside it: the dump and the version need nothing
// more, and every other mode says what is missing instead of failing silently.
TEST(DumpCli, RunsWithoutTheDesktopPart) {
    const std::string built = DRAMWELL_BIN;
    if (!std::filesystem::exists(built.substr(0, built.rfind('/')) + "/libdramwell-desktop.so"))
        GTEST_SKIP() << "skipped: the desktop modes are linked into this build";
    TempDir home, alone;
    const std::string bin = alone / "dramwell";
    std::filesystem::copy_file(DRAMWELL_BIN, bin);
    const struct {
        std::vector<std::string> args;
        int status;
        std::string out, err;
    } cases[] = {
        {{"--dump"}, 0, "entries parsed: 0\nlifetime tokens: 0\nno block\n", noLogsLine(home)},
        {{"--version"}, 0, "dramwell 0.", ""},
        {{"--help"}, 1, "", "dramwell: the desktop part (libdramwell-desktop.so) is not installed"},
        {{"--render", alone / "p.png"}, 1, "", "is not installed"},
        {{"--status"},
         1,
         "",
         "dramwell: the desktop part (libdramwell-status.so) is not installed"},
        {{}, 1, "", "is not installed"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv{bin};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const auto r = run(argv, {"HOME=" + home.path(), "LC_ALL=C"});
        const std::string what = c.args.empty() ? "(no mode)" : c.args[0];
        EXPECT_EQ(r.status, c.status) << what;
        EXPECT_EQ(r.out.rfind(c.out, 0), 0u) << what << ": " << r.out;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << what << ": " << r.err;
        if (c.err.empty()) {
            EXPECT_EQ(r.err, "") << what;
        }
        if (c.status != 0) {
            EXPECT_EQ(r.out, "") << what;
        }
    }
}

} // namespace
