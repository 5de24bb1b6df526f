// Crash reports written by a child process that really crashes.
#include "core/system/CrashReport.hpp"

#include "support/TestSupport.hpp"

#include <csignal>
#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace testsupport;

namespace {

// These strings come back joined in the report's second line, as "Version 1.2.3 (abc123)  •
// Testix 1, Linux 6.0", so a change here needs the same change in the signal test.
const CrashReport::Identity kWho{"1.2.3", "abc123", "Testix 1, Linux 6.0"};

// Outside the test framework's own catch, as in the program: nothing catches what escapes.
void uncaught(void (*f)()) noexcept {
    // An exception that leaves f meets the noexcept boundary and std::terminate runs, so the
    // exception case ends in SIGABRT and not in the test framework's handler.
    f();
}

// Runs `crash` in a child with the reporter installed; returns how the child ended.
int crashChild(const std::string& folder, void (*crash)()) {
    const pid_t pid = fork();
    if (pid == 0) {
        CrashReport::install(folder, kWho);
        uncaught(crash);
        // Reached only if `crash` returns. A normal exit makes WIFSIGNALED false, so the case
        // fails; _exit also keeps the child from flushing stdio buffers copied from the parent.
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

int recurse(int n) {
    // At 4096 bytes or more a frame, an 8 MiB stack is gone within 2048 calls, long before n could
    // overflow. Volatile keeps the array from being dropped.
    volatile char pad[4096];
    pad[0] = char(n);
    if (n < 0) return 0; // never: the stack runs out first
    // Reading pad after the inner call keeps this from being a tail call, which could run as a
    // loop without using up the stack.
    return n + recurse(n + 1) + pad[0];
}

// A real fault on a page that may not be touched (a null pointer would be caught earlier by
// the undefined-behaviour sanitizer).
void segfault() {
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile int*>(page) = 1;
}
void overflow() {
    (void)recurse(0);
}
void throwUncaught() {
    throw std::runtime_error("the reason\nspans lines");
}
void raiseAbort() {
    std::raise(SIGABRT);
}

TEST(CrashReport, FatalSignalsAndUncaughtExceptions) {
    struct Case {
        const char* name;
        void (*crash)();
        int signal;
        const char* kind;
        const char* reason; // nullptr: no Reason line
    };
    const Case cases[] = {
        {"segfault", segfault, SIGSEGV, "Fatal signal SIGSEGV (11)", nullptr},
        {"stack overflow", overflow, SIGSEGV, "Fatal signal SIGSEGV (11)", nullptr},
        {"abort", raiseAbort, SIGABRT, "Fatal signal SIGABRT (6)", nullptr},
        {"exception", throwUncaught, SIGABRT, "Uncaught exception: std::runtime_error",
         "Reason: the reason\nspans lines"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const int status = crashChild(dir / "Dramwell", c.crash);
        ASSERT_TRUE(WIFSIGNALED(status)) << c.name;
        EXPECT_EQ(WTERMSIG(status), c.signal) << c.name << ": the usual outcome";
        const auto lines = splitLines(readFile(dir / "Dramwell/last-crash.txt"));
        // The shortest full report: five lines up to the kind, a blank one, "Backtrace:" and one
        // line of stack.
        ASSERT_GE(lines.size(), 8u) << c.name;
        EXPECT_EQ(lines[0], "Dramwell — crash report") << c.name;
        EXPECT_EQ(lines[1], "Version 1.2.3 (abc123)  •  Testix 1, Linux 6.0") << c.name;
        // Ten characters of date, the T, eight of time and the Z make 20; asserted first because
        // the next checks index into the line.
        ASSERT_EQ(lines[2].size(), 20u) << c.name << ": " << lines[2];
        EXPECT_EQ(lines[2][10], 'T') << lines[2];
        EXPECT_EQ(lines[2].back(), 'Z') << lines[2];
        EXPECT_EQ(lines[3], "") << c.name;
        EXPECT_EQ(lines[4], c.kind) << c.name;
        size_t next = 5;
        if (c.reason) {
            EXPECT_EQ(lines[5] + "\n" + lines[6], c.reason) << c.name;
            next = 7;
        }
        EXPECT_EQ(lines[next], "") << c.name;
        EXPECT_EQ(lines[next + 1], "Backtrace:") << c.name;
        EXPECT_GT(lines.size(), next + 2) << c.name << ": the stack follows";
    }
}

TEST(CrashReport, DatesAndNames) {
    struct Case {
        int64_t seconds;
        const char* want;
    };
    // 951782400 is midnight of 29 February 2000, so a second less must give the 28th; -1 checks
    // times before the epoch.
    const Case dates[] = {{0, "1970-01-01T00:00:00Z"},
                          {1748772000, "2025-06-01T10:00:00Z"},
                          {951782400 - 1, "2000-02-28T23:59:59Z"},
                          {-1, "1969-12-31T23:59:59Z"}};
    for (const Case& c : dates) {
        char out[32];
        const size_t n = CrashReport::formatISO(c.seconds, out);
        EXPECT_EQ(std::string(out, n), c.want);
    }
    EXPECT_STREQ(CrashReport::signalName(SIGBUS), "SIGBUS");
    EXPECT_STREQ(CrashReport::signalName(SIGTRAP), "SIGTRAP");
    EXPECT_STREQ(CrashReport::signalName(SIGTERM), "signal");
}

TEST(CrashReport, SystemVersionFromOsRelease) {
    TempDir dir;
    writeFile(dir / "os-release", "NAME=\"Testix\"\nPRETTY_NAME=\"Testix 7 (calm)\"\n");
    const std::string v = CrashReport::systemVersion(dir / "os-release");
    // rfind with position 0 is a prefix test; what follows "Linux " differs between machines and
    // is left open.
    EXPECT_EQ(v.rfind("Testix 7 (calm), Linux ", 0), 0u) << v;
    writeFile(dir / "os-release", "NAME=Plain\n");
    EXPECT_EQ(CrashReport::systemVersion(dir / "os-release").rfind("Plain, Linux ", 0), 0u);
    EXPECT_EQ(CrashReport::systemVersion(dir / "missing").rfind("Linux, Linux ", 0), 0u);
}

} // namespace
