// "--icon" of the real binary: no display, silent failures, status 0.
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
    } cases[] = {
        {"0.2,x,1.5", 240}, {",0.5,,1,", 240}, {"1", 120}, {"0,0.25,0.5,0.75,1", 600}, {"x", 0}};
    for (const auto& c : cases) {
        const std::string out = home / "sheet.png";
        std::filesystem::remove(out);
        const auto r = dramwell(home, {"--icon", out, c.list, "--dump"});
        EXPECT_EQ(r.status, 0) << c.list;
        EXPECT_EQ(r.out, "") << c.list; // the dump did not run
        EXPECT_EQ(r.err, "") << c.list;
        const QImage img(QString::fromStdString(out));
        EXPECT_EQ(img.width(), c.width) << c.list;
        if (c.width) {
            EXPECT_EQ(img.height(), 120) << c.list;
        }
    }
    // The fuel: 0.2 fills only the bottom of the first tank (between its outline and the
    // highlight line, rows 84 and 85); 1.5 is clamped to a full, green second tank.
    dramwell(home, {"--icon", home / "s.png", "0.2,x,1.5"});
    const QImage img(QString::fromStdString(home / "s.png"));
    const QColor low = img.pixelColor(60, 85), full = img.pixelColor(180, 60);
    EXPECT_NEAR(low.toHsv().hueF() * 360, 4 + 56 * 0.2, 1.5);
    EXPECT_NEAR(full.toHsv().hueF() * 360, 135, 1.5);
    EXPECT_EQ(img.pixelColor(5, 5), QColor(Qt::white));
}

TEST(IconCli, UnwritablePathIsSilent) {
    TempDir home;
    const auto r = dramwell(home, {"--icon", home / "missing/dir/s.png", "0.5"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out + r.err, "");
}

} // namespace
