// Command lines that do not read, given to the real binary: one line naming the fault, the
// hint, status 2, and nothing started or written.
#include "support/TestSupport.hpp"

#include <filesystem>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// Each row is run as a child process of its own, and its exit status, both output streams and its
// home directory are checked afterwards. The table holds the arguments and the wording of the
// fault, while the loop supplies what all rows share: the program's path, the environment, the
// message prefix and the closing hint. Rows do not depend on one another, so a new case needs only
// its arguments and its fault.
TEST(BadArgumentsCli, NameTheFaultAndStartNothing) {
    const struct {
        // Without the program's name, which the loop puts in front. An empty string is still an
        // argument: --frac followed by "" is a value that does not read, while --format with
        // nothing after it lacks its value, and the two are worded differently.
        std::vector<std::string> args;
        // Only the middle of the message, matched to the letter, so a new theme or format field
        // means changing the row that lists them. Where a value has several parts, the faulty one
        // alone is named: "0.5,inf" is refused for 'inf'. Dates are checked against the calendar
        // as well as the pattern, which is why 2026-02-30 fails, and two good dates still fail
        // when --since is the later.
        std::string fault;
    } cases[] = {
        {{"--stauts"}, "unknown option '--stauts'"},
        {{"-V"}, "unknown option '-V'"},
        {{"--help=all"}, "unknown option '--help=all'"},
        {{"--icon"}, "--icon needs an output file and a list of fractions"},
        {{"--status", "--jsno"}, "unknown option '--jsno'"},
        {{"--status", "--format", "{sesion}"},
         "--format: unknown field {sesion} (the fields: {session} {week} {session_reset} "
         "{week_reset} {binding} {model} {context} {cost} {pace} {source})"},
        {{"--status", "--format", "{session"}, "--format: a '{' without its '}' at character 1"},
        {{"--status", "--format"}, "--format needs a value"},
        {{"--report", "daily", "--format", "{session}"}, "'--format' is an option of --status"},
        {{"--dump", "--bogus"}, "unknown option '--bogus'"},
        {{"--dump", "--dump"}, "'--dump' given twice"},
        {{"--status", "--dump"}, "'--status' and '--dump' are two modes: give one at a time"},
        {{"--render", "x.png", "--icon", "y.png", "0.5"},
         "'--render' and '--icon' are two modes: give one at a time"},
        {{"--version", "--live-test"},
         "'--version' and '--live-test' are two modes: give one at a time"},
        {{"--report", "daily", "--status"},
         "'--report' and '--status' are two modes: give one at a time"},
        {{"--dump", "--watch"}, "'--watch' is an option of --status"},
        {{"--render"}, "--render needs an output file"},
        {{"--render", "a.png", "--theme", "nosuch"},
         "unknown theme 'nosuch'; the themes are clarity, pager, noir, op1, ps2, xbox, xray, "
         "aqua, smoke, amber"},
        {{"--render", "a.png", "--frac", "abc"},
         "invalid value 'abc' for --frac: a number from 0 to 1 is needed"},
        {{"--render", "a.png", "--frac", "nan"},
         "invalid value 'nan' for --frac: a number from 0 to 1 is needed"},
        {{"--render", "a.png", "--frac", ""},
         "invalid value '' for --frac: a number from 0 to 1 is needed"},
        {{"--render", "a.png", "--screen", "nosuch"},
         "invalid value 'nosuch' for --screen: gauge, stats or settings"},
        {{"--render", "a.png", "--page", "-3"},
         "invalid value '-3' for --page: a whole number from 0 is needed"},
        {{"--icon", "f.png", "abc"},
         "invalid fraction 'abc' for --icon: numbers from 0 to 1, separated by commas"},
        {{"--icon", "f.png", "0.5,inf"},
         "invalid fraction 'inf' for --icon: numbers from 0 to 1, separated by commas"},
        {{"--icon", "f.png", ""}, "empty fraction in '' for --icon"},
        {{"--live-test", "--compact"}, "'--compact' is an option of --render"},
        {{"--icon", "f.png", "0.5", "--panel", "grey"},
         "invalid value 'grey' for --panel: white, light or dark"},
        {{"--dump", "--panel", "dark"}, "'--panel' is an option of --icon"},
        {{"--report"}, "--report needs a value"},
        {{"--report", "yearly"},
         "invalid value 'yearly' for --report: daily, weekly, monthly, session or blocks"},
        {{"--report", "daily", "--since", "2026-02-30"},
         "invalid date '2026-02-30' for --since: YYYY-MM-DD"},
        {{"--report", "daily", "--until", "12/02/2026"},
         "invalid date '12/02/2026' for --until: YYYY-MM-DD"},
        {{"--report", "daily", "--since", "2026-03-01", "--until", "2026-02-01"},
         "--since 2026-03-01 is after --until 2026-02-01"},
        {{"--report", "daily", "--order", "up"}, "invalid value 'up' for --order: asc or desc"},
        {{"--report", "weekly", "--week-start", "friday"},
         "invalid value 'friday' for --week-start: monday or sunday"},
        {{"--report", "daily", "--tz", "Mars/Olympus"},
         "unknown time zone 'Mars/Olympus' for --tz: a name such as Europe/Berlin"},
        {{"--report", "daily", "--tz", "../../etc/passwd"},
         "unknown time zone '../../etc/passwd' for --tz: a name such as Europe/Berlin"},
        {{"--report", "session", "--chart", "c.png"},
         "--chart draws a daily, weekly or monthly report"},
        {{"--report", "daily", "--theme", "noir"}, "--theme goes with --chart"},
        {{"--report", "daily", "--project", ""}, "--project needs a project's name"},
        {{"--report", "daily", "--breakdown", "--breakdown"}, "'--breakdown' given twice"},
        {{"--dump", "--since", "2026-01-01"}, "'--since' is an option of --report"},
        {{"--report", "daily", "--watch"}, "'--watch' is an option of --status"},
        {{"--report", "daily", "--compact"}, "'--compact' is an option of --render"},
    };
    for (const auto& c : cases) {
        // A new directory for each row, so that a file left by one run cannot be blamed on the
        // next.
        TempDir home;
        std::vector<std::string> argv{DRAMWELL_BIN};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        // A display that is not there: a tray start would fail differently and late.
        const auto r = run(argv, {"HOME=" + home.path(), "DISPLAY=:99"}, 20, home.path());
        // Used only to tell in a failure message which row it was. An empty argument shows there
        // as nothing but an extra space.
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        // These checks do not stop the test, so one run reports all the rows that differ.
        EXPECT_EQ(r.status, 2) << joined;
        // The fault belongs on the error stream alone; a script that captures the output of
        // --status must not take an error for a result.
        EXPECT_EQ(r.out, "") << joined;
        // The whole stream is compared, so a stray warning fails the row as surely as a wrong
        // word. For --stauts it must read "dramwell: unknown option '--stauts'", then the hint on
        // a second line, and end with a newline.
        EXPECT_EQ(r.err, "dramwell: " + c.fault + "\nTry 'dramwell --help'.\n") << joined;
        // Even an empty settings folder counts as something written, so arguments have to be
        // refused before any start-up step that creates files under HOME.
        EXPECT_TRUE(std::filesystem::is_empty(home.path())) << joined << ": something written";
    }
}

} // namespace
