// Command lines that do not read, given to the real binary: one line naming the fault, the
// hint, status 2, and nothing started or written.
#include "support/TestSupport.hpp"

#include <filesystem>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

TEST(BadArgumentsCli, NameTheFaultAndStartNothing) {
    const struct {
        std::vector<std::string> args;
        std::string fault;
    } cases[] = {
        {{"--stauts"}, "unknown option '--stauts'"},
        {{"-V"}, "unknown option '-V'"},
        {{"--help=all"}, "unknown option '--help=all'"},
        {{"--icon"}, "--icon needs an output file and a list of fractions"},
        {{"--status", "--jsno"}, "unknown option '--jsno'"},
        {{"--dump", "--bogus"}, "unknown option '--bogus'"},
        {{"--dump", "--dump"}, "'--dump' given twice"},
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
    };
    for (const auto& c : cases) {
        TempDir home;
        std::vector<std::string> argv{DRAMWELL_BIN};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        // A display that is not there: a tray start would fail differently and late.
        const auto r = run(argv, {"HOME=" + home.path(), "DISPLAY=:99"}, 20, home.path());
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        EXPECT_EQ(r.status, 2) << joined;
        EXPECT_EQ(r.out, "") << joined;
        EXPECT_EQ(r.err, "dramwell: " + c.fault + "\nTry 'dramwell --help'.\n") << joined;
        EXPECT_TRUE(std::filesystem::is_empty(home.path())) << joined << ": something written";
    }
}

} // namespace
