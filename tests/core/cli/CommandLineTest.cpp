/*
 * Feeds lists of words to CommandLine::choose and checks the single result it returns: a mode, the
 * options that belong to that mode, or an error text. The first word is taken as the program's
 * path and is not read as an option. Parsing needs no files and keeps nothing between calls that
 * these tests rely on, so each row stands alone. A row's words are joined only to make a failure
 * readable.
 */
#include "core/cli/CommandLine.hpp"

#include <gtest/gtest.h>

namespace {

// One mode at a time: a second is a fault, not dropped; help answers whatever else is given.
TEST(CommandLine, OneModeAtATime) {
    using M = CommandLine::Mode;
    // Help wins over a clash, but version does not: "--dump --help" is Help while "--version
    // --dump" is an Error. --json and --watch lead to Status when no mode is named, and --json may
    // also go with --report, but beside --dump it is a fault.
    const struct {
        std::vector<std::string> args;
        M mode;
    } cases[] = {
        {{"dramwell"}, M::Launch},
        {{}, M::Launch},
        {{"dramwell", "--dump"}, M::Dump},
        {{"--dump"}, M::Launch}, // the program's own path is not an argument
        {{"dramwell", "--dump", "--live-test"}, M::Error},
        {{"dramwell", "--dump", "--render", "x.png"}, M::Error},
        {{"dramwell", "--icon", "a.png", "0.5", "--dump"}, M::Error},
        {{"dramwell", "--dump", "--help"}, M::Help},
        {{"dramwell", "-h", "--render", "x.png", "--theme", "noir"}, M::Help},
        {{"dramwell", "--render", "--version"}, M::Render}, // the path is the next word
        {{"dramwell", "--version", "--dump"}, M::Error},
        {{"dramwell", "--status", "--dump", "--json"}, M::Error},
        {{"dramwell", "--live-test", "--status"}, M::Error},
        {{"dramwell", "--icon", "a.png", "0.5", "--status"}, M::Error},
        {{"dramwell", "--json", "--watch"}, M::Status}, // its modifiers imply it
        {{"dramwell", "--report", "daily", "--json"}, M::Report},
        {{"dramwell", "--dump", "--json"}, M::Error}, // an option of another mode
    };
    for (const auto& c : cases) {
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        const auto got = CommandLine::choose(c.args);
        EXPECT_EQ(got.mode, c.mode) << joined << got.error;
    }
    // --icon takes two words, a file and a comma-separated list, and the fractions keep the order
    // they were given in.
    const auto icon = CommandLine::choose({"d", "--icon", "a.png", "0.1,0.2,1"});
    EXPECT_EQ(icon.iconPath, "a.png");
    EXPECT_EQ(icon.iconFractions, (std::vector<double>{0.1, 0.2, 1}));
    // A modifier may stand before its mode, so options cannot be judged until the whole line has
    // been read.
    const auto status = CommandLine::choose({"d", "--watch", "--status"});
    EXPECT_TRUE(status.watch);
    EXPECT_FALSE(status.json);
    // --render takes the next word as its path even when it looks like an option. Here the file is
    // named "--theme", no theme is chosen, and the theme stays at its default, clarity.
    const auto r = CommandLine::choose({"d", "--render", "--theme", "--frac", "0.25", "--screen",
                                        "stats", "--page", "+2", "--press", "99", "--flash", "0.4",
                                        "--compact", "--large"});
    ASSERT_EQ(r.mode, M::Render) << r.error;
    EXPECT_EQ(r.render.out, "--theme");
    EXPECT_EQ(r.render.theme, "clarity");
    EXPECT_EQ(r.render.frac, 0.25);
    EXPECT_EQ(r.render.screen, CommandLine::RenderOptions::Screen::stats);
    // A leading plus sign is accepted, so "+2" reads as 2.
    EXPECT_EQ(r.render.page, 2);
    EXPECT_EQ(r.render.press, 99); // no such key: nothing lit, still drawn
    EXPECT_EQ(r.render.flash, 0.4);
    EXPECT_TRUE(r.render.compact && r.render.large && !r.render.live);
}

// The report's options people reach for, each as it reads, and in the company it may not keep.
TEST(CommandLine, TheReportsOptions) {
    const struct {
        std::vector<std::string> args;
        const char* error; // "" when it reads
        // The initial values let a row leave out what it does not set. 0 can stand for no --last
        // because the smallest value accepted is 1.
        int last = 0;
        bool active = false, byProject = false, noCost = false;
        const char* session = "";
    } cases[] = {
        {{"d", "--report", "daily", "--last", "7"}, "", 7},
        {{"d", "--report", "monthly", "--last", "+12", "--by-project"}, "", 12, false, true},
        {{"d", "--report", "blocks", "--active", "--no-cost"}, "", 0, true, false, true},
        {{"d", "--report", "session", "--id", "0f9e3a1c"}, "", 0, false, false, false, "0f9e3a1c"},
        {{"d", "--report", "blocks", "--by-project", "--last", "2"}, "", 2, false, true},
        {{"d", "--report", "daily", "--last", "0"},
         "invalid value '0' for --last: a whole number from 1 to 100000"},
        {{"d", "--report", "daily", "--last", "100001"}, "invalid value '100001' for --last"},
        {{"d", "--report", "daily", "--last", "-3"}, "invalid value '-3' for --last"},
        {{"d", "--report", "daily", "--last"}, "--last needs a value"},
        {{"d", "--report", "daily", "--last", "3", "--since", "2026-01-01"},
         "--last and --since both say which days: give one"},
        {{"d", "--report", "daily", "--until", "2026-01-01", "--last", "3"},
         "--last and --until both say which days: give one"},
        {{"d", "--report", "daily", "--active"}, "--active goes with --report blocks"},
        {{"d", "--report", "daily", "--id", "x"}, "--id goes with --report session"},
        {{"d", "--report", "session", "--id", ""}, "--id needs a session's id"},
        {{"d", "--report", "session", "--by-project"}, "--by-project goes with a daily"},
        {{"d", "--report", "daily", "--no-cost", "--chart", "c.png"},
         "--no-cost goes without --chart"},
        {{"d", "--dump", "--no-cost"}, "'--no-cost' is an option of --report"},
        {{"d", "--report", "blocks", "--active", "--active"}, "'--active' given twice"},
    };
    for (const auto& c : cases) {
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        const auto got = CommandLine::choose(c.args);
        // A text here means the line must be refused; the options are then not looked at, as they
        // have no meaning beside an error.
        if (*c.error) {
            EXPECT_EQ(got.mode, CommandLine::Mode::Error) << joined;
            // rfind with position 0 can match only at the start, so this tests a prefix. "invalid
            // value '100001' for --last" therefore passes although the full message goes on to
            // name the range.
            EXPECT_EQ(got.error.rfind(c.error, 0), 0u) << joined << "-> " << got.error;
            continue;
        }
        // Ends the test at the first line that should have been read and was not, since the report
        // options would say nothing useful.
        ASSERT_EQ(got.mode, CommandLine::Mode::Report) << joined << "-> " << got.error;
        const ReportOptions& o = got.report.options;
        EXPECT_EQ(o.last, c.last) << joined;
        EXPECT_EQ(o.activeOnly, c.active) << joined;
        EXPECT_EQ(o.byProject, c.byProject) << joined;
        // noCost is kept beside the report's options, not inside them, so it is read from
        // got.report.
        EXPECT_EQ(got.report.noCost, c.noCost) << joined;
        EXPECT_EQ(o.session, c.session) << joined;
    }
}

// Each bad command line names the word at fault.
TEST(CommandLine, BadCommandLinesNameTheFault) {
    // Options match whole and by exact case, so "--DUMP" and "--help=all" are unknown. A value is
    // taken as the next word even with a leading minus: "--page -3" is an invalid value, not an
    // unknown option. An empty path is refused like a missing one, and an empty fraction is a
    // fault, not skipped. Not a number and infinity parse as doubles in the standard library, so
    // they need refusing by name or by range. Unlike --json, --compact does not imply its mode.
    const struct {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{"d", "--stauts"}, "unknown option '--stauts'"},
        {{"d", "-V"}, "unknown option '-V'"},
        {{"d", "--help=all"}, "unknown option '--help=all'"},
        {{"d", "--DUMP"}, "unknown option '--DUMP'"},
        {{"d", "status"}, "unexpected argument 'status'"},
        {{"d", "--status", "--jsno"}, "unknown option '--jsno'"},
        {{"d", "--dump", "--bogus"}, "unknown option '--bogus'"},
        {{"d", "--dump", "--dump"}, "'--dump' given twice"},
        {{"d", "--render", "a.png", "--theme", "noir", "--theme", "ps2"}, "'--theme' given twice"},
        {{"d", "--icon"}, "--icon needs an output file and a list of fractions"},
        {{"d", "--icon", "f.png"}, "--icon needs an output file and a list of fractions"},
        {{"d", "--icon", "f.png", "abc"}, "invalid fraction 'abc' for --icon"},
        {{"d", "--icon", "f.png", "0.5,,1"}, "empty fraction in '0.5,,1' for --icon"},
        {{"d", "--icon", "f.png", ""}, "empty fraction in '' for --icon"},
        {{"d", "--icon", "f.png", "nan"}, "invalid fraction 'nan' for --icon"},
        {{"d", "--icon", "f.png", "0.2,inf"}, "invalid fraction 'inf' for --icon"},
        {{"d", "--icon", "f.png", "1.5"}, "invalid fraction '1.5' for --icon"},
        {{"d", "--render"}, "--render needs an output file"},
        {{"d", "--render", ""}, "--render needs an output file"},
        {{"d", "--render", "o.png", "--frac"}, "--frac needs a value"},
        {{"d", "--render", "o.png", "--frac", "abc"}, "invalid value 'abc' for --frac"},
        {{"d", "--render", "o.png", "--frac", ""}, "invalid value '' for --frac"},
        {{"d", "--render", "o.png", "--frac", "-0.1"}, "invalid value '-0.1' for --frac"},
        {{"d", "--render", "o.png", "--frac", "inf"}, "invalid value 'inf' for --frac"},
        {{"d", "--render", "o.png", "--page", "-3"}, "invalid value '-3' for --page"},
        {{"d", "--render", "o.png", "--sel", "1x"}, "invalid value '1x' for --sel"},
        {{"d", "--render", "o.png", "--press", "one"}, "invalid value 'one' for --press"},
        {{"d", "--render", "o.png", "--flash", "2"}, "invalid value '2' for --flash"},
        {{"d", "--render", "o.png", "--screen", "nosuch"}, "invalid value 'nosuch' for --screen"},
        {{"d", "--render", "o.png", "--screen", "Stats"}, "invalid value 'Stats' for --screen"},
        {{"d", "--render", "o.png", "--theme", "nosuch"},
         "unknown theme 'nosuch'; the themes are clarity, pager, noir, op1, ps2, xbox, xray, aqua, "
         "smoke, amber"},
        {{"d", "--dump", "--theme", "noir"}, "'--theme' is an option of --render"},
        {{"d", "--compact"}, "'--compact' is an option of --render"},
    };
    for (const auto& c : cases) {
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        const auto got = CommandLine::choose(c.args);
        EXPECT_EQ(got.mode, CommandLine::Mode::Error) << joined;
        // Compares the start of the message only. The unknown theme row spells out the whole list,
        // so adding, removing or reordering a theme can fail it.
        EXPECT_EQ(got.error.rfind(c.error, 0), 0u) << joined << "-> " << got.error;
    }
}

} // namespace
