#include "core/report/ReportLogs.hpp"
#include "core/report/ProjectNames.hpp"
#include "core/report/Report.hpp"
#include "core/usage/LogScanner.hpp"

#include "support/TestSupport.hpp"

#include <algorithm>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// An assistant line as Claude Code writes it, with its ids (none where empty).
std::string line(const std::string& ts, const std::string& msg, const std::string& req,
                 long long output, const std::string& extra = "") {
    std::string s = R"({"sessionId":"s1","message":{"model":"claude-opus-4-5",)";
    if (!msg.empty()) s += R"("id":")" + msg + R"(",)";
    s += R"("usage":{"input_tokens":3,"cache_creation_input_tokens":100,)"
         R"("cache_read_input_tokens":1000,"output_tokens":)" +
         std::to_string(output) + "}}";
    if (!req.empty()) s += R"(,"requestId":")" + req + R"(")";
    return s + extra + R"(,"type":"assistant","timestamp":")" + ts + R"("})" + "\n";
}

TEST(ReportLogs, EachResponseOnceWithItsFinalCopy) {
    TempDir d;
    const std::string projects = d / "projects";
    // A stream of four copies, the last with the whole output; a line without a request id,
    // twice; and the same response again in a resumed session of another project.
    writeFile(projects + "/-a/one.jsonl",
              line("2026-02-12T10:00:00.100Z", "msg_1", "req_1", 9) +
                  line("2026-02-12T10:00:00.200Z", "msg_1", "req_1", 9) +
                  line("2026-02-12T10:00:01.000Z", "msg_1", "req_1", 209) +
                  line("2026-02-12T10:00:00.300Z", "msg_1", "req_1", 9) +
                  line("2026-02-12T10:05:00Z", "msg_2", "", 7) +
                  line("2026-02-12T10:05:00Z", "msg_2", "", 7));
    writeFile(projects + "/-b/two.jsonl", line("2026-02-12T10:00:01.000Z", "msg_1", "req_1", 209) +
                                              line("2026-02-12T11:00:00Z", "msg_3", "req_3", 50));
    const ReportLogs logs = ReportLogsRead::read({projects});
    EXPECT_EQ(logs.linesCounted, 8u);
    ASSERT_EQ(logs.responses.size(), 4u);
    std::vector<long long> outputs;
    long long total = 0;
    for (const Response& r : logs.responses) {
        outputs.push_back(r.output);
        total += r.tokens();
    }
    std::sort(outputs.begin(), outputs.end());
    EXPECT_EQ(outputs, (std::vector<long long>{7, 7, 50, 209}));
    EXPECT_EQ(total, 4 * (3 + 100 + 1000) + 7 + 7 + 50 + 209);
    // The kept copy is the first file's by path, with its own date.
    for (const Response& r : logs.responses)
        if (r.output == 209) {
            EXPECT_EQ(logs.projects[logs.projectOfFile[logs.of(r).file]], "-a");
            EXPECT_EQ(Time::formatUTC(Time::fromMillis(r.ms)), "2026-02-12 10:00:01 +0000");
            EXPECT_EQ(logs.sessions[logs.of(r).session], "s1");
        }
    EXPECT_EQ(logs.projects.size(), 2u);
}

// A byte that is not UTF-8 costs a report its line, not its file; the gauge's reader drops
// such a file whole.
TEST(ReportLogs, ALineThatIsNotUtf8IsLeftOutAlone) {
    const struct {
        const char* what;
        std::string text;
        std::vector<long long> outputs;
        size_t linesNotUtf8;
    } cases[] = {
        {"a bad byte on a line of its own",
         line("2026-02-12T10:00:00Z", "msg_1", "req_1", 9) + "\xff\n" +
             line("2026-02-12T10:01:00Z", "msg_2", "req_2", 11),
         {9, 11},
         1},
        {"in a usage line, with CR LF ends",
         line("2026-02-12T10:00:00Z", "msg_1", "req_1", 9).insert(2, "\xc3(") + "\r\n" +
             line("2026-02-12T10:01:00Z", "msg_2", "req_2", 11) + "\r\n",
         {11},
         1},
        {"the last line, unterminated, and two bad ones",
         "\xed\xa0\x80\n" + line("2026-02-12T10:00:00Z", "msg_1", "req_1", 9) +
             line("2026-02-12T10:01:00Z", "msg_2", "req_2", 11) + "\xf8",
         {9, 11},
         2},
    };
    for (const auto& c : cases) {
        TempDir d;
        writeFile(d / "projects/-a/bad.jsonl", c.text);
        writeFile(d / "projects/-a/good.jsonl", line("2026-02-12T11:00:00Z", "msg_3", "req_3", 5));
        const ReportLogs logs = ReportLogsRead::read({d / "projects"});
        std::vector<long long> outputs;
        for (const Response& r : logs.responses)
            if (r.output != 5) outputs.push_back(r.output);
        std::sort(outputs.begin(), outputs.end());
        EXPECT_EQ(outputs, c.outputs) << c.what;
        EXPECT_EQ(logs.linesNotUtf8, c.linesNotUtf8) << c.what;
        EXPECT_EQ(logs.filesNotUtf8, 1u) << c.what;
        EXPECT_EQ(logs.responses.size(), c.outputs.size() + 1) << c.what;
    }
}

// The quick walk and the full parser (which takes over for escapes, exponents and the like)
// read the same ids, session, cost, working folder and what is priced apart.
TEST(ReportLogs, WalkAndFullParserReadTheSameDetail) {
    const struct {
        const char* line;
        const char* msg;
        const char* req;
        const char* session;
        bool cost;
        double value;
        const char* cwd = "";
        int64_t oneHour = 0, searches = 0;
        bool fast = false;
        int64_t input = 0;
    } cases[] = {
        // Claude Code 2.1's usage: the inner iterations name counts of their own, which are
        // not the response's.
        {R"({"cwd":"/home/u/my-app","message":{"id":"m","usage":{"input_tokens":10,"cache_creation_input_tokens":9907,"output_tokens":135,"server_tool_use":{"web_search_requests":2,"web_fetch_requests":5},"cache_creation":{"ephemeral_1h_input_tokens":9000,"ephemeral_5m_input_tokens":907},"iterations":[{"input_tokens":99,"cache_creation":{"ephemeral_1h_input_tokens":1}}],"speed":"fast"}},"timestamp":"2026-01-01T00:00:00Z"})",
         "m", "", "", false, 0, "/home/u/my-app", 9000, 2, true, 10},
        {R"({"message":{"usage":{"input_tokens":-5,"output_tokens":1,"speed":"standard","cache_creation":{"ephemeral_1h_input_tokens":3},"cache_creation":null,"server_tool_use":{"web_search_requests":"9"}}},"cwd":7,"timestamp":"2026-01-01T00:00:00Z"})",
         "", "", "", false, 0, "", 3, 0, false, 0},
        {R"({"sessionId":"s","message":{"id":"m","model":"x","usage":{"output_tokens":1}},"requestId":"r","costUSD":0.5,"timestamp":"2026-01-01T00:00:00Z"})",
         "m", "r", "s", true, 0.5},
        {R"({"message":{"id":"m\u0041","usage":{"output_tokens":1}},"requestId":"r\"q","timestamp":"2026-01-01T00:00:00Z"})",
         "mA", "r\"q", "", false, 0},
        {R"({"message":{"id":7,"usage":{"output_tokens":1}},"requestId":null,"costUSD":"1","timestamp":"2026-01-01T00:00:00Z"})",
         "", "", "", false, 0},
        {R"({"costUSD":2,"costUSD":1.25e-1,"message":{"usage":{"output_tokens":1},"id":"a"},"timestamp":"2026-01-01T00:00:00Z"})",
         "a", "", "", true, 0.125},
        {R"({"sessionId":"old","sessionId":"new","message":{"id":"a","usage":{"output_tokens":1}},"message":{"usage":{"output_tokens":2}},"timestamp":"2026-01-01T00:00:00Z"})",
         "", "", "new", false, 0},
    };
    for (const auto& c : cases) {
        std::string held = c.line;
        const size_t len = held.size();
        held.resize(len + 64, ' ');
        for (const bool strict : {false, true}) {
            LogScanner scanner(true);
            UsageFields got;
            std::string msg, req, session, cwd;
            scanner.setLineSink([&](const UsageFields& f, const UsageEntry&) {
                got = f;
                msg = f.messageId, req = f.requestId, session = f.sessionId, cwd = f.cwd;
            });
            UsageEntry e;
            const bool counted = strict ? scanner.parseLineStrict(held.data(), len, held.size(), e)
                                        : scanner.parseLine(held.data(), len, held.size(), e);
            ASSERT_TRUE(counted) << c.line;
            EXPECT_EQ(msg, c.msg) << c.line << (strict ? " (full parser)" : "");
            EXPECT_EQ(req, c.req) << c.line;
            EXPECT_EQ(session, c.session) << c.line;
            EXPECT_EQ(got.costNumber, c.cost) << c.line;
            EXPECT_EQ(cwd, c.cwd) << c.line;
            EXPECT_EQ(got.creation1h, c.oneHour) << c.line;
            EXPECT_EQ(got.webSearches, c.searches) << c.line;
            EXPECT_EQ(got.fast, c.fast) << c.line;
            EXPECT_EQ(got.input, c.input) << c.line << " (a count below zero is none)";
            if (c.cost) {
                EXPECT_DOUBLE_EQ(got.cost, c.value) << c.line;
            }
        }
    }
}

TEST(ProjectNames, FolderNamesAsClaudeCodeWritesThem) {
    const std::pair<const char*, const char*> cases[] = {
        {"/home/u/my.app", "-home-u-my-app"},
        {"/home/u/.config/app_x y", "-home-u--config-app-x-y"},
        {"/srv/caf\xc3\xa9/\xe2\x82\xac", "-srv-caf---"},
        {"/a/\xf0\x9f\x98\x80"
         "b",
         "-a---b"}, // two UTF-16 units, two dashes
        {"", ""},
    };
    for (const auto& [path, name] : cases)
        EXPECT_EQ(ProjectNames::folderNameOf(path), name) << path;
}

TEST(ProjectNames, NamesReadBackAgainstTheFoldersThere) {
    TempDir d;
    const std::string home = d.path() + "/home/u";
    for (const char* p : {"my-proj", ".config/app_x", "pp/my/app", "pp/my-app"})
        makeDirs(home + "/" + p);
    const auto name = ProjectNames::folderNameOf;
    ProjectNames::Decoder decoder;
    EXPECT_EQ(decoder.path(name(home + "/my-proj")), home + "/my-proj");
    EXPECT_EQ(decoder.path(name(home + "/.config/app_x")), home + "/.config/app_x");
    // Both there: the name alone cannot tell; more folders deep is tried first.
    EXPECT_EQ(decoder.path(name(home + "/pp/my-app")), home + "/pp/my/app");
    // Nothing there any more: the folder's own name.
    EXPECT_EQ(decoder.path(name(home + "/gone")), name(home + "/gone"));
    EXPECT_EQ(decoder.path("plain"), "plain");

    // A thousand folders whose paths are gone cost what one does: each folder is listed once.
    ProjectNames::Decoder one, many;
    one.path(name(home + "/gone-a-b-c-d-e-f-g-h-0"));
    for (int i = 0; i < 1000; ++i)
        many.path(name(home + "/gone-a-b-c-d-e-f-g-h-" + std::to_string(i)));
    // (Listings, not entries: other programs come and go in /tmp meanwhile.)
    EXPECT_EQ(many.listings(), one.listings());
    EXPECT_GT(one.listings(), 3u);
    // And past the budget, names stay as they are.
    ProjectNames::Decoder poor(1);
    EXPECT_EQ(poor.path(name(home + "/my-proj")), name(home + "/my-proj"));
}

// The lines' own working folder names a project where the folder's name cannot, and only a
// report that shows projects asks.
TEST(ReportLogs, ProjectPathsFromTheLinesCwdFirst) {
    TempDir d;
    const std::string pp = d.path() + "/pp";
    makeDirs(pp + "/my/app");
    makeDirs(pp + "/my-app");
    const std::string folder = ProjectNames::folderNameOf(pp + "/my-app");
    // Both paths have the one folder name. A first line from elsewhere (a cd in the session) and a
    // line without a cwd go by.
    writeFile(
        d / "projects/" + folder + "/s.jsonl",
        line("2026-02-12T10:00:00Z", "msg_1", "req_1", 9, R"(,"cwd":"/elsewhere")") +
            line("2026-02-12T10:01:00Z", "msg_2", "req_2", 9) +
            line("2026-02-12T10:02:00Z", "msg_3", "req_3", 9, R"(,"cwd":")" + pp + R"(/my-app")"));
    writeFile(d / "projects/" + folder + "/t.jsonl",
              line("2026-02-12T10:00:00Z", "msg_4", "req_4", 9));
    const ReportLogs logs = ReportLogsRead::read({d / "projects"}, true);
    ASSERT_EQ(logs.projectPaths.size(), 1u);
    EXPECT_EQ(logs.projectPaths[0], pp + "/my-app");
    EXPECT_TRUE(ReportLogsRead::read({d / "projects"}).projectPaths.empty());

    ReportOptions o;
    const std::pair<ReportKind, bool> kinds[] = {{ReportKind::daily, false},
                                                 {ReportKind::weekly, false},
                                                 {ReportKind::monthly, false},
                                                 {ReportKind::blocks, false},
                                                 {ReportKind::session, true}};
    for (const auto& [kind, needs] : kinds) {
        o.kind = kind;
        EXPECT_EQ(UsageReport::needsProjectPaths(o), needs) << reportKindName(kind);
    }
    o.kind = ReportKind::daily;
    o.project = "app";
    EXPECT_TRUE(UsageReport::needsProjectPaths(o));
}

} // namespace
