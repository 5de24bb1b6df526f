/*
 * Checks how token usage is read from JSONL logs, from a single line up to a folder tree. The
 * tests work outward: parse hands one line to LogScanner::parseLine, the UsageReaderFiles tests
 * write files to a fresh temporary folder and read them back through UsageReader::load, and the
 * LogScanner tests scan an open descriptor directly. Log lines carry distinct token counts
 * wherever possible, so the list from tokensOf shows which lines were taken and in what order. The
 * MarkerSearch tests run random text through the vector kernels and hold the results against the
 * portable one.
 */
#include "core/usage/UsageReader.hpp"
#include "core/usage/LogScanner.hpp"
#include "core/usage/MarkerSearch.hpp"
#include "core/usage/Utf8.hpp"

#include "support/TestSupport.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::TempDir;
using testsupport::usageLine;
using testsupport::writeFile;

namespace {

const char* kTs = "2025-06-01T10:20:30.123Z";

// One log line and the token sums expected with cache reads left out and counted in. Where both
// sums are 0 the model is not compared, so those rows leave it blank.
struct LineCase {
    const char* name;
    std::string line;
    long long withoutCache; // 0: no entry
    long long withCache;
    const char* model;
};

// Runs one line through a new scanner and turns a refusal into nullopt. The line is copied with 64
// blanks behind it, and both lengths are passed, so the parser can tell where the line ends and
// how far the buffer may be read.
std::optional<UsageEntry> parse(const std::string& line, bool cache) {
    LogScanner scanner(cache);
    std::string padded = line + std::string(64, ' ');
    UsageEntry e;
    if (!scanner.parseLine(padded.data(), line.size(), padded.size(), e)) return std::nullopt;
    return e;
}

// Wraps the body in an object whose first member is the timestamp. The body must be one or more
// complete members without outer braces, because a comma is put in front of it.
std::string withTs(const std::string& body) {
    return R"({"timestamp":")" + std::string(kTs) + "\"," + body + "}";
}

TEST(UsageLine, CountsAndSkipsAsTheRulesSay) {
    // The plain row gives 10 + 20 + 30 = 60 without cache reads and 100 with the last 40. Bad
    // counts fall into two groups: 12.5, "5", true or a number beyond 64 bits is passed over while
    // the other counts still add up, but a negative count or one above 1000000000 makes the whole
    // line count as nothing.
    const LineCase cases[] = {
        {"plain", usageLine(kTs, "claude-opus-4-6", 10, 20, 30, 40), 60, 100, "claude-opus-4-6"},
        {"cache read only",
         withTs(R"("message":{"model":"m","usage":{"cache_read_input_tokens":500}})"), 0, 500, "m"},
        {"cache creation always counts",
         withTs(R"("message":{"model":"m","usage":{"cache_creation_input_tokens":7}})"), 7, 7, "m"},
        {"synthetic model", usageLine(kTs, "<synthetic>", 10, 20), 0, 0, ""},
        {"no model", withTs(R"("message":{"usage":{"input_tokens":3}})"), 3, 3, "unknown"},
        {"model not a string", withTs(R"("message":{"model":null,"usage":{"input_tokens":3}})"), 3,
         3, "unknown"},
        {"fractional count",
         withTs(R"("message":{"model":"m","usage":{"input_tokens":12.5,"output_tokens":1}})"), 1, 1,
         "m"},
        {"count as string",
         withTs(R"("message":{"model":"m","usage":{"input_tokens":"5","output_tokens":1}})"), 1, 1,
         "m"},
        {"count as boolean",
         withTs(R"("message":{"model":"m","usage":{"input_tokens":true,"output_tokens":1}})"), 1, 1,
         "m"},
        {"count beyond 64 bits",
         withTs(
             R"("message":{"model":"m","usage":{"input_tokens":18446744073709551615,"output_tokens":1}})"),
         1, 1, "m"},
        {"sum overflows",
         withTs(
             R"("message":{"model":"m","usage":{"input_tokens":9223372036854775807,"output_tokens":1}})"),
         0, 0, ""},
        {"usage only at the top level",
         withTs(R"("usage":{"input_tokens":3},"message":{"model":"m"})"), 0, 0, ""},
        {"usage not an object", withTs(R"("message":{"model":"m","usage":[1]})"), 0, 0, ""},
        {"message not an object", withTs(R"("message":"usage","usage":{"input_tokens":3})"), 0, 0,
         ""},
        {"timestamp not a string",
         R"({"timestamp":1748773230,"message":{"model":"m","usage":{"input_tokens":3}}})", 0, 0,
         ""},
        {"timestamp with a blank", usageLine("2025-06-01 10:20:30.123Z", "m", 1, 1), 0, 0, ""},
        {"timestamp without zone", usageLine("2025-06-01T10:20:30", "m", 1, 1), 0, 0, ""},
        {"timestamp without fraction", usageLine("2025-06-01T10:20:30Z", "m", 1, 1), 2, 2, "m"},
        {"not an object", R"(["usage",{"timestamp":"2025-06-01T10:20:30Z"}])", 0, 0, ""},
        {"cut short", usageLine(kTs, "m", 1, 1).substr(0, usageLine(kTs, "m", 1, 1).size() - 1), 0,
         0, ""},
        {"trailing garbage", usageLine(kTs, "m", 1, 1) + "x", 0, 0, ""},
        {"bad literal", withTs(R"("x":tru,"message":{"model":"m","usage":{"input_tokens":3}})"), 0,
         0, ""},
        {"spaced JSON",
         R"({"timestamp": ")" + std::string(kTs) +
             R"(", "message": {"model": "m", "usage": {"input_tokens": 4}}})",
         4, 4, "m"},
        // No response has such figures: the line counts as nothing, whatever else it holds.
        {"negative count",
         withTs(R"("message":{"model":"m","usage":{"input_tokens":-4,"output_tokens":9}})"), 0, 0,
         ""},
        {"a count over a billion",
         withTs(R"("message":{"model":"m","usage":{"input_tokens":4,"output_tokens":1000000001}})"),
         0, 0, ""},
        {"a billion exactly", usageLine(kTs, "m", 1000000000, 0), 1000000000, 1000000000, "m"},
        {"zero sum", usageLine(kTs, "m", 0, 0), 0, 0, ""},
        {"escaped key still a key",
         withTs(
             R"("message":{"model":"m","\u0075sage":{"input_tokens":4},"usage":{"input_tokens":5}})"),
         5, 5, "m"},
        {"repeated key: the last counts",
         withTs(
             R"("message":{"model":"m","usage":{"input_tokens":4},"usage":{"output_tokens":6}})"),
         6, 6, "m"},
        {"separators inside a string",
         withTs("\"message\":{\"model\":\"m\",\"content\":\"a\xc2\x85"
                "b\xe2\x80\xa8"
                "c\xe2\x80\xa9\","
                "\"usage\":{\"input_tokens\":9}}"),
         9, 9, "m"},
    };
    for (const auto& c : cases) {
        // Both settings run on every row, since only the cache read count may differ between them:
        // 500 cache read tokens give no entry with the setting off and 500 with it on.
        for (bool cache : {false, true}) {
            const long long want = cache ? c.withCache : c.withoutCache;
            const auto e = parse(c.line, cache);
            EXPECT_EQ(e.has_value(), want != 0) << c.name << " cache=" << cache;
            // EXPECT_EQ does not stop the test, so this guards against reading an entry that is
            // absent after a failed check above.
            if (e && want) {
                EXPECT_EQ(e->tokens, want) << c.name;
                EXPECT_EQ(e->model, c.model) << c.name;
                // Rows with another timestamp have no date to compare with; for them only the
                // presence, tokens and model are checked.
                if (c.line.find(kTs) != std::string::npos) {
                    EXPECT_EQ(e->date, *Time::parseTimestamp(kTs)) << c.name;
                }
            }
        }
    }
}

// The quick reading works on 64-byte blocks: every field, escape and number falls across a
// block's edge somewhere as the line shifts by one byte at a time.
TEST(UsageLine, EveryFieldAcrossABlockEdge) {
    // Each rest starts inside the still open "pad" string, so it must either close that string
    // first or, as in the bad escape and control character rows, spoil it.
    const struct {
        const char* name;
        std::string rest; // after the padding
        long long tokens; // 0: no entry
    } cases[] = {
        {"counts",
         R"(","flag":true,"none":null,"n":-123456789012.5,"esc":"a\\\"b\u00e9\ud83d\ude00",)"
         R"("timestamp":"2025-06-01T10:20:30.123Z","message":{"model":"claude-x","usage":)"
         R"({"input_tokens":1234567,"output_tokens":89}}})",
         1234567 + 89},
        {"bad escape",
         R"(\x","message":{"model":"m","usage":{"input_tokens":5}},)"
         R"("timestamp":"2025-06-01T10:20:30.123Z"})",
         0},
        {"control character in a string",
         "\t\",\"message\":{\"model\":\"m\",\"usage\":{\"input_tokens\":5}},"
         "\"timestamp\":\"2025-06-01T10:20:30.123Z\"}",
         0},
        {"number broken by a blank",
         R"(","message":{"model":"m","usage":{"input_tokens":12 34}},)"
         R"("timestamp":"2025-06-01T10:20:30.123Z"})",
         0},
        {"literal broken by a quote",
         R"(","ok":tr"ue","message":{"model":"m","usage":{"input_tokens":5}},)"
         R"("timestamp":"2025-06-01T10:20:30.123Z"})",
         0},
    };
    for (const auto& c : cases) {
        // The opening {"pad":" is 8 bytes long, so at shift 56 the rest begins exactly at byte 64.
        // Going through 128 shifts moves each byte of the rest across every position of a block
        // twice.
        for (size_t shift = 0; shift < 128; ++shift) {
            const std::string text = R"({"pad":")" + std::string(shift, 'x') + c.rest;
            const auto e = parse(text, true);
            ASSERT_EQ(e.has_value(), c.tokens != 0) << c.name << " shift " << shift;
            if (e) {
                EXPECT_EQ(e->tokens, c.tokens) << c.name << " shift " << shift;
                // Only the counts row yields an entry, so its model can be written here as a
                // constant.
                EXPECT_EQ(e->model, "claude-x") << c.name << " shift " << shift;
            }
        }
    }
}

// Keeps the order of the entries, so comparing the result checks the sorting as well as the
// selection.
std::vector<long long> tokensOf(const std::vector<UsageEntry>& v) {
    std::vector<long long> t;
    for (const auto& e : v) t.push_back(e.tokens);
    return t;
}

// The minute sets the place in date order and the token count identifies the line. The minute has
// to stay within 0 to 59 for a valid timestamp, and a count of 0 gives a line without an entry.
std::string line(int minute, long long tokens) {
    char ts[40];
    std::snprintf(ts, sizeof ts, "2025-06-01T10:%02d:00.000Z", minute);
    return usageLine(ts, "m", tokens, 0);
}

struct FileCase {
    const char* name;
    std::string bytes;
    std::vector<long long> tokens; // of the entries, in order
};

// An invalid byte in any line, even one without usage, empties the result for the whole file. The
// one exception is a character that is cut short at the very end of the file but could still have
// been completed: then only the unterminated last line is lost, even if its JSON was already
// whole, as with b followed by F0 9F 98.
TEST(UsageReaderFiles, LinesAndEncodings) {
    const std::string a = line(1, 1), b = line(2, 2), c = line(3, 3);
    const std::string big(3 << 20, 'x'); // longer than what the reader holds at once
    // Expected tokens are in date order, not file order: the long usage line stands between a and
    // b but is dated 10:05, after b at 10:02, hence 1, 2, 5.
    const FileCase cases[] = {
        {"LF", a + "\n" + b + "\n", {1, 2}},
        {"CR", a + "\r" + b + "\r", {1, 2}},
        {"CRLF", a + "\r\n" + b + "\r\n", {1, 2}},
        {"mixed, blank lines", "\n\r\n" + a + "\r\n\n" + b + "\r" + c, {1, 2, 3}},
        {"unterminated last line counts", a + "\n" + b, {1, 2}},
        {"empty file", "", {}},
        {"NEL, LS and PS inside a line do not end it",
         "{\"timestamp\":\"2025-06-01T10:00:00Z\",\"message\":{\"content\":\"a\xc2\x85"
         "b\xe2\x80\xa8"
         "c\xe2\x80\xa9\",\"usage\":{\"input_tokens\":7}}}\n" +
             a + "\n",
         {7, 1}},
        {"junk lines around", "not json \"usage\"\n" + a + "\n{\"usage\":1}\n", {1}},
        {"invalid byte anywhere skips the file", a + "\n\xff\n" + b + "\n", {}},
        {"invalid byte in a line without usage", a + "\nabc\xc3(\n" + b + "\n", {}},
        {"invalid byte inside a usage line",
         a + "\n" + R"({"timestamp":"2025-06-01T10:05:00Z","message":{"content":")" + "\xc0\xaf" +
             R"(",)" + R"("usage":{"input_tokens":5}}})" + "\n" + b + "\n",
         {}},
        {"invalid byte inside a malformed usage line",
         a + "\n" + R"({"timestamp":"2025-06-01T10:05:00Z","message":{"content":")" + "\xff" +
             R"(,"usage":{"input_tokens":5}}})" + "\n" + b + "\n",
         {}},
        {"cut character at the end drops only the last line",
         a + "\n" + b + "\n" + c.substr(0, 40) + "\xe2\x82",
         {1, 2}},
        {"cut four-byte character at the end", a + "\n" + b + "\xf0\x9f\x98", {1}},
        {"cut after a complete usage line", a + "\n\xe2", {1}},
        {"impossible prefix at the end is invalid", a + "\n" + b + "\xe0\x80", {}},
        {"lone continuation byte at the end is invalid", a + "\n" + b + "\x80", {}},
        {"cut character not at the end is invalid", a + "\n\xe2\x82\n" + b + "\n", {}},
        {"terminated line ending in a cut character is invalid", a + "\n" + b + "\xe2\x82\n", {}},
        {"long line without usage is passed over", a + "\n" + big + "\n" + b + "\n", {1, 2}},
        {"long line with usage counts",
         a + "\n" + R"({"timestamp":"2025-06-01T10:05:00Z","message":{"content":")" + big +
             R"(","model":"m","usage":{"input_tokens":5}}})" + "\n" + b + "\n",
         {1, 2, 5}},
        {"long unterminated last line with usage",
         a + "\n" + R"({"timestamp":"2025-06-01T10:05:00Z","message":{"content":")" + big +
             R"(","model":"m","usage":{"input_tokens":5}}})",
         {1, 5}},
        {"long line with an invalid byte deep inside", a + "\n" + big + "\xff" + big + "\n", {}},
        {"long line cut inside a character at the end", a + "\n" + big + "\xe2\x82", {1}},
    };
    for (const auto& c : cases) {
        // A new folder for each row keeps the file of one row out of the next one's result.
        TempDir dir;
        writeFile(dir / "p/s.jsonl", c.bytes);
        EXPECT_EQ(tokensOf(UsageReader::load(dir / "p", false)), c.tokens) << c.name;
    }
}

TEST(UsageReaderFiles, MarkerSplitAcrossReadsOfALongLine) {
    // Put the usage key across every position around the 1 MiB read boundary.
    for (size_t shift = 0; shift < 9; ++shift) {
        const std::string head = R"({"timestamp":"2025-06-01T10:05:00Z","message":{"content":")";
        // The marker starts two bytes after the padding, at 1 MiB - 3 + shift. At shift 0 three of
        // its seven bytes lie before the boundary, at shift 3 it starts right on it, and at shift
        // 8 five bytes past it.
        const size_t pad = (size_t(1) << 20) - head.size() - 5 + shift;
        const std::string l = head + std::string(pad, 'y') + R"(","usage":{"input_tokens":5}}})";
        TempDir dir;
        writeFile(dir / "p/s.jsonl", l + "\n" + line(1, 1) + "\n");
        // The long line comes first in the file but is dated 10:05, so it sorts behind the line of
        // 10:01. A missed marker would leave only 1.
        EXPECT_EQ(tokensOf(UsageReader::load(dir / "p", false)), (std::vector<long long>{1, 5}))
            << shift;
    }
}

TEST(UsageReaderFiles, CharacterAcrossTheReadBoundaryIsValid) {
    // The first read ends at file offset 1 MiB; put a euro sign on every side of it.
    const std::string first = line(1, 1) + "\n";
    for (size_t shift = 0; shift < 4; ++shift) {
        std::string l(size_t(2) << 20, 'z');
        // Subtracting the size of the first line turns a file offset into one within l. The three
        // bytes start at 1 MiB - 2 + shift: split two and one at shift 0, one and two at shift 1,
        // then whole on the far side. Three bytes replace three, so the length stays 2 MiB.
        l.replace((size_t(1) << 20) - first.size() - 2 + shift, 3, "\xe2\x82\xac");
        TempDir dir;
        writeFile(dir / "p/s.jsonl", first + l + "\n" + line(2, 2) + "\n");
        // The long line has no usage and adds nothing itself. If its split character were judged
        // invalid, the whole file would be dropped and the list would be empty.
        EXPECT_EQ(tokensOf(UsageReader::load(dir / "p", false)), (std::vector<long long>{1, 2}))
            << shift;
    }
}

// Token counts are powers of two, so a wrongly read file shows up by its own number: 4 for the
// upper-case suffix, 8 for the .bak file, 16 for the name without a dot.
TEST(UsageReaderFiles, FindsFilesAtAnyDepthByExactSuffix) {
    TempDir dir;
    writeFile(dir / "p/a.jsonl", line(1, 1) + "\n");
    writeFile(dir / "p/x/y/z/deep.jsonl", line(2, 2) + "\n");
    writeFile(dir / "p/upper.JSONL", line(3, 4) + "\n");
    writeFile(dir / "p/notes.jsonl.bak", line(4, 8) + "\n");
    writeFile(dir / "p/jsonl", line(5, 16) + "\n");
    writeFile(dir / "p/dir.jsonl/inner.jsonl", line(6, 32) + "\n"); // a folder with the suffix
    std::string deep = "p";
    // Forty nested folders, with the file in the innermost one. Its minute is the latest, so its
    // 64 comes last in the expected list.
    for (int level = 0; level < 40; ++level) deep += "/d";
    writeFile(dir / (deep + "/deepest.jsonl"), line(7, 64) + "\n"); // past the folders held open
    EXPECT_EQ(tokensOf(UsageReader::load(dir / "p", false)),
              (std::vector<long long>{1, 2, 32, 64}));
}

TEST(UsageReaderFiles, SortsByDateAndKeepsReadingOrderForEqualDates) {
    TempDir dir;
    // Counts 1 to 5 follow the file order, while the minutes are 9, 5, 5, 1, 5. The result 4, 2,
    // 3, 5, 1 therefore needs a stable sort: 2, 3 and 5 share a date and must stay as they were
    // read.
    writeFile(dir / "p/s.jsonl", line(9, 1) + "\n" + line(5, 2) + "\n" + line(5, 3) + "\n" +
                                     line(1, 4) + "\n" + line(5, 5) + "\n");
    EXPECT_EQ(tokensOf(UsageReader::load(dir / "p", false)),
              (std::vector<long long>{4, 2, 3, 5, 1}));
}

TEST(UsageReaderFiles, OddFolderContentsAreSkippedQuietly) {
    TempDir dir;
    const std::string p = dir / "p";
    writeFile(p + "/good.jsonl", line(1, 1) + "\n");
    // The explicit length is needed because the first byte is NUL, which would otherwise end the
    // string at once. The marker is there so that the file is not passed over merely for lacking
    // one.
    writeFile(p + "/junk.jsonl", std::string("\x00\x01\x02\xfe\xff", 5) + "\"usage\"");
    writeFile(p + "/empty.jsonl", "");
    ASSERT_EQ(symlink("loop", (p + "/loop").c_str()), 0);              // dangling
    ASSERT_EQ(symlink(p.c_str(), (p + "/self").c_str()), 0);           // a loop to the root
    ASSERT_EQ(symlink("nowhere", (p + "/dangling.jsonl").c_str()), 0); // names a missing file
    ASSERT_EQ(symlink("good.jsonl", (p + "/alias.jsonl").c_str()), 0); // a link to a file
    ASSERT_EQ(mkfifo((p + "/fifo.jsonl").c_str(), 0600), 0);           // reading would block
    ASSERT_EQ(symlink("/dev/zero", (p + "/zero.jsonl").c_str()), 0);   // endless
    const auto got = tokensOf(UsageReader::load(p, false));
    // A link to a file is read like the file, without removing duplicates, so the same count
    // appears twice. Following the link back to the root would add further ones.
    EXPECT_EQ(got, (std::vector<long long>{1, 1})); // good.jsonl and its alias
}

TEST(UsageReaderFiles, UnreadableFileIsSkipped) {
    TempDir dir;
    writeFile(dir / "p/good.jsonl", line(1, 1) + "\n");
    writeFile(dir / "p/locked.jsonl", line(2, 2) + "\n");
    // Mode 0 denies reading even to the owner, but not to root, so the expected list depends on
    // the effective user.
    chmod((dir / "p/locked.jsonl").c_str(), 0);
    const bool root = geteuid() == 0; // root reads it anyway
    const std::vector<long long> want =
        root ? std::vector<long long>{1, 2} : std::vector<long long>{1};
    EXPECT_EQ(tokensOf(UsageReader::load(dir / "p", false)), want);
}

// The root has to be a folder: a plain file in its place gives an empty list, although the line in
// it would parse.
TEST(UsageReaderFiles, MissingOrNonFolderRootGivesNothing) {
    TempDir dir;
    writeFile(dir / "file", line(1, 1) + "\n");
    EXPECT_TRUE(UsageReader::load(dir / "missing", true).empty());
    EXPECT_TRUE(UsageReader::load(dir / "file", true).empty());
    EXPECT_TRUE(UsageReader::load("", true).empty());
}

TEST(UsageReaderFiles, HugeLineNeitherCrashesNorHangs) {
    TempDir dir;
    std::string huge(200u << 20, 'q');
    writeFile(dir / "p/huge.jsonl", line(1, 1) + "\n" + huge + "\n" + line(2, 2) + "\n");
    // Clearing alone keeps the capacity, so shrink_to_fit asks for the 200 MiB to be given back
    // before load runs.
    huge.clear();
    huge.shrink_to_fit();
    EXPECT_EQ(tokensOf(UsageReader::load(dir / "p", false)), (std::vector<long long>{1, 2}));
}

// A line counts as complete only once its terminator has been read. The last one has none, so it
// yields an entry and sets tailEntry, yet completeEnd stays in front of it.
TEST(LogScanner, ReportsWhereCompleteLinesEndAndResumesThere) {
    TempDir dir;
    const std::string a = line(1, 1), b = line(2, 2), c = line(3, 3);
    writeFile(dir / "s.jsonl", a + "\n" + b + "\r\n" + c);
    const int fd = open((dir / "s.jsonl").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    LogScanner scanner(false);
    auto r = scanner.scan(fd);
    EXPECT_TRUE(r.valid);
    // One byte for the LF after a and two for the CRLF after b: the offset is that of the first
    // byte of c.
    EXPECT_EQ(r.completeEnd, a.size() + 1 + b.size() + 2);
    EXPECT_EQ(tokensOf(r.entries), (std::vector<long long>{1, 2, 3}));
    EXPECT_TRUE(r.tailEntry);
    // The descriptor is not rewound between the scans; the given offset decides where reading
    // starts. It is the first byte of b, so the entry of a is not repeated.
    r = scanner.scan(fd, a.size() + 1);
    EXPECT_EQ(tokensOf(r.entries), (std::vector<long long>{2, 3}));
    close(fd);
}

// The size taken at open only saves the read that would hear the end: whatever it says, a
// scan over several reads gives what a scan without it gives.
TEST(LogScanner, AGivenSizeEndsOnlyAShortReadThatReachesIt) {
    TempDir dir;
    std::string text;
    // Fills at least 2.5 MiB so that the scan needs several reads. The minute wraps at 50 to stay
    // valid, and the very first line has 0 tokens and so gives no entry.
    for (long long i = 0; text.size() < (size_t(5) << 19); ++i)
        text += line(static_cast<int>(i % 50), i) + "\n";
    text += line(1, 7); // and an unterminated last line
    writeFile(dir / "s.jsonl", text);
    const int fd = open((dir / "s.jsonl").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    LogScanner scanner(false);
    const auto whole = scanner.scan(fd);
    ASSERT_TRUE(whole.valid);
    ASSERT_TRUE(whole.tailEntry);
    const uint64_t n = text.size();
    // Covers sizes that are far too small, one byte short, exact and too large. A size below the
    // real length must not cut the scan off, and one above it must not make the scan wait or fail.
    for (const uint64_t size : {uint64_t(0), uint64_t(1), uint64_t(1) << 19, n - 1, n, n + 4096}) {
        const auto r = scanner.scan(fd, 0, {}, size);
        EXPECT_TRUE(r.valid) << size;
        EXPECT_EQ(r.completeEnd, whole.completeEnd) << size;
        EXPECT_EQ(tokensOf(r.entries), tokensOf(whole.entries)) << size;
        EXPECT_TRUE(r.tailEntry) << size;
    }
    close(fd);
}

} // namespace

namespace {

// The suite runs a second time with the portable search forced (see tests/CMakeLists.txt).
TEST(LogScanner, MarkerSearchFollowsTheSwitch) {
    // Unset, empty or "0" leaves the choice to the processor, with avx512 preferred to avx2. The
    // null check has to come first, since the later ones read through the pointer.
    const char* e = std::getenv("DRAMWELL_PORTABLE_SEARCH");
    const char* want = e && *e && std::string(e) != "0"   ? "portable"
                       : Simd::runs(Simd::Kernel::avx512) ? "avx512"
                       : Simd::runs(Simd::Kernel::avx2)   ? "avx2"
                                                          : "portable";
    EXPECT_STREQ(LogScanner::markerSearch(), want);
}

// Every kernel this CPU runs finds the same marker and line start as the portable one, on
// bytes dense with near misses, terminators and markers at every offset of a block.
TEST(MarkerSearch, EveryKernelAgreesWithThePortableOne) {
    // Some pieces form a marker only when joined: "usag followed by e" makes a whole one. The
    // others give near misses and each kind of line ending.
    const std::string pieces[] = {"\"usage\"", "\"usagE\"", "\"usag", "e\"", "\"",       "u",
                                  "\n",        "\r",        "\r\n",   "x",   "\"u\"e\"", "  "};
    // The fixed seed makes every run produce the same texts, so a failing round can be repeated.
    std::mt19937 rng(11);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        const size_t n = rng() % 150;
        for (size_t i = 0; i < n; ++i) text += pieces[rng() % std::size(pieces)];
        // The 64 bytes behind the text let a kernel load a full block past the end. They are
        // quotes, the byte a marker begins and ends with, so a kernel that took them for text
        // would meet candidates there.
        const std::string held = text + std::string(64, '"');
        // Any byte may be the start, even one in the middle of a marker, which must then not be
        // found.
        const size_t from = text.empty() ? 0 : rng() % text.size();
        const char* b = held.data() + from;
        const char* end = held.data() + text.size();
        const MarkerSearch::Found want = MarkerSearch::findWith(Simd::Kernel::portable, b, end);
        for (auto k : {Simd::Kernel::avx2, Simd::Kernel::avx512}) {
            // A kernel the processor lacks cannot be called at all, as its instructions would
            // fault.
            if (!Simd::runs(k)) continue;
            const MarkerSearch::Found got = MarkerSearch::findWith(k, b, end);
            // The fields are pointers into the same buffer, so equality means the same position
            // and not merely the same characters.
            ASSERT_EQ(got.marker, want.marker) << Simd::name(k) << " " << text;
            ASSERT_EQ(got.lineStart, want.lineStart) << Simd::name(k) << " " << text;
        }
    }
}

// The search that checks UTF-8 on its way finds the same lines on every kernel, and what it
// says of the UTF-8 holds: valid means the bytes before the line are (and the line's, when it
// says it checked them), and invalid means some byte in the range is not. Characters and bad bytes
// fall across block edges and around the markers.
TEST(MarkerSearch, TheUtf8CheckOnTheWayHolds) {
    const std::string good[] = {"\"usage\"", "\"usag", "e\"", "\"", "u", "\n",
                                "\r",        "x",      "é",   "日", "😀", "  "};
    const std::string bad[] = {"\xC3",     "\xA9",         "\xED\xA0\x80", "\xF4\x90\x80\x80",
                               "\xC0\xAF", "\xE0\x80\xAF", "\xFF",         "\xF0\x9F\x98"};
    std::mt19937 rng(12);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        // Starting inside a multi-byte character would make good text look invalid, so a search
        // begins only where a piece does.
        std::vector<size_t> starts; // piece edges, where a search may begin
        const size_t n = rng() % 120;
        for (size_t i = 0; i < n; ++i) {
            starts.push_back(text.size());
            // About one piece in 40 is bad, and a text has up to 119 pieces, so both valid and
            // invalid texts come up often.
            const std::string& piece =
                rng() % 40 == 0 ? bad[rng() % std::size(bad)] : good[rng() % std::size(good)];
            // In odd rounds the whole marker is swapped for an x. One can still arise there from
            // its two halves standing side by side.
            text += round % 2 && piece == good[0] ? "x" : piece; // half without a marker
        }
        text += "\n";
        const std::string held = text + std::string(64, '"');
        const size_t from = starts.empty() ? 0 : starts[rng() % starts.size()];
        const char* b = held.data() + from;
        const char* end = held.data() + text.size();
        const MarkerSearch::Found want = MarkerSearch::findWith(Simd::Kernel::portable, b, end);
        const bool validAll = Utf8::valid(b, static_cast<size_t>(end - b));
        for (auto k : {Simd::Kernel::portable, Simd::Kernel::avx2, Simd::Kernel::avx512}) {
            if (!Simd::runs(k)) continue;
            const MarkerSearch::Line got = MarkerSearch::nextWith(k, b, end);
            const std::string what = std::string(Simd::name(k)) + " " + text;
            ASSERT_EQ(got.found, want) << what;
            if (want.marker) {
                // The newline added to every text stops this walk before it runs into the padding,
                // which has no line ending.
                const char* lineEnd = want.marker + MarkerSearch::kMarkerLen;
                while (*lineEnd != '\n' && *lineEnd != '\r') ++lineEnd;
                ASSERT_EQ(got.end, lineEnd) << what;
                if (got.utf8) {
                    // The fused search may vouch for the line too.
                    const char* checkedTo = got.lineChecked ? lineEnd : want.lineStart;
                    ASSERT_TRUE(Utf8::valid(b, static_cast<size_t>(checkedTo - b))) << what;
                } else {
                    // A negative answer only says that some byte up to the end is bad, perhaps one
                    // behind the line found, so it is held against the whole range.
                    ASSERT_FALSE(validAll) << what;
                }
            } else {
                // Without a marker the search has covered the whole range, so here its answer must
                // be exact in both directions.
                ASSERT_EQ(got.utf8, validAll) << what;
            }
        }
    }
    // A character cut off by the end of a range that fills whole blocks.
    const struct {
        // The three bad tails are the good ones without their last byte: C3 of é, E6 97 of 日 and
        // F0 9F 98 of 😀.
        std::string tail;
        bool valid;
    } ends[] = {{"\xC3", false}, {"\xE6\x97", false}, {"\xF0\x9F\x98", false},
                {"é", true},     {"日", true},        {"😀", true}};
    for (const auto& c : ends) {
        for (size_t size : {64, 128}) {
            // The tail ends on the last byte of the first or second block. No partial block
            // follows, so the cut has to be noticed from the end of the range itself.
            const std::string text = std::string(size - c.tail.size(), 'x') + c.tail;
            const std::string held = text + std::string(64, ' ');
            for (auto k : {Simd::Kernel::portable, Simd::Kernel::avx2, Simd::Kernel::avx512}) {
                if (!Simd::runs(k)) continue;
                const MarkerSearch::Line got =
                    MarkerSearch::nextWith(k, held.data(), held.data() + text.size());
                EXPECT_EQ(got.utf8, c.valid) << Simd::name(k) << " " << size << " " << c.tail;
            }
        }
    }
}

TEST(UsageTotals, TodayWithinItsBoundsAndAll) {
    // The result is dereferenced unchecked, so each string given here must be a timestamp that
    // parses.
    auto at = [](const char* iso) { return *Time::parseTimestamp(iso); };
    const std::vector<UsageEntry> entries = {
        {at("2025-05-31T23:59:59.999Z"), 1, "m"},
        {at("2025-06-01T00:00:00Z"), 2, "m"},
        {at("2025-06-01T23:59:59Z"), 4, "m"},
        {at("2025-06-02T00:00:00Z"), 8, "m"},
    };
    // The start belongs to the day and the end does not: 2 at midnight and 4 at 23:59:59 make 6,
    // while 1 lies before and 8 falls exactly on the end. The second figure adds up everything, 1
    // + 2 + 4 + 8 = 15.
    EXPECT_EQ(UsageReader::totals(entries, at("2025-06-01T00:00:00Z"), at("2025-06-02T00:00:00Z")),
              (UsageReader::Totals{6, 15}));
}

} // namespace
