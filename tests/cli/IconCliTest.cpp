// "--icon" of the real binary: no display; a file that cannot be written is said.
#include "support/TestSupport.hpp"

#include <QImage>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

RunResult dramwell(const TempDir& home, std::vector<std::string> args) {
    args.insert(args.begin(), DRAMWELL_BIN);
    return run(args, {"HOME=" + home.path()});
}

TEST(IconCli, SheetSizesAndFuelColours) {
    TempDir home;
    const struct {
        const char* list;
        int width; // 0: no file
    } cases[] = {{"0.2,1", 240}, {"1", 120}, {"0,0.25,0.5,0.75,1", 600}, {"1e-1,+0.5,.5", 360}};
    for (const auto& c : cases) {
        const std::string out = home / "sheet.png";
        std::filesystem::remove(out);
        const auto r = dramwell(home, {"--icon", out, c.list});
        EXPECT_EQ(r.status, 0) << c.list;
        EXPECT_EQ(r.out, "") << c.list;
        EXPECT_EQ(r.err, "") << c.list;
        const QImage img(QString::fromStdString(out));
        EXPECT_EQ(img.width(), c.width) << c.list;
        if (c.width) {
            EXPECT_EQ(img.height(), 120) << c.list;
        }
    }
    // The fuel: 0.2 fills only the bottom of the first tank (between its outline, up to row 85,
    // and the highlight line); 1 is a full, green second tank.
    dramwell(home, {"--icon", home / "s.png", "0.2,1"});
    const QImage img(QString::fromStdString(home / "s.png"));
    const QColor low = img.pixelColor(60, 82), full = img.pixelColor(180, 60);
    EXPECT_NEAR(low.toHsv().hueF() * 360, 4 + 56 * 0.2, 1.5);
    EXPECT_NEAR(full.toHsv().hueF() * 360, 135, 1.5);
    EXPECT_EQ(img.pixelColor(5, 5), QColor(Qt::white));
}

// On a panel's colour: the background is the panel's, the icons are those of the white sheet.
TEST(IconCli, OnALightOrDarkPanel) {
    TempDir home;
    const QImage white = [&] {
        dramwell(home, {"--icon", home / "w.png", "0.5,0.07"});
        return QImage(QString::fromStdString(home / "w.png"));
    }();
    const struct {
        const char* panel;
        QColor background;
    } cases[] = {{"light", QColor(0xEF, 0xF0, 0xF1)}, {"dark", QColor(0x2B, 0x2B, 0x2B)}};
    for (const auto& c : cases) {
        const std::string out = home / (std::string(c.panel) + ".png");
        const auto r = dramwell(home, {"--icon", out, "0.5,0.07", "--panel", c.panel});
        EXPECT_EQ(r.status, 0) << r.err;
        const QImage img(QString::fromStdString(out));
        ASSERT_EQ(img.size(), QSize(240, 120)) << c.panel;
        EXPECT_EQ(img.pixelColor(5, 5), c.background) << c.panel;
        EXPECT_EQ(img.pixelColor(60, 82), white.pixelColor(60, 82)) << c.panel << ": the fuel";
        EXPECT_EQ(img.pixelColor(151, 60), white.pixelColor(151, 60)) << c.panel << ": the ring";
    }
    EXPECT_EQ(dramwell(home, {"--dump", "--panel", "dark"}).status, 2);
}

TEST(IconCli, UnwritablePathIsSaid) {
    TempDir home;
    const std::string path = home / "missing/dir/s.png";
    const auto r = dramwell(home, {"--icon", path, "0.5"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "dramwell: cannot write " + path + ": No such file or directory\n");
}

} // namespace
