// The summary of the logs one process leaves for the next: used only whole, read and written
// with care, and never a figure other than a fresh read's.
#include "core/usage/LogSummary.hpp"
#include "core/system/MachineId.hpp"
#include "core/usage/UsageCache.hpp"
#include "core/usage/UsageReader.hpp"

#include "CacheLines.hpp"
#include "support/ManualClock.hpp"
#include "support/TestSupport.hpp"

#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace testsupport;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

using cachelines::at;
using cachelines::line;

struct Summary : ::testing::Test {
    TempDir dir;
    std::string root = dir / "projects";
    std::string summary = dir / "cache/dramwell/logs.summary";
    const TimePoint now = at("2025-06-01T12:00:00Z");
    const TimePoint dayStart = at("2025-06-01T00:00:00Z");
    const TimePoint dayEnd = at("2025-06-01T23:59:59Z");

    // What one process's reload came to.
    struct Run {
        UsageCache::Snapshot snap;
        UsageCache::Stats stats;
        std::vector<UsageEntry> entries;
        std::vector<std::string> notes;
    };
    Run next(const Clock& clock = Clock::system()) {
        UsageCache cache(clock, 0ms);
        Run r;
        cache.keepSummary(summary, [&](const std::string& m) { r.notes.push_back(m); });
        r.snap = cache.reload(root, true, 5, now, dayStart, dayEnd);
        r.stats = cache.lastStats();
        r.entries = cache.entries();
        return r;
    }
    void expectFresh(const Run& r, const std::string& what) {
        const auto fresh = UsageReader::load(root, true);
        EXPECT_EQ(r.entries, fresh) << what;
        EXPECT_EQ(r.snap.block, UsageReader::currentBlock(fresh, 5, now)) << what;
        EXPECT_EQ(r.snap.totals, UsageReader::totals(fresh, dayStart, dayEnd)) << what;
    }
    // Two files, two models, a count too large for 31 bits, and a last line not yet ended.
    void someLogs() {
        writeFile(root + "/p/a.jsonl", line(1, 5) + "\n" + line(2, 3'000'000'000LL) + "\n" +
                                           line(3, 7, "claude-haiku-4") + "\n");
        writeFile(root + "/q/b.jsonl", line(4, 11) + "\n" + line(5, 13));
    }
};

TEST_F(Summary, TheNextProcessReadsOnlyWhatChanged) {
    std::string big;
    for (int i = 0; i < 2000; ++i) big += line(i % 600, 1) + "\n";
    writeFile(root + "/p/big.jsonl", big);
    writeFile(root + "/p/other.jsonl", line(1, 1) + "\n");
    const Run first = next();
    EXPECT_EQ(first.stats.fromSummary, 0u);
    EXPECT_TRUE(first.stats.savedSummary);
    ASSERT_TRUE(fs::exists(summary));
    EXPECT_LT(fs::file_size(summary), 2001 * 16 + 2 * (4096 + 100)) << "16 bytes an entry";

    const Run same = next();
    expectFresh(same, "nothing changed");
    EXPECT_EQ(same.stats.fromSummary, 2u);
    EXPECT_EQ(same.stats.reused, 2u);
    EXPECT_EQ(same.stats.rescanned + same.stats.appended, 0u);
    EXPECT_FALSE(same.stats.savedSummary) << "nothing to add";

    appendFile(root + "/p/big.jsonl", line(700, 5) + "\n");
    const Run appended = next();
    expectFresh(appended, "appended");
    EXPECT_EQ(appended.stats.appended, 1u);
    EXPECT_EQ(appended.stats.reused, 1u);
    EXPECT_EQ(appended.stats.rescanned, 0u);
    EXPECT_EQ(appended.notes, std::vector<std::string>());
}

// More model names than an entry holds inline, spread over files: each entry keeps its own
// name through the summary, whichever file's models the summary numbered first.
TEST(SummaryFile, EveryEntryKeepsItsModel) {
    std::vector<uint32_t> numbers;
    for (int i = 0; i < 66000; ++i)
        numbers.push_back(ModelTable::shared().number(ModelName("model-" + std::to_string(i))));
    ASSERT_GE(numbers.back(), HeldEntries::kModelLimit) << "some only held wide";
    // The first file: most inline models and all the wide ones; the second: the inline rest.
    HeldEntries a, b;
    for (size_t i = 0; i < numbers.size(); ++i) {
        HeldEntries& h = i < 65000 || numbers[i] >= HeldEntries::kModelLimit ? a : b;
        h.entries.push_back(
            HeldEntries::packOne(int64_t(i) * 1000, int64_t(i) + 1, numbers[i], h.wide));
    }
    ASSERT_FALSE(b.entries.empty());
    const LogSummary::For who{"machine-id test", {"/logs"}, true};
    LogSummary::Writer w(who, 0);
    w.add("a.jsonl", {true, 1, 1, 10, 0, 0}, 10, 0, false, {}, a);
    w.add("b.jsonl", {true, 1, 2, 10, 0, 0}, 10, 0, false, {}, b);
    LogSummary::Refusal refusal;
    const auto read = LogSummary::decode(w.finish(), who, refusal);
    ASSERT_TRUE(read) << refusal.why;
    ASSERT_EQ(read->files.size(), 2u);
    for (const auto& [was, file] :
         {std::pair{&a, &read->files[0]}, std::pair{&b, &read->files[1]}}) {
        ASSERT_EQ(file->held.entries.size(), was->entries.size()) << file->key;
        for (size_t e = 0; e < was->entries.size(); ++e) {
            const CompactEntry &x = was->entries[e], &y = file->held.entries[e];
            ASSERT_EQ(ModelTable::shared().name(file->held.model(y)),
                      ModelTable::shared().name(was->model(x)))
                << file->key << " entry " << e;
            ASSERT_EQ(file->held.tokens(y), was->tokens(x));
            ASSERT_EQ(file->held.ms(y), was->ms(x));
        }
    }
}

// Any byte changed anywhere, or the file cut anywhere: the summary is not used, the user hears
// it once, the figures are a fresh read's, and the summary is written anew.
TEST_F(Summary, ADamagedSummaryIsNeverUsed) {
    someLogs();
    next();
    const std::string whole = readFile(summary);
    ASSERT_GT(whole.size(), 200u);
    const auto expectRefused = [&](const std::string& bytes, const std::string& what) {
        writeFile(summary, bytes);
        const Run r = next();
        expectFresh(r, what);
        EXPECT_EQ(r.stats.fromSummary, 0u) << what;
        ASSERT_EQ(r.notes.size(), 1u) << what;
        EXPECT_NE(r.notes[0].find("the summary of the logs in " + summary + " was not used ("),
                  std::string::npos)
            << r.notes[0];
        EXPECT_EQ(next().stats.fromSummary, 2u) << what << ": written anew";
    };
    for (size_t i = 0; i < whole.size(); ++i) {
        std::string b = whole;
        b[i] = static_cast<char>(b[i] ^ (1 << (i % 8)));
        expectRefused(b, "bit " + std::to_string(i % 8) + " of byte " + std::to_string(i));
    }
    for (size_t n : {size_t(0), size_t(1), size_t(8), size_t(40), whole.size() / 2,
                     whole.size() - 8, whole.size() - 1})
        expectRefused(whole.substr(0, n), "cut to " + std::to_string(n) + " bytes");
    expectRefused(whole + "x", "a byte more");
}

// Whole, but made for someone else: another version, machine, folder or setting.
TEST_F(Summary, ASummaryMadeForOthersIsNotUsed) {
    someLogs();
    next();
    std::string other = readFile(summary);
    other[8] = 2; // the version
    const uint64_t sum = LogSummary::checksumOf(other);
    std::memcpy(other.data() + other.size() - 8, &sum, 8);
    const auto written = [&](const LogSummary::For& who) {
        LogSummary::Writer w(who, 0);
        HeldEntries held;
        held.entries.push_back(HeldEntries::packOne(Time::toMillis(now), 99, 0, held.wide));
        w.add("p/a.jsonl", PosixFile::FileStamp::at(root + "/p/a.jsonl"), 0, 0, false, {}, held);
        return w.finish();
    };
    const struct {
        const char* name;
        std::string bytes;
        const char* why;
    } cases[] = {
        {"another version", other, "written by another version"},
        {"another machine", written({"machine-id elsewhere", {root}, true}),
         "written on another machine"},
        {"other folders", written({MachineId::get(), {root, dir / "more"}, true}),
         "made for other folders"},
        {"without cache reads", written({MachineId::get(), {root}, false}),
         "made for other folders or settings"},
    };
    for (const auto& c : cases) {
        writeFile(summary, c.bytes);
        const Run r = next();
        expectFresh(r, c.name);
        EXPECT_EQ(r.stats.fromSummary, 0u) << c.name;
        ASSERT_EQ(r.notes.size(), 1u) << c.name;
        EXPECT_NE(r.notes[0].find(c.why), std::string::npos) << r.notes[0];
    }
    // The same made for these folders is taken: the cases above differ in that alone.
    writeFile(summary, written({MachineId::get(), {root}, true}));
    const Run taken = next();
    EXPECT_EQ(taken.stats.fromSummary, 1u);
}

// What is at the summary's place but is no file of ours is never read, and never blocks.
TEST_F(Summary, ASpecialFileIsNeitherReadNorTrusted) {
    someLogs();
    const bool root = ::geteuid() == 0;
    const struct {
        const char* name;
        std::function<void()> make;
        const char* why; // none: read (root reads a file of mode 000)
        bool replaced;   // the next write puts a summary in its place
    } cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(summary.c_str(), 0600), 0); }, "not a regular file",
         true},
        {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", summary); },
         "not a regular file", true},
        {"a folder", [&] { fs::create_directories(summary); }, "not a regular file", false},
        {"larger than any summary",
         [&] {
             writeFile(summary, "");
             ASSERT_EQ(::truncate(summary.c_str(), LogSummary::kLargest + 1), 0);
         },
         "too large", true},
        {"shut (mode 000)",
         [&] {
             next();
             ::chmod(summary.c_str(), 0);
         },
         root ? nullptr : "Permission denied", true},
        {"writable by others",
         [&] {
             next();
             ::chmod(summary.c_str(), 0666);
         },
         "written by its group or others", true},
    };
    for (const auto& c : cases) {
        fs::remove_all(dir / "cache");
        fs::create_directories(dir / "cache/dramwell");
        c.make();
        const Run r = next();
        expectFresh(r, c.name);
        if (c.why) {
            EXPECT_EQ(r.stats.fromSummary, 0u) << c.name;
            ASSERT_FALSE(r.notes.empty()) << c.name;
            EXPECT_NE(r.notes[0].find(c.why), std::string::npos) << c.name << ": " << r.notes[0];
        }
        EXPECT_EQ(fs::is_regular_file(fs::symlink_status(summary)), c.replaced) << c.name;
        if (c.replaced) {
            EXPECT_EQ(next().stats.fromSummary, 2u) << c.name;
        }
    }
}

// Where it cannot be written the program reads as it did without one, says so once, and does
// not try again at every reload.
TEST_F(Summary, ASummaryThatCannotBeWrittenChangesNothingElse) {
    someLogs();
    writeFile(dir / "cache/dramwell", ""); // a file where its folder should be
    UsageCache cache(Clock::system(), 0ms);
    std::vector<std::string> notes;
    cache.keepSummary(summary, [&](const std::string& m) { notes.push_back(m); });
    for (int i = 0; i < 3; ++i) {
        appendFile(root + "/p/a.jsonl", line(10 + i, 1) + "\n");
        cache.reload(root, true, 5, now, dayStart, dayEnd);
        EXPECT_EQ(cache.entries(), UsageReader::load(root, true));
    }
    cache.saveSummary();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("cannot keep the summary of the logs in " + summary + " ("),
              std::string::npos)
        << notes[0];
}

// Written again once enough has been read since, or when it is old and anything changed.
TEST_F(Summary, WrittenWhenItLagsEnough) {
    someLogs();
    // The clock runs on from the files' times by `ahead`.
    ManualClock clock(Clock::system().now());
    std::chrono::milliseconds ahead{0};
    const auto saved = [&] {
        clock.set(Clock::system().now() + ahead);
        const Run r = next(clock);
        EXPECT_GT(r.stats.fromSummary, 0u);
        return r.stats.savedSummary;
    };
    next();
    appendFile(root + "/p/a.jsonl", line(20, 1) + "\n");
    EXPECT_FALSE(saved()) << "a line read again costs less than writing it all";
    for (size_t f = 0; f < UsageCache::kSaveAfterFiles; ++f)
        writeFile(root + "/new/s" + std::to_string(f) + ".jsonl", line(21, 1) + "\n");
    EXPECT_TRUE(saved()) << "many files read";
    EXPECT_FALSE(saved());
    appendFile(root + "/p/a.jsonl", line(22, 1) + "\n");
    ahead = UsageCache::kSaveAfter - 2s;
    EXPECT_FALSE(saved());
    ahead = UsageCache::kSaveAfter + 1s;
    EXPECT_TRUE(saved()) << "old, and something changed";
    ahead = 2 * UsageCache::kSaveAfter + 2s;
    EXPECT_FALSE(saved()) << "old, but nothing changed";
}

// Processes that write at once leave one whole summary, and nothing beside it.
TEST_F(Summary, TwoWritersLeaveOneWholeSummary) {
    someLogs();
    const auto writer = [&](int id) {
        for (int i = 0; i < 30; ++i) {
            // Each round changes enough files that every reload writes.
            for (size_t f = 0; f < UsageCache::kSaveAfterFiles; ++f)
                writeFile(root + "/w" + std::to_string(id) + "/s" + std::to_string(f) + ".jsonl",
                          line(i % 60, 1 + i) + "\n");
            UsageCache cache(Clock::system(), 0ms);
            bool told = false;
            cache.keepSummary(summary, [&](const std::string& m) {
                std::fprintf(stderr, "%d: %s\n", id, m.c_str());
                told = true;
            });
            cache.reload(root, true, 5, now, dayStart, dayEnd);
            if (told) return false;
        }
        return true;
    };
    pid_t pids[2];
    for (int id = 0; id < 2; ++id)
        if ((pids[id] = ::fork()) == 0) ::_exit(writer(id) ? 0 : 1);
    for (const pid_t pid : pids) {
        int status = -1;
        ::waitpid(pid, &status, 0);
        EXPECT_EQ(status, 0) << "each found only whole summaries";
    }
    const Run r = next();
    EXPECT_EQ(r.notes, std::vector<std::string>());
    EXPECT_GT(r.stats.fromSummary, 0u);
    expectFresh(r, "after both");
    size_t beside = 0;
    for (const auto& e : fs::directory_iterator(dir / "cache/dramwell"))
        beside += e.path().filename() != "logs.summary";
    EXPECT_EQ(beside, 0u) << "no temporary file left";
}

} // namespace
