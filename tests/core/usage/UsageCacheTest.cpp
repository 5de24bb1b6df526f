#include "core/usage/UsageCache.hpp"

#include "core/gauge/Gauge.hpp"
#include "core/usage/UsageReader.hpp"

#include "CacheLines.hpp"
#include "support/ManualClock.hpp"
#include "support/TestSupport.hpp"

#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <sys/stat.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>

using namespace testsupport;
using namespace std::chrono_literals;

namespace {

using cachelines::at;
using cachelines::line;

struct CacheFixture : ::testing::Test {
    TempDir dir;
    std::string root = dir / "projects";
    UsageCache cache{Clock::system(), 0ms}; // stamps are made distinct below: none is "racy"
    long stamp = 1600000000;
    const TimePoint now = at("2025-06-01T12:00:00Z");
    const TimePoint dayStart = at("2025-06-01T00:00:00Z");
    const TimePoint dayEnd = at("2025-06-01T11:00:00Z");

    std::string path(const std::string& rel) { return root + "/" + rel; }
    // Every change gets its own modification time, as changes seconds apart would.
    void touch(const std::string& rel) {
        ++stamp;
        const timeval tv[2] = {{stamp, 0}, {stamp, 0}};
        utimes(path(rel).c_str(), tv);
    }
    void write(const std::string& rel, const std::string& bytes) {
        writeFile(path(rel), bytes);
        touch(rel);
    }
    void append(const std::string& rel, const std::string& bytes) {
        appendFile(path(rel), bytes);
        touch(rel);
    }

    // As the next process sees it: each reload by a cache of its own that starts from the
    // summary the one before left, and leaves its own.
    bool throughSummary = false;
    std::string summary = dir / "cache/dramwell/logs.summary";
    std::unique_ptr<UsageCache> next;
    size_t fromSummary = 0; // reloads that started from a summary
    std::vector<std::string> notes;
    UsageCache* last = &cache;

    // The cache must say exactly what reading everything afresh says.
    void expectFresh(const std::string& step, double windowHours = 5) {
        if (throughSummary) {
            next = std::make_unique<UsageCache>(Clock::system(), 0ms);
            next->keepSummary(summary, [&](const std::string& m) { notes.push_back(m); });
        }
        last = throughSummary ? next.get() : &cache;
        const auto snap = last->reload(root, true, windowHours, now, dayStart, dayEnd);
        const auto fresh = UsageReader::load(root, true);
        EXPECT_EQ(last->entries(), fresh) << step;
        EXPECT_EQ(snap.entries, fresh.size()) << step;
        EXPECT_EQ(snap.block, UsageReader::currentBlock(fresh, windowHours, now)) << step;
        EXPECT_EQ(snap.totals, UsageReader::totals(fresh, dayStart, dayEnd)) << step;
        if (throughSummary) {
            if (last->lastStats().fromSummary) ++fromSummary;
            last->saveSummary();
            EXPECT_EQ(notes, std::vector<std::string>()) << step;
        }
    }
    const UsageCache& used() const { return *last; }
};

// Every kind of change a log can go through, each followed by a reload that must equal a
// fresh read: by the same cache, or by the next process from the summary.
struct EveryChange : CacheFixture, ::testing::WithParamInterface<bool> {};

TEST_P(EveryChange, EqualsAFullRead) {
    throughSummary = GetParam();
    const std::string a = line(1, 1), b = line(2, 2), c = line(3, 4);
    write("p1/s1.jsonl", a + "\n" + b + "\n");
    write("p2/s2.jsonl", line(2, 8, "claude-haiku") + "\n"); // the same minute as b
    expectFresh("first read");

    struct Step {
        const char* name;
        std::function<void()> change;
        bool appendPath; // handled without rebuilding the merged list
    };
    const std::string cut = line(20, 64);
    const Step steps[] = {
        {"nothing", [] {}, true},
        {"complete lines appended", [&] { append("p1/s1.jsonl", c + "\n" + line(4, 16) + "\n"); },
         true},
        {"older line appended", [&] { append("p2/s2.jsonl", line(0, 32) + "\n"); }, true},
        {"lines of one date, kept in their order",
         [&] { append("p2/s2.jsonl", line(5, 3) + "\n" + line(5, 5, "claude-haiku") + "\n"); },
         true},
        {"half a line appended", [&] { append("p1/s1.jsonl", cut.substr(0, 50)); }, false},
        {"the line completed", [&] { append("p1/s1.jsonl", cut.substr(50) + "\n"); }, false},
        {"unterminated line that parses", [&] { append("p2/s2.jsonl", line(30, 128)); }, false},
        {"its terminator", [&] { append("p2/s2.jsonl", "\n"); }, false},
        {"cut inside a character",
         [&] { append("p1/s1.jsonl", line(31, 256).substr(0, 100) + "\xe2\x82"); }, false},
        {"the character finished",
         [&] {
             std::string rest = line(31, 256).substr(100);
             rest.insert(rest.begin(), '\xac');
             rest.push_back('\n');
             append("p1/s1.jsonl", rest);
         },
         false},
        {"CR then LF split over two appends", [&] { append("p1/s1.jsonl", line(32, 512) + "\r"); },
         false},
        {"the LF",
         [&] {
             std::string t = "\n";
             t += line(33, 1024);
             t += "\n";
             append("p1/s1.jsonl", t);
         },
         true},
        {"rewritten, same size",
         [&] {
             std::string t = readFile(path("p2/s2.jsonl"));
             const size_t at = t.find("\"input_tokens\":8");
             t[at + 15] = '9';
             write("p2/s2.jsonl", t);
         },
         false},
        {"truncated", [&] { write("p1/s1.jsonl", a + "\n"); }, false},
        {"rewritten longer in place with a new start",
         [&] { write("p1/s1.jsonl", line(5, 3) + "\n" + b + "\n" + c + "\n"); }, false},
        {"rewritten in place and grown, same start and same bytes before the old end",
         [&] {
             std::string t = readFile(path("p1/s1.jsonl"));
             const size_t at = t.find("\"input_tokens\":2");
             t[at + 15] = '9'; // inside the middle line
             write("p1/s1.jsonl", t + line(6, 1) + "\n");
         },
         false},
        {"other bytes, the same size and times",
         [&] {
             struct stat before;
             stat(path("p1/s1.jsonl").c_str(), &before);
             std::string t = readFile(path("p1/s1.jsonl"));
             const size_t at = t.find("\"input_tokens\":3");
             t[at + 15] = '7';
             writeFile(path("p1/s1.jsonl"), t);
             const timespec times[2] = {before.st_mtim, before.st_mtim};
             utimensat(AT_FDCWD, path("p1/s1.jsonl").c_str(), times, 0);
         },
         false},
        {"replaced by rename",
         [&] {
             writeFile(dir / "new.jsonl", line(40, 2048) + "\n");
             std::filesystem::rename(dir / "new.jsonl", path("p2/s2.jsonl"));
             touch("p2/s2.jsonl");
         },
         false},
        {"renamed", [&] { std::filesystem::rename(path("p1/s1.jsonl"), path("p1/moved.jsonl")); },
         false},
        {"renamed back",
         [&] { std::filesystem::rename(path("p1/moved.jsonl"), path("p1/s1.jsonl")); }, false},
        {"file added", [&] { write("p3/deep/s3.jsonl", line(41, 4096) + "\n"); }, false},
        {"invalid byte appended", [&] { append("p3/deep/s3.jsonl", "\xff\n"); }, false},
        {"valid again by rewrite", [&] { write("p3/deep/s3.jsonl", line(42, 1) + "\n"); }, false},
        {"file removed", [&] { std::filesystem::remove(path("p2/s2.jsonl")); }, false},
        {"emptied", [&] { write("p1/s1.jsonl", ""); }, false},
        {"folder removed", [&] { std::filesystem::remove_all(root); }, false},
        {"folder back", [&] { write("p1/s1.jsonl", a + "\n"); }, false},
    };
    for (const Step& s : steps) {
        s.change();
        expectFresh(s.name);
        if (s.appendPath && !throughSummary) {
            EXPECT_FALSE(cache.lastStats().rebuilt) << s.name;
        }
    }
    // A shorter window and other settings are taken per call.
    expectFresh("one-hour window", 1);
    const auto noCache = cache.reload(root, false, 5, now, dayStart, dayEnd);
    EXPECT_EQ(noCache.entries, UsageReader::load(root, false).size());
    if (throughSummary) {
        EXPECT_GE(fromSummary, std::size(steps) - 4) << "all but the reloads after an empty one";
    }
}
INSTANTIATE_TEST_SUITE_P(SameCacheOrNextProcess, EveryChange, ::testing::Bool());

// An entry dated ahead of now takes no part in the block until now reaches it: the walk that
// resumes must not have passed over it for good. The clock set back is read afresh too.
TEST_F(CacheFixture, EntriesAheadOfNowJoinTheBlockAsNowReachesThem) {
    write("p/a.jsonl", line(90, 5) + "\n" + line(150, 7) + "\n"); // 11:30 and 12:30
    for (const char* when : {"2025-06-01T12:00:00Z", "2025-06-01T12:20:00Z", "2025-06-01T12:40:00Z",
                             "2025-06-01T14:00:00Z", "2025-06-01T12:10:00Z"}) {
        const TimePoint t = at(when);
        const auto snap = cache.reload(root, true, 5, t, dayStart, dayEnd);
        const auto fresh = UsageReader::load(root, true);
        EXPECT_EQ(snap.block, UsageReader::currentBlock(fresh, 5, t)) << when;
        ASSERT_TRUE(snap.block) << when;
        const bool reached = t >= at("2025-06-01T12:25:00Z");
        EXPECT_EQ(snap.block->used, reached ? 12 : 5) << when;
        EXPECT_EQ(snap.ahead, reached ? 0u : 1u) << when;
    }
}

TEST_F(CacheFixture, AppendReadsOnlyTheNewBytes) {
    std::string big;
    for (int i = 0; i < 2000; ++i) big += line(i % 600, 1) + "\n";
    write("p/big.jsonl", big);
    write("p/other.jsonl", line(1, 1) + "\n");
    expectFresh("first");
    append("p/big.jsonl", line(700, 5) + "\n");
    expectFresh("appended");
    const auto st = cache.lastStats();
    EXPECT_EQ(st.appended, 1u);
    EXPECT_EQ(st.reused, 1u);
    EXPECT_EQ(st.rescanned, 0u);
    EXPECT_FALSE(st.rebuilt);
}

// Told which files were written, a reload looks at only those; a name it does not know makes
// it list the folder.
TEST_F(CacheFixture, OnlyTheNamedFilesAreLookedAt) {
    write("p/a.jsonl", line(1, 1) + "\n");
    write("p/b.jsonl", line(2, 2) + "\n");
    expectFresh("first");
    append("p/a.jsonl", line(3, 3) + "\n");
    append("p/b.jsonl", line(4, 4) + "\n");
    const std::vector<std::string> onlyA = {path("p/a.jsonl")};
    cache.reload(root, true, 5, now, dayStart, dayEnd, &onlyA);
    EXPECT_FALSE(cache.lastStats().listed);
    EXPECT_EQ(cache.lastStats().appended, 1u);
    EXPECT_EQ(cache.entries().size(), 3u) << "b's new line is not seen until b is named";
    const std::vector<std::string> none;
    const auto quiet = cache.reload(root, true, 5, now, dayStart, dayEnd, &none);
    EXPECT_FALSE(cache.lastStats().listed);
    EXPECT_EQ(quiet.entries, 3u);
    EXPECT_EQ(quiet.totals.lifetime, 6);

    const std::vector<std::string> unknown = {path("p/new.jsonl")};
    write("p/new.jsonl", line(5, 5) + "\n");
    cache.reload(root, true, 5, now, dayStart, dayEnd, &unknown);
    EXPECT_TRUE(cache.lastStats().listed);
    EXPECT_EQ(cache.entries(), UsageReader::load(root, true));
}

// A file read within 100 ms of its last change is read again next time even when a quick
// rewrite left its size and times as they were; an older one is trusted by its stamp.
TEST_F(CacheFixture, QuickSameSizeRewriteIsNotMissed) {
    write("p/s.jsonl", line(1, 1) + "\n");
    struct stat written;
    stat(path("p/s.jsonl").c_str(), &written);
    const TimePoint changed = Time::fromMillis(int64_t(written.st_ctim.tv_sec) * 1000 +
                                               written.st_ctim.tv_nsec / 1'000'000);
    ManualClock clock(changed + 50ms);
    UsageCache guarded(clock); // the default window for racy stamps
    auto rewriteKeepingTheStamp = [&](long long tokens) {
        writeFile(path("p/s.jsonl"), line(1, tokens) + "\n"); // same size
        const timespec times[2] = {written.st_mtim, written.st_mtim};
        utimensat(AT_FDCWD, path("p/s.jsonl").c_str(), times, 0); // and the same mtime
        stat(path("p/s.jsonl").c_str(), &written);
    };

    guarded.reload(root, true, 5, now, dayStart, dayEnd);
    rewriteKeepingTheStamp(2);
    guarded.reload(root, true, 5, now, dayStart, dayEnd);
    EXPECT_EQ(guarded.entries(), UsageReader::load(root, true));
    EXPECT_EQ(guarded.lastStats().reused, 0u);

    // Read again a second after the last change: from now on the stamp is trusted.
    const TimePoint last = Time::fromMillis(int64_t(written.st_ctim.tv_sec) * 1000 +
                                            written.st_ctim.tv_nsec / 1'000'000);
    clock.set(last + 1s);
    guarded.reload(root, true, 5, now, dayStart, dayEnd);
    guarded.reload(root, true, 5, now, dayStart, dayEnd);
    EXPECT_EQ(guarded.lastStats().reused, 1u);
}

// Random changes of every kind, recent and old, each reload checked against a fresh read: the
// walk resumed from where the last one stood must give what a walk from the start gives.
struct RandomChanges : CacheFixture, ::testing::WithParamInterface<bool> {};

TEST_P(RandomChanges, EqualAFullRead) {
    throughSummary = GetParam();
    std::mt19937 rng(20261215);
    const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    // Minutes after 2025-05-29 00:00, over days with pauses long enough to end blocks, so
    // that a line dated long ago can move where the later blocks begin.
    const auto someLine = [&](int minuteFrom, int minuteTo) {
        const long long tokens = pick(10) == 0 ? 3'000'000'000LL + pick(1000) : 1 + pick(5000);
        const char* models[] = {"claude-opus-4", "claude-sonnet-4", "claude-haiku-4"};
        const int64_t minute = minuteFrom + pick(minuteTo - minuteFrom);
        const std::string f = Time::formatUTC(Time::fromMillis(
            Time::toMillis(at("2025-05-29T00:00:00Z")) + minute * 60000 + pick(60) * 1000));
        return usageLine(f.substr(0, 10) + "T" + f.substr(11, 8) + ".000Z", models[pick(3)], tokens,
                         0);
    };
    int recent = 300; // the newest lines come later and later
    size_t resumed = 0;
    for (int step = 0; step < 160; ++step) {
        const char* folders[] = {"p0", "p1", "p2"};
        const char* names[] = {"/s0.jsonl", "/s1.jsonl", "/s2.jsonl", "/s3.jsonl"};
        const std::string rel = std::string(folders[pick(3)]) + names[pick(4)];
        const bool exists = std::filesystem::exists(path(rel));
        std::filesystem::create_directories(std::filesystem::path(path(rel)).parent_path());
        switch (pick(8)) {
        case 0: // a new line at the end, dated now, sometimes after a pause
        case 1:
        case 2:
            recent += pick(4) == 0 ? 200 + pick(400) : pick(3);
            append(rel, someLine(recent, recent + 1) + "\n");
            break;
        case 3: // an unterminated last line, then its end
            append(rel, someLine(recent, recent + 1));
            if (pick(2)) append(rel, "\n");
            break;
        case 4: // a line dated long ago, or only a little earlier, or in another millennium
            if (pick(10) == 0)
                append(rel, usageLine(pick(2) ? "0001-02-03T04:05:06.007Z" : "9000-01-01T00:00:00Z",
                                      "claude-opus-4", 1 + pick(100), 0) +
                                "\n");
            else
                append(rel,
                       (pick(2) ? someLine(0, recent) : someLine(recent - 400, recent)) + "\n");
            break;
        case 5: // rewritten
            write(rel, someLine(recent - 60, recent) + "\n" + someLine(0, recent) + "\n");
            break;
        case 6: // removed
            if (exists) std::filesystem::remove(path(rel));
            break;
        default: // nothing changed
            break;
        }
        expectFresh(std::string("step ").append(std::to_string(step)), pick(6) == 0 ? 2 : 5);
        if (!used().lastStats().rebuilt) ++resumed;
    }
    if (throughSummary)
        EXPECT_GT(fromSummary, 150u) << "each next process starts from the summary";
    else
        EXPECT_GT(resumed, 40u) << "most reloads walk on from where the last one stood";
}
INSTANTIATE_TEST_SUITE_P(SameCacheOrNextProcess, RandomChanges, ::testing::Bool());

TEST_F(CacheFixture, ConcurrentReloadsKeepTheCacheWhole) {
    for (int f = 0; f < 8; ++f) write("p/s" + std::to_string(f) + ".jsonl", line(f, 1) + "\n");
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; i < 200 && !stop; ++i) {
            const std::string rel = "p/s" + std::to_string(i % 8) + ".jsonl";
            if (i % 50 == 49)
                writeFile(path(rel), line(i % 600, 3) + "\n");
            else
                appendFile(path(rel), line(i % 600, 1) + "\n");
            touch(rel);
        }
    });
    auto reloader = [&] {
        for (int i = 0; i < 100; ++i) cache.reload(root, true, 5, now, dayStart, dayEnd);
    };
    std::thread r1(reloader), r2(reloader);
    writer.join();
    r1.join();
    r2.join();
    expectFresh("after the storm");
}

} // namespace

namespace {

// The same promise on a generated corpus shaped like a heavy user's, changed in every way.
TEST(CacheOnGeneratedCorpus, EqualsAFullReadAfterChanges) {
    TempDir dir;
    const std::string root = dir / "projects";
    const auto gen = run({GEN_CORPUS, root, "20", "1", "7"}, {}, 120);
    ASSERT_EQ(gen.status, 0) << gen.err;
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
        if (e.is_regular_file()) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    ASSERT_GE(files.size(), 10u);

    UsageCache cache(Clock::system(), 0ms);
    long stamp = 1600000000;
    auto touch = [&](const std::string& p) {
        ++stamp;
        const timeval tv[2] = {{stamp, 0}, {stamp, 0}};
        utimes(p.c_str(), tv);
    };
    const TimePoint now = at("2026-01-01T12:00:00Z");
    const auto day = std::pair{at("2026-01-01T00:00:00Z"), at("2026-01-02T00:00:00Z")};
    auto check = [&](const char* step) {
        const auto snap = cache.reload(root, true, 5, now, day.first, day.second);
        const auto fresh = UsageReader::load(root, true);
        ASSERT_FALSE(fresh.empty());
        EXPECT_EQ(cache.entries(), fresh) << step;
        EXPECT_EQ(snap.block, UsageReader::currentBlock(fresh, 5, now)) << step;
        EXPECT_EQ(snap.totals, UsageReader::totals(fresh, day.first, day.second)) << step;
    };
    check("first read");
    // A line from the corpus itself, to append in pieces.
    const std::string donor = readFile(files[1]);
    const size_t u = donor.find("\"usage\"");
    const size_t ls = donor.rfind('\n', u) + 1, le = donor.find('\n', u);
    std::string l = donor.substr(ls, le - ls);
    l.push_back('\n');
    std::string withEuro = l;
    withEuro.insert(40, "\xe2\x82\xac");

    struct Step {
        const char* name;
        std::function<void()> change;
    };
    const Step steps[] = {
        {"appended",
         [&] {
             appendFile(files[2], l + l);
             touch(files[2]);
         }},
        {"appended mid-line",
         [&] {
             appendFile(files[3], l.substr(0, l.size() / 2));
             touch(files[3]);
         }},
        {"line finished",
         [&] {
             appendFile(files[3], l.substr(l.size() / 2));
             touch(files[3]);
         }},
        {"appended mid-character",
         [&] {
             appendFile(files[4], withEuro.substr(0, 42));
             touch(files[4]);
         }},
        {"character finished",
         [&] {
             appendFile(files[4], withEuro.substr(42));
             touch(files[4]);
         }},
        {"rewritten",
         [&] {
             std::string t = readFile(files[5]);
             std::reverse(t.begin(), t.begin() + static_cast<long>(t.find('\n') + 1));
             writeFile(files[5], t);
             touch(files[5]);
         }},
        {"truncated",
         [&] {
             std::filesystem::resize_file(files[6], std::filesystem::file_size(files[6]) / 2);
             touch(files[6]);
         }},
        {"replaced",
         [&] {
             writeFile(dir / "x", readFile(files[8]));
             std::filesystem::rename(dir / "x", files[7]);
             touch(files[7]);
         }},
        {"added",
         [&] {
             writeFile(root + "/new/added.jsonl", l + l + l);
             touch(root + "/new/added.jsonl");
         }},
        {"removed", [&] { std::filesystem::remove(files[9]); }},
    };
    for (const Step& s : steps) {
        s.change();
        check(s.name);
    }
}

} // namespace
