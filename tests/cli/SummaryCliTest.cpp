// The summary of the logs as a status line meets it: each single run starts from what the last
// one left, and its figures are those of `--dump`, which reads everything, whatever happened
// to the logs or to the summary in between.
#include "core/system/Clock.hpp"
#include "core/system/Time.hpp"
#include "support/TestSupport.hpp"

#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

constexpr long long kBudget = 1'000'000'000;

struct SummaryCli : ::testing::Test {
    TempDir home;
    std::string logs = home / ".claude/projects";
    std::string summary = home / ".cache/dramwell/logs.summary";
    void SetUp() override {
        writeFile(home / "bin/secret-tool", "#!/bin/sh\nexit 1\n");
        chmod((home / "bin/secret-tool").c_str(), 0755);
        writeFile(home / ".config/dramwell/settings.json",
                  R"({"planID":"pro","budget":)" + std::to_string(kBudget) +
                      R"(,"apiBaseURL":"http://127.0.0.1:9"})");
        std::string a, b;
        for (int i = 0; i < 300; ++i)
            a += usageLine(isoFromNow(-3000 + i), "claude-opus-4-1", 1000 + i, 7) + "\n";
        for (int i = 0; i < 300; ++i)
            b += usageLine(isoFromNow(-2000 + i), "claude-sonnet-4-5", 5, 3) + "\n";
        writeFile(logs + "/p/a.jsonl", a);
        writeFile(logs + "/q/b.jsonl", b);
    }
    std::vector<std::string> env() const {
        return {"HOME=" + home.path(), "PATH=" + (home / "bin") + ":/usr/bin:/bin", "TZ=UTC"};
    }
    // The block's tokens by a full read.
    long long dumped() {
        const auto r = run({DRAMWELL_BIN, "--dump"}, env());
        const size_t at = r.out.find("current block: used=");
        if (at == std::string::npos) return -1;
        return std::stoll(r.out.substr(at + 20));
    }
    // The block's tokens by a status line, and what it said on stderr.
    std::pair<long long, std::string> status(std::vector<std::string> argv = {}) {
        if (argv.empty()) argv = {DRAMWELL_BIN, "--status", "--json"};
        const auto r = run(argv, env());
        EXPECT_EQ(r.status, 0) << r.err;
        const auto j = nlohmann::json::parse(r.out, nullptr, false);
        if (j.is_discarded() || !j["pace"]["session"].is_object()) return {-1, r.err + r.out};
        return {std::llround(j["pace"]["session"]["used"].get<double>() * kBudget), r.err};
    }
};

TEST_F(SummaryCli, EachRunGivesTheFiguresOfAFullRead) {
    const auto fresh = status();
    EXPECT_EQ(fresh.first, dumped());
    EXPECT_TRUE(fs::is_regular_file(summary)) << "the first run leaves one";
    const auto rewrite = [&](const std::string& rel, std::function<void(std::string&)> edit) {
        std::string t = readFile(logs + "/" + rel);
        edit(t);
        writeFile(logs + "/" + rel, t);
    };
    const struct {
        const char* name;
        std::function<void()> change;
    } steps[] = {
        {"nothing", [] {}},
        {"lines appended",
         [&] {
             appendFile(logs + "/p/a.jsonl",
                        usageLine(isoFromNow(-60), "claude-opus-4-1", 99, 1) + "\n");
         }},
        {"half a line",
         [&] {
             appendFile(logs + "/q/b.jsonl",
                        usageLine(isoFromNow(-50), "claude-sonnet-4-5", 77, 1));
         }},
        {"its end", [&] { appendFile(logs + "/q/b.jsonl", "\n"); }},
        {"cut short",
         [&] { rewrite("p/a.jsonl", [](std::string& t) { t.resize(t.size() / 2 + 1); }); }},
        {"other bytes, the same size and times",
         [&] {
             struct stat before;
             ::stat((logs + "/q/b.jsonl").c_str(), &before);
             rewrite("q/b.jsonl",
                     [](std::string& t) { t[t.find("\"input_tokens\":5") + 15] = '8'; });
             const timespec times[2] = {before.st_mtim, before.st_mtim};
             ::utimensat(AT_FDCWD, (logs + "/q/b.jsonl").c_str(), times, 0);
         }},
        {"replaced by another file",
         [&] {
             writeFile(home / "new.jsonl",
                       usageLine(isoFromNow(-40), "claude-opus-4-1", 4242, 0) + "\n");
             fs::rename(home / "new.jsonl", logs + "/p/a.jsonl");
         }},
        {"renamed", [&] { fs::rename(logs + "/q/b.jsonl", logs + "/q/c.jsonl"); }},
        {"a new file",
         [&] {
             writeFile(logs + "/r/d.jsonl",
                       usageLine(isoFromNow(-30), "claude-opus-4-1", 31, 0) + "\n");
         }},
        {"deleted", [&] { fs::remove(logs + "/p/a.jsonl"); }},
    };
    for (const auto& s : steps) {
        // Between two runs: the first leaves a summary of the logs as they are.
        fs::remove(summary);
        status();
        s.change();
        const auto r = status();
        EXPECT_EQ(r.first, dumped()) << s.name;
        EXPECT_EQ(r.second.find("summary"), std::string::npos) << s.name << ": " << r.second;
    }
}

// A damaged summary is said once, by the run that found it, and replaced.
TEST_F(SummaryCli, ADamagedSummaryIsSaidOnceAndReplaced) {
    status();
    std::string bytes = readFile(summary);
    bytes[bytes.size() / 2] ^= 0x20;
    writeFile(summary, bytes);
    const auto r = status();
    EXPECT_EQ(r.first, dumped());
    const std::string note = "dramwell: the summary of the logs in " + summary +
                             " was not used (its checksum does not match); it is written anew\n";
    EXPECT_EQ(r.second, note);
    const auto again = status();
    EXPECT_EQ(again.second, "");
    EXPECT_EQ(again.first, r.first);
}

// As a user, whom permission bits stop: a summary that cannot be read, and a cache folder
// that cannot be written, leave the figures as they were; each is said.
TEST_F(SummaryCli, ShutFilesAndFoldersChangeNothingElse) {
    const long long want = dumped();
    const struct {
        const char* name;
        std::function<void()> shut;
        mode_t folder; // of the cache folder, the user's
        const char* said;
    } cases[] = {
        {"the summary shut (mode 000)",
         [&] {
             status();
             ::chmod(summary.c_str(), 0);
         },
         0700, "was not used (Permission denied)"},
        {"the cache folder read-only (mode 555)",
         [&] { fs::create_directories(home / ".cache/dramwell"); }, 0555,
         "cannot keep the summary of the logs in"},
    };
    for (const auto& c : cases) {
        fs::remove_all(home / ".cache");
        c.shut();
        // Everything else is the user's to read, as it would be.
        for (const char* d : {".claude", ".claude/projects", ".claude/projects/p",
                              ".claude/projects/q", ".config", ".config/dramwell", "bin", ".cache"})
            ::chmod((home / d).c_str(), 0755);
        for (const char* f : {".claude/projects/p/a.jsonl", ".claude/projects/q/b.jsonl",
                              ".config/dramwell/settings.json"})
            ::chmod((home / f).c_str(), 0644);
        if (::geteuid() == 0) ::chown((home / ".cache/dramwell").c_str(), 65534, 65534);
        ::chmod((home / ".cache/dramwell").c_str(), c.folder);
        const auto r = status(withoutRoot({DRAMWELL_BIN, "--status", "--json"}, home));
        EXPECT_EQ(r.first, want) << c.name;
        EXPECT_NE(r.second.find(c.said), std::string::npos) << c.name << ": " << r.second;
    }
}

// A full disk, or a read-only one, leaves the line as it was without a summary; the run says
// why it cannot keep one.
TEST_F(SummaryCli, AFullOrReadOnlyDiskChangesNothingElse) {
    for (int i = 0; i < 2000; ++i) // a summary larger than the 8 KiB disk
        appendFile(logs + "/p/a.jsonl",
                   usageLine(isoFromNow(-1000), "claude-opus-4-1", 3, 1) + "\n");
    const long long want = dumped();
    const struct {
        const char* name;
        const char* mount;
        const char* why;
    } cases[] = {
        {"full", "mount -t tmpfs -o size=8k none \"$HOME/.cache/dramwell\"",
         "No space left on device"},
        {"read-only", "mount -t tmpfs -o size=8m,ro none \"$HOME/.cache/dramwell\"",
         "Read-only file system"},
    };
    for (const auto& c : cases) {
        fs::remove_all(home / ".cache");
        fs::create_directories(home / ".cache/dramwell");
        const auto r =
            run({"/usr/bin/unshare", "--user", "--map-root-user", "--mount", "/bin/sh", "-c",
                 std::string(c.mount) + " || exit 77; exec \"$0\" --status --json", DRAMWELL_BIN},
                env());
        if (r.status == 77 || r.err.find("unshare:") != std::string::npos)
            GTEST_SKIP() << "no user namespace to mount a small disk in: " << r.err;
        ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
        const auto j = nlohmann::json::parse(r.out);
        EXPECT_EQ(std::llround(j["pace"]["session"]["used"].get<double>() * kBudget), want)
            << c.name;
        EXPECT_NE(r.err.find("dramwell: cannot keep the summary of the logs in " + summary + " (" +
                             c.why + "); each start reads the logs whole"),
                  std::string::npos)
            << c.name << ": " << r.err;
    }
}

} // namespace
