// --report on the real binary, with HOME pointed at a temporary folder of small logs.
#include "support/TestSupport.hpp"

#include <nlohmann/json.hpp>

#include <QImage>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// Runs the real program on small made-up logs and checks its status, its stdout as JSON or as a
// table, and its stderr. A test makes a temporary HOME, puts log lines built by line() under
// .claude/projects there, and then starts the program with that HOME. The folder is the only state
// that runs share: what is written before a run is what it reads, so a later write in the same
// test changes the next run's report. Expected figures are worked out by hand from the token
// counts in the logs, so a change to writeLogs() changes the numbers in several tests.
RunResult dramwell(const TempDir& home, std::vector<std::string> args,
                   std::vector<std::string> env = {}) {
    // Both lists are taken by value, so these additions do not reach the caller's own.
    args.insert(args.begin(), DRAMWELL_BIN);
    env.push_back("HOME=" + home.path());
    env.push_back("LC_ALL=C");
    return run(args, env);
}

// One log line as JSON. `msg` gives both the message's id and the request's, so two lines with the
// same `msg` are copies of one response. The session id is fixed, which puts all lines made here
// in one session. Nothing is escaped: names must come ready for a JSON string, and `extra` is raw
// JSON that starts with its own comma.
std::string line(const std::string& ts, const std::string& model, const std::string& msg,
                 long long in, long long out, long long creation, long long read,
                 const std::string& extra = "") {
    // The "}}" after the cache reads closes the usage and the message, so requestId, `extra` and
    // the timestamp are fields of the line itself.
    return R"({"sessionId":"0f9e3a1c-5b2d-4e6f-8a7b-1c2d3e4f5a6b","message":{"id":")" + msg +
           R"(","model":")" + model + R"(","usage":{"input_tokens":)" + std::to_string(in) +
           R"(,"output_tokens":)" + std::to_string(out) + R"(,"cache_creation_input_tokens":)" +
           std::to_string(creation) + R"(,"cache_read_input_tokens":)" + std::to_string(read) +
           R"(}},"requestId":"req_)" + msg + "\"" + extra + R"(,"timestamp":")" + ts + "\"}\n";
}

// Two days of an Opus 4.5 project, one response streamed twice, and a model without a price.
void writeLogs(const TempDir& home) {
    // Each line has its part: m2's second copy raises the output from 5 to 1,000, m3's late hour
    // falls on another day east of UTC, and m4 brings its own cost. The days' token totals are
    // 3,001,110, then 100, then 28.
    writeFile(home / ".claude/projects/-home-u-app/s1.jsonl",
              line("2026-02-11T09:00:00Z", "claude-opus-4-5-20251101", "m1", 1'000'000, 10, 0,
                   2'000'000) +
                  line("2026-02-11T09:00:01Z", "claude-opus-4-5-20251101", "m2", 100, 5, 0, 0) +
                  line("2026-02-11T09:00:02Z", "claude-opus-4-5-20251101", "m2", 100, 1'000, 0, 0) +
                  line("2026-02-12T23:30:00Z", "claude-nobody-1", "m3", 10, 20, 30, 40) +
                  line("2026-02-13T08:00:00Z", "claude-haiku-4-5-20251001", "m4", 7, 7, 7, 7,
                       R"(,"costUSD":0.5)"));
}

// The three UTC days become rows 0 to 2, one for each way to a cost: from the price list, none at
// all, and the line's own.
TEST(ReportCli, JsonHasItsShapeAndCountsEachResponseOnce) {
    TempDir home;
    writeLogs(home);
    const auto r = dramwell(home, {"--report", "daily", "--json", "--tz", "UTC", "--breakdown"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["report"], "daily");
    EXPECT_EQ(j["timeZone"], "UTC");
    EXPECT_TRUE(j["since"].is_null());
    // Only the length is checked, 10 as in "2026-02-11", so newer prices do not break the test.
    EXPECT_EQ(j["pricesTaken"].get<std::string>().size(), 10u) << j["pricesTaken"];
    // rfind from position 0 can match only at the start, so this asks for a prefix and leaves the
    // rest of the text open.
    EXPECT_EQ(j["pricesFrom"].get<std::string>().rfind("@pydantic/genai-prices ", 0), 0u);
    ASSERT_EQ(j["rows"].size(), 3u);
    const auto& first = j["rows"][0];
    // contains() asks for the key alone: one whose value is null still counts as there, and a
    // missing one is reported by name.
    for (const char* key : {"period", "inputTokens", "outputTokens", "cacheCreationTokens",
                            "cacheReadTokens", "totalTokens", "costUSD", "costComplete", "models",
                            "firstActivity", "lastActivity", "breakdown"})
        EXPECT_TRUE(first.contains(key)) << key;
    EXPECT_EQ(first["period"], "2026-02-11");
    // m1's 10 and the last copy of m2. Adding both copies would give 1,015, and keeping the first
    // would give 15.
    EXPECT_EQ(first["outputTokens"], 10 + 1000) << "the stream's final copy, once";
    // m2's 100 input tokens stand in both copies but count once; twice would make 1,000,200.
    EXPECT_EQ(first["inputTokens"], 1'000'100);
    // 1M input at $5, 2M cache reads at $0.50, 1,010 output at $25, 100 input at $5.
    EXPECT_NEAR(first["costUSD"].get<double>(), 5 + 1 + 0.02525 + 0.0005, 1e-9);
    EXPECT_EQ(first["costComplete"], true);
    // The log's time has no fraction; the report writes it with milliseconds.
    EXPECT_EQ(first["firstActivity"], "2026-02-11T09:00:00.000Z");
    EXPECT_EQ(j["rows"][1]["costUSD"], nullptr) << "no price: no figure";
    EXPECT_EQ(j["rows"][1]["costComplete"], false);
    EXPECT_EQ(j["rows"][2]["costUSD"], 0.5) << "the line's own cost";
    // The first day's input, output and cache reads, then the other two days: 3,001,238. Tokens of
    // the model without a price are counted although they have no cost.
    EXPECT_EQ(j["totals"]["totalTokens"], 1'000'100 + 1'010 + 2'000'000 + 100 + 28);
    // One row without a full cost is enough to make the total incomplete.
    EXPECT_EQ(j["totals"]["costComplete"], false);
    EXPECT_EQ(j["unpricedModels"], nlohmann::json::array({"claude-nobody-1"}));
    EXPECT_EQ(first["breakdown"][0]["model"], "claude-opus-4-5-20251101");
    // The model without a price is named once, whatever the rows.
    const std::string named = "dramwell: no price for claude-nobody-1,";
    EXPECT_NE(r.err.find(named), std::string::npos) << r.err;
    // First and last place being the same means it is said once. Both would also be equal if it
    // were absent, which is why the line before must find it.
    EXPECT_EQ(r.err.find(named), r.err.rfind(named)) << r.err;
}

// The same logs give three days in UTC and two in Tokyo, and a range keeps the days it names at
// both ends.
TEST(ReportCli, TheZoneMovesTheDaysAndSinceUntilKeepBothEnds) {
    TempDir home;
    writeLogs(home);
    // 2026-02-12T23:30Z is the 13th in Tokyo.
    auto days = [&](std::vector<std::string> extra) {
        std::vector<std::string> args{"--report", "daily", "--json"};
        args.insert(args.end(), extra.begin(), extra.end());
        const auto r = dramwell(home, args);
        // Output that is not JSON makes parse throw, which fails the test, so the status is not
        // looked at here.
        const auto j = nlohmann::json::parse(r.out);
        std::vector<std::string> out;
        for (const auto& row : j["rows"]) out.push_back(row["period"]);
        return out;
    };
    // m3 at 23:30Z is 08:30 on the 13th in Tokyo and m4 at 08:00Z is 17:00 that same day, so the
    // two share a row and the 12th has none.
    EXPECT_EQ(days({"--tz", "Asia/Tokyo"}), (std::vector<std::string>{"2026-02-11", "2026-02-13"}));
    // Both named days stay and the 11th goes; a range open at either end would lose a row.
    EXPECT_EQ(days({"--tz", "UTC", "--since", "2026-02-12", "--until", "2026-02-13"}),
              (std::vector<std::string>{"2026-02-12", "2026-02-13"}));
    EXPECT_EQ(days({"--tz", "UTC", "--until", "2026-02-11"}),
              (std::vector<std::string>{"2026-02-11"}));
    // The local zone, from TZ, when --tz is not given.
    const auto r = dramwell(home, {"--report", "monthly", "--json"}, {"TZ=Asia/Tokyo"});
    EXPECT_EQ(nlohmann::json::parse(r.out)["timeZone"], "Asia/Tokyo");
}

// Two sorts of fault end differently: a wrong price in a readable file stops the report with
// status 1, while a file that cannot be read as settings is noted and the report still made.
TEST(ReportCli, PricesFromTheSettingsAndFaultsInThem) {
    TempDir home;
    writeLogs(home);
    // The key is "claude-nobody" and the model in the logs "claude-nobody-1": a price applies
    // without the model's full name.
    writeFile(
        home / ".config/dramwell/settings.json",
        R"({"prices":{"claude-nobody":{"input":10000,"output":0,"cacheWrite":0,"cacheRead":0}}})");
    auto r = dramwell(home, {"--report", "daily", "--json", "--tz", "UTC"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto j = nlohmann::json::parse(r.out);
    EXPECT_DOUBLE_EQ(j["rows"][1]["costUSD"].get<double>(), 0.1); // 10 input at $10,000 a million
    EXPECT_TRUE(j["unpricedModels"].empty());
    // With that price no model is left to name, so stderr is empty.
    EXPECT_EQ(r.err, "");
    writeFile(home / ".config/dramwell/settings.json", R"({"prices":{"x":{"output":"a lot"}}})");
    r = dramwell(home, {"--report", "daily"});
    EXPECT_EQ(r.status, 1);
    // No table comes out beside the fault, so nobody takes figures made with a wrong price for a
    // report. The message leads from the file through the keys to the wrong value.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "dramwell: " + home.path() +
                         "/.config/dramwell/settings.json: \"prices\": \"x\": \"output\" must be "
                         "a number from 0 to 10000 (dollars per million tokens)\n");
    // 1e308 is a valid JSON number that a double can hold, so only the check of the range can
    // refuse it.
    writeFile(home / ".config/dramwell/settings.json", R"({"prices":{"x":{"input":1e308}}})");
    r = dramwell(home, {"--report", "daily"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("\"input\" must be a number from 0 to 10000"), std::string::npos) << r.err;
    // A file that cannot be read at all: said, and the report made with the shipped prices.
    const struct {
        const char* name;
        std::string text, why;
    } unreadable[] = {
        {"a trailing comma", R"({"prices":{"claude-nobody":{"input":10000}},})",
         "could not be read as settings (they are not one JSON object)"},
        {"over 1 MiB", std::string(1 << 20, ' ') + "{}",
         "(too large to be what it should be). The defaults are in use.\n"},
    };
    // The second text is 1,048,576 spaces and "{}", which is valid JSON, so its size alone is the
    // reason to refuse it.
    for (const auto& u : unreadable) {
        writeFile(home / ".config/dramwell/settings.json", u.text);
        r = dramwell(home, {"--report", "daily", "--json", "--tz", "UTC"});
        EXPECT_EQ(r.status, 0) << u.name << "\n" << r.err;
        EXPECT_NE(r.err.find(u.why), std::string::npos) << u.name << "\n" << r.err;
        // The broken file holds a price for claude-nobody. Had it been used, the list would be
        // empty, as it is above; one name in it shows that the shipped prices were in force.
        EXPECT_EQ(nlohmann::json::parse(r.out)["unpricedModels"].size(), 1u) << u.name;
    }
}

// Numbers no real log holds, and bytes that are not UTF-8 in names: the reports still come out,
// priced as far as can be believed, and say what they set aside.
TEST(ReportCli, AbsurdCostsAndBytesThatAreNotUtf8) {
    // Each log below has a single line, hence the "1 lines".
    const std::string refused = "dramwell: 1 lines give a cost of over $10000 for one response, "
                                "which no real bill has; they are priced as lines without one\n";
    const std::string replaced =
        "dramwell: some names are not UTF-8; their bytes that are not are written as U+FFFD\n";
    // `note` is the text to find on stderr and also chooses the check of the output further down.
    const struct {
        const char* name;
        std::string folder, cost; // the project's folder, the line's "costUSD"
        std::vector<std::string> args, env;
        std::string note; // on stderr
    } cases[] = {
        {"a cost of 1e19", "-home-u-app", "1e19", {"--report", "daily"}, {}, refused},
        {"a cost of 1e19, JSON",
         "-home-u-app",
         "1e19",
         {"--report", "daily", "--json"},
         {},
         refused},
        {"a cost of 1e308", "-home-u-app", "1e308", {"--report", "monthly"}, {}, refused},
        {"a folder's name",
         "-home-u-\xff\xfe",
         "0.5",
         {"--report", "session", "--json"},
         {},
         replaced},
        {"--project",
         "-home-u-app",
         "0.5",
         {"--report", "daily", "--json", "--project", "app\xc3"},
         {},
         replaced},
        {"the zone's name",
         "-home-u-app",
         "0.5",
         {"--report", "daily", "--json"},
         {"TZ=\xe9t\xe9"},
         replaced},
    };
    // A new home for each case, so that only its own line is in the logs.
    for (const auto& c : cases) {
        TempDir home;
        // 100,000 input tokens at $3 a million are $0.30, unlike the 0.5 or the huge figures given
        // as the line's own cost, so the total shows which was used. The cost goes in as bare text
        // and is a JSON number.
        writeFile(home / ".claude/projects/" + c.folder + "/s.jsonl",
                  line("2026-02-11T09:00:00Z", "claude-sonnet-4-5", "m1", 100'000, 0, 0, 0,
                       R"(,"costUSD":)" + c.cost));
        const auto r = dramwell(home, c.args, c.env);
        EXPECT_EQ(r.status, 0) << c.name << "\n" << r.err;
        EXPECT_NE(r.err.find(c.note), std::string::npos) << c.name << "\n" << r.err;
        const bool json = std::find(c.args.begin(), c.args.end(), "--json") != c.args.end();
        if (json) {
            // Without exceptions, a failed parse gives a discarded value, so the output can be
            // shown with the case's name. The parser refuses bytes that are not UTF-8, so passing
            // here also shows that the output's encoding is valid.
            const auto j = nlohmann::json::parse(r.out, nullptr, false);
            ASSERT_FALSE(j.is_discarded()) << c.name << "\n" << r.out;
            if (c.note == refused) // the list's $3 a million input, not the line's figure
                EXPECT_DOUBLE_EQ(j["totals"]["costUSD"].get<double>(), 0.3) << c.name;
            else
                EXPECT_NE(r.out.find("\xef\xbf\xbd"), std::string::npos) << c.name << r.out;
        } else {
            // Both table cases have a refused cost, so the price list's $0.30 is what must appear.
            EXPECT_NE(r.out.find("$0.30"), std::string::npos) << c.name << "\n" << r.out;
        }
    }
}

// What a careful reader of the logs would count: a line that is not UTF-8 costs only itself,
// a count below zero is none, and a report of nothing is a complete $0.
TEST(ReportCli, CountsLikeACarefulReader) {
    // The sound line in every case: 10 input and 20 output tokens, at $5 and $25 a million, make
    // $0.00055.
    const std::string good = line("2026-02-11T09:00:00Z", "claude-opus-4-5", "g1", 10, 20, 0, 0);
    const struct {
        const char* what;
        std::string log;
        std::vector<std::string> args;
        int64_t input, output;
        std::string err;
    } cases[] = {
        {"a line with a byte that is not UTF-8",
         good + "{\"bad\":\"\xff\"}\n" + line("2026-02-11T10:00:00Z", "x", "b\xc3", 1, 1, 0, 0),
         {},
         10,
         20,
         "dramwell: 2 lines in 1 file are not UTF-8 and left out\n"},
        {"a count below zero",
         good + line("2026-02-11T10:00:00Z", "claude-opus-4-5", "n1", -500, 7, 0, 0),
         {},
         10,
         27,
         ""},
        {"a report of nothing", good, {"--since", "2030-01-01"}, 0, 0, ""},
    };
    // In the first case both bad lines go, one with the byte in a plain field and one with it in
    // its ids; had the second been counted, the input would be 11. In the second case -500 input
    // counts as 0, but the same line's 7 output tokens still make 27.
    for (const auto& c : cases) {
        TempDir home;
        writeFile(home / ".claude/projects/-p/s.jsonl", c.log);
        std::vector<std::string> args{"--report", "daily", "--json", "--tz", "UTC"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = dramwell(home, args);
        ASSERT_EQ(r.status, 0) << c.what << r.err;
        // The whole of stderr is compared, so the cases with no text also check that nothing is
        // said.
        EXPECT_EQ(r.err, c.err) << c.what;
        const auto t = nlohmann::json::parse(r.out)["totals"];
        EXPECT_EQ(t["inputTokens"], c.input) << c.what;
        EXPECT_EQ(t["outputTokens"], c.output) << c.what;
        EXPECT_EQ(t["costComplete"], true) << c.what;
        // The expected cost follows from the expected counts, so the empty report must give 0 and
        // not null.
        EXPECT_NEAR(t["costUSD"].get<double>(), (c.input * 5 + c.output * 25) / 1e6, 1e-12)
            << c.what;
    }
}

// --no-cost leaves every cost out, in the table and its notes, in the JSON and on stderr; a
// session --id that names none is a fault.
TEST(ReportCli, WithoutCostsAndOneSession) {
    // The logs hold a model without a price, which would bring a note on stderr and gaps in the
    // costs if costs were not left out.
    TempDir home;
    writeLogs(home);
    auto r = dramwell(home, {"--report", "daily", "--tz", "UTC", "--no-cost", "--breakdown"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "") << "no word of a model without a price";
    for (const char* said : {"Cost", "$", "price", "\u2014", "*"})
        EXPECT_EQ(r.out.find(said), std::string::npos) << said << "\n" << r.out;
    // The counts must still be there: an empty output would pass the searches above.
    EXPECT_NE(r.out.find("1,000,100"), std::string::npos) << r.out;
    r = dramwell(home, {"--report", "daily", "--tz", "UTC", "--no-cost", "--json"});
    // The raw text is searched, so a key is found at whatever depth it stands.
    for (const char* key : {"costUSD", "costComplete", "pricesFrom", "unpricedModels"})
        EXPECT_EQ(r.out.find(key), std::string::npos) << key;
    // The first eight characters of the id that line() writes are enough to name the session.
    r = dramwell(home, {"--report", "session", "--id", "0f9e3a1c", "--json", "--tz", "UTC"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["sessionAsked"], "0f9e3a1c");
    // All of writeLogs' lines carry one session id, so there is one row. Its breakdown has the
    // Opus, Haiku and unpriced models, though --breakdown was not given.
    ASSERT_EQ(j["rows"].size(), 1u);
    EXPECT_EQ(j["rows"][0]["breakdown"].size(), 3u) << "by model";
    r = dramwell(home, {"--report", "session", "--id", "nosuch"});
    // Unlike a range of days with no usage, which is a report of nothing and succeeds, an unknown
    // session gives status 1 and no table.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "dramwell: no session nosuch in the logs\n");
}

// Names from the logs' folders and lines reach a terminal: control characters in them are
// shown as escapes, never sent as they are.
TEST(ReportCli, ControlCharactersInNamesAreShownEscaped) {
    TempDir home;
    // An escape sequence, a line break, U+0085 as its two UTF-8 bytes, and DEL: a folder's name
    // may hold them all.
    const std::string name = "-home-u-a\x1b[2J\nb\xc2\x85\x7f";
    // The model's control characters are written as JSON escapes, so the log line stays valid and
    // they appear only once the program has parsed it.
    writeFile(home / ".claude/projects/" + name + "/s.jsonl",
              line("2026-02-11T09:00:00Z", "claude-x\\u001b]0;t\\u0007", "m1", 10, 0, 0, 0));
    const auto r = dramwell(home, {"--report", "session"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Line breaks are let through here because the output has its own; the one in the folder's
    // name is caught by the search for \x0a below.
    for (const std::string& out : {r.out, r.err})
        for (const char c : out)
            EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << int(c) << "\n"
                                                                            << out;
    EXPECT_NE(r.out.find("\\x1b[2J\\x0ab\\u0085\\x7f"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("no price for claude-x\\x1b]0;t\\x07,"), std::string::npos) << r.err;
    // The loop above cannot see U+0085, since both of its bytes are over 0x20, so it is searched
    // for by itself.
    EXPECT_EQ(r.out.find("\xc2\x85"), std::string::npos);
}

// Counts the bytes that do not continue a UTF-8 character, those not of the form 10xxxxxx. The
// ellipsis, E2 80 A6, is three bytes and counts as one. Each character is taken as one column
// wide.
size_t columns(const std::string& line) {
    size_t chars = 0;
    for (const unsigned char c : line) chars += (c & 0xC0) != 0x80;
    return chars;
}

// Whether every line, the heading and the notes below the table too, fits `width` columns.
void expectFits(const std::string& out, const std::string& what, size_t width = 80) {
    for (const auto& l : splitLines(out)) EXPECT_LE(columns(l), width) << what << ": " << l;
}

// run() captures stdout, so the program has no terminal to ask for a width. The test goes from
// small counts to huge ones, then to COLUMNS, and last to how long names are cut.
TEST(ReportCli, TablesFitEightyColumnsWithoutColourOffATerminal) {
    TempDir home;
    writeLogs(home);
    const char* kinds[] = {"daily", "weekly", "monthly", "session", "blocks"};
    for (const char* kind : kinds) {
        const auto r = dramwell(home, {"--report", kind, "--breakdown", "--tz", "UTC"});
        ASSERT_EQ(r.status, 0) << kind << r.err;
        EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << kind;
        // The spaces around it show a whole cell, not shortened. In the monthly and session
        // reports the row itself has 1,000,117 input tokens, so there this figure is from the Opus
        // line of the breakdown.
        EXPECT_NE(r.out.find(" 1,000,100 "), std::string::npos) << kind << "\n" << r.out;
        expectFits(r.out, kind);
    }
    // Counts past any terminal's width (over a trillion, from responses of up to a billion
    // tokens each, the most one may count), and many models in one session.
    std::string many;
    // Nine models with 124 responses each are 1,116 responses. At 999,999,999 input tokens apiece
    // that is about 1.116 trillion, the "1.1T" looked for below. All fall within nine minutes, so
    // one day holds the whole sum. Each response needs its own id, or it would be counted as a
    // copy.
    for (const char i : std::string("012345678")) {
        const std::string n(1, i);
        for (int k = 0; k < 124; ++k)
            many += line("2026-02-14T10:0" + n + ":00Z", "claude-model-with-a-long-name-" + n,
                         "x" + n + "-" + std::to_string(k), 999'999'999, 79'649'542, 9'956'192,
                         796'496'228);
    }
    writeFile(home / ".claude/projects/-home-u-other-project-with-a-long-name/s2.jsonl", many);
    for (const char* kind : kinds) {
        const auto r = dramwell(home, {"--report", kind, "--breakdown", "--tz", "UTC"});
        ASSERT_EQ(r.status, 0) << kind << r.err;
        EXPECT_NE(r.out.find(" 1.1T "), std::string::npos) << kind << "\n" << r.out;
        // Shortened counts must come with the note that explains their letters.
        EXPECT_NE(r.out.find("Counts in K, M, B and T"), std::string::npos) << kind;
        expectFits(r.out, kind);
    }
    // A wider terminal's COLUMNS is used, a narrower one's or one that is no number is not;
    // a project's name past the width gives way in the heading.
    const std::string project = "/home/u/" + std::string(120, 'p');
    // The project's path has 128 characters, more than the widest case, so the heading must be cut
    // at every width here.
    const struct {
        std::string columns;
        size_t width;
    } widths[] = {{"120", 120}, {"40", 80}, {"wide", 80}, {"", 80}};
    for (const auto& w : widths) {
        const auto r = dramwell(home, {"--report", "session", "--tz", "UTC", "--project", project},
                                {"COLUMNS=" + w.columns});
        ASSERT_EQ(r.status, 0) << r.err;
        expectFits(r.out, "COLUMNS=" + w.columns, w.width);
        // Equal, not just within: the heading is cut to fill the width exactly.
        EXPECT_EQ(columns(splitLines(r.out)[0]), w.width) << r.out;
        const auto all =
            dramwell(home, {"--report", "daily", "--tz", "UTC"}, {"COLUMNS=" + w.columns});
        // expectFits() would also accept a table that stayed narrow; the longest line shows that
        // the room is used.
        size_t longest = 0;
        for (const auto& l : splitLines(all.out)) longest = std::max(longest, columns(l));
        EXPECT_EQ(longest, w.width) << "the models' column takes the width:\n" << all.out;
    }
    const auto s = dramwell(home, {"--report", "session", "--tz", "UTC"});
    EXPECT_NE(s.out.find("\n-home-u-app\n"), std::string::npos)
        << "the project, as its folder when no such path is there:\n"
        << s.out;
    // The session is shown by the first eight characters of its id, the same ones that --id
    // accepts above.
    EXPECT_NE(s.out.find("  0f9e3a1c\u2026"), std::string::npos) << s.out;
    EXPECT_NE(s.out.find("model-with-a-long-name-0, "), std::string::npos) << s.out;
    // A line that ends in the ellipsis shows the list of models cut at the edge, after the first
    // name was given whole.
    EXPECT_NE(s.out.find("\u2026\n"), std::string::npos) << "the models cut with an ellipsis";
}

// On a terminal (script(1) gives it one) the table has colour, unless NO_COLOR or TERM=dumb
// says no.
TEST(ReportCli, ColourOnlyOnATerminalAndNotWithNoColor) {
    TempDir home;
    writeLogs(home);
    std::string cmd = DRAMWELL_BIN;
    cmd += " --report daily --tz UTC";
    const std::vector<std::string> env = {"HOME=" + home.path(), "LC_ALL=C", "TERM=xterm"};
    // script's -e hands on the program's own status, without which the check below would say
    // nothing of it; -q leaves out script's own messages, and /dev/null takes its record of the
    // session.
    const auto tty = run({"/usr/bin/script", "-qec", cmd, "/dev/null"}, env);
    ASSERT_EQ(tty.status, 0) << tty.err;
    EXPECT_NE(tty.out.find("\x1b[1m"), std::string::npos) << tty.out;
    const std::vector<std::string> none[] = {{"NO_COLOR=1"}, {"TERM=dumb"}};
    for (const auto& without : none) {
        auto plain = env;
        plain.insert(plain.end(), without.begin(), without.end());
        const auto noColour = run({"/usr/bin/script", "-qec", cmd, "/dev/null"}, plain);
        // The table must be there first, since an empty output would have no escapes either.
        EXPECT_NE(noColour.out.find("Date"), std::string::npos) << noColour.out;
        EXPECT_EQ(noColour.out.find('\x1b'), std::string::npos) << without[0] << noColour.out;
    }
}

// The filter takes the project by its folder's name, and only its 1 + 1 + 1 + 1 tokens are left;
// without it the 3,001,238 of writeLogs would be added.
TEST(ReportCli, ProjectFilterAndNoLogs) {
    TempDir home;
    writeLogs(home);
    writeFile(home / ".claude/projects/-srv-other/s.jsonl",
              line("2026-02-11T09:00:00Z", "claude-haiku-4-5", "o1", 1, 1, 1, 1));
    auto r = dramwell(home, {"--report", "monthly", "--json", "--project", "-srv-other"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(nlohmann::json::parse(r.out)["totals"]["totalTokens"], 4);
    TempDir empty;
    r = dramwell(empty, {"--report", "daily"});
    // Having no logs is not a failure: stdout says that the report is empty, and stderr where the
    // logs were looked for.
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("No usage in the logs for this report."), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("No Claude Code logs found; looked in"), std::string::npos) << r.err;
}

TEST(ReportCli, TheChartIsDrawnOrItsFaultSaid) {
    TempDir home;
    writeLogs(home);
    const std::string png = home / "chart.png";
    auto r =
        dramwell(home, {"--report", "daily", "--tz", "UTC", "--chart", png, "--theme", "amber"});
    ASSERT_EQ(r.status, 0) << r.err;
    const QImage img(QString::fromStdString(png));
    ASSERT_FALSE(img.isNull());
    EXPECT_GE(img.width(), 600);
    EXPECT_LE(img.width(), 1600);
    EXPECT_NE(r.out.find("Date"), std::string::npos) << "the table as well";
    // The logs span three days, which all fit, so no note may appear.
    EXPECT_EQ(r.err.find("the chart shows"), std::string::npos) << "all days drawn:\n" << r.err;
    // Days the chart leaves out are said.
    writeFile(home / ".claude/projects/-home-u-app/old.jsonl",
              line("2025-12-01T09:00:00Z", "claude-opus-4-5", "old", 1, 1, 0, 0));
    r = dramwell(home, {"--report", "daily", "--tz", "UTC", "--chart", png});
    ASSERT_EQ(r.status, 0) << r.err;
    // The days are those of the calendar, with or without usage: December 1 to February 13 is 31 +
    // 31 + 13 = 75. The chart keeps the latest 36, 23 in January and 13 in February.
    EXPECT_NE(r.err.find("dramwell: the chart shows 2026-01-09 \u2013 2026-02-13, 36 of 75 days\n"),
              std::string::npos)
        << r.err;
    // The folder for the file is not there. The message must name the whole path, while the reason
    // after it is left open.
    r = dramwell(home, {"--report", "daily", "--chart", home / "no/such/dir/c.png"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("dramwell: cannot write " + home.path() + "/no/such/dir/c.png: "),
              std::string::npos)
        << r.err;
}

} // namespace
