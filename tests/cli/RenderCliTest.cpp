// "--render" of the real binary: no display; nothing printed unless the file cannot be written.
#include "support/TestSupport.hpp"

#include <QColor>
#include <QImage>
#include <filesystem>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

struct RenderCli : ::testing::Test {
    TempDir home;
    RunResult render(std::vector<std::string> args) {
        args.insert(args.begin(), DRAMWELL_BIN);
        // No DISPLAY and no runtime folder: the program must manage on its own.
        return run(args, {"HOME=" + home.path()}, 60, home.path());
    }
    QImage image(const std::string& name) { return QImage(QString::fromStdString(home / name)); }
};

TEST_F(RenderCli, SizesStatusesAndSilence) {
    const struct {
        std::vector<std::string> args;
        int status;
        int w, h; // 0: no file
    } cases[] = {
        {{"--render", "a.png"}, 0, 640, 1000},
        {{"--render", "a.png", "--compact"}, 0, 560, 800},
        {{"--render", "a.png", "--press", "99"}, 0, 640, 1000},
        {{"--render", "a.png", "--theme", "noir", "--frac", "1"}, 0, 640, 1000},
        {{"--render"}, 2, 0, 0},
        {{"--dump", "--render"}, 2, 0, 0},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(home / "a.png");
        const auto r = render(c.args);
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        EXPECT_EQ(r.status, c.status) << joined;
        EXPECT_EQ(r.out, "") << joined;
        EXPECT_EQ(r.err, c.status ? "dramwell: --render needs an output file\nTry 'dramwell "
                                    "--help'.\n"
                                  : "")
            << joined;
        const QImage img = image("a.png");
        EXPECT_EQ(img.width(), c.w) << joined;
        EXPECT_EQ(img.height(), c.h) << joined;
    }
    // A file that cannot be written is said, with its reason.
    const auto r = render({"--render", "missing/dir/a.png"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "dramwell: cannot write missing/dir/a.png: No such file or directory\n");
}

TEST_F(RenderCli, OptionsChangeWhatIsDrawn) {
    auto same = [&](std::vector<std::string> a, std::vector<std::string> b) {
        a.insert(a.begin(), {"--render", "a.png"});
        b.insert(b.begin(), {"--render", "b.png"});
        render(a);
        render(b);
        return image("a.png") == image("b.png");
    };
    EXPECT_TRUE(same({}, {"--frac", "0.62"}));    // the default
    EXPECT_TRUE(same({}, {"--screen", "gauge"})); // only stats and settings switch
    EXPECT_TRUE(same({}, {"--press", "99"}));     // no such key: nothing lit
    EXPECT_TRUE(same({"--screen", "settings"}, {"--screen", "settings", "--page", "2"}));
    EXPECT_TRUE(same({"--press", "1"}, {"--press", "1", "--flash", "1"}));
    EXPECT_TRUE(same({}, {"--theme", "clarity"}));
    EXPECT_FALSE(same({}, {"--frac", "0.1"}));
    EXPECT_FALSE(same({}, {"--press", "1"}));
    EXPECT_FALSE(same({"--press", "1"}, {"--press", "1", "--flash", "0.4"}));
    EXPECT_FALSE(same({}, {"--live"}));
    EXPECT_FALSE(same({"--screen", "stats"}, {"--screen", "stats", "--page", "2"}));
    EXPECT_FALSE(same({}, {"--theme", "op1"}));
    EXPECT_FALSE(same({}, {"--large"}));
}

// A preview reads the settings but never writes them: not "--large", not a damaged file.
TEST_F(RenderCli, SettingsAreLeftAloneAndThePathIsTheNextArgument) {
    render({"--render", "a.png", "--large"});
    EXPECT_FALSE(std::filesystem::exists(home / ".config/dramwell/settings.json"));
    for (const std::string text : {R"({"largePrint":false,"themeID":"pager"})", "{broken"}) {
        writeFile(home / ".config/dramwell/settings.json", text);
        render({"--render", "a.png", "--large"});
        EXPECT_EQ(readFile(home / ".config/dramwell/settings.json"), text);
        EXPECT_FALSE(std::filesystem::exists(home / ".config/dramwell/settings.json.bad"));
    }
    // "--render --theme --theme noir": the file is called "--theme" and noir is the theme.
    const auto r = render({"--render", "--theme", "--theme", "noir"});
    EXPECT_EQ(r.status, 0);
    const QImage img = image("--theme");
    ASSERT_FALSE(img.isNull());
    // Noir's body in the corner, scaled by 1000/660 and centred.
    const double s = 1000.0 / 660, ox = (640 - 360 * s) / 2;
    EXPECT_EQ(img.pixelColor(int(ox + 2), 2), QColor(5, 5, 6));
}

} // namespace
