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
    // highlight line, rows 84 and 85); 1 is a full, green second tank.
    dramwell(home, {"--icon", home / "s.png", "0.2,1"});
    const QImage img(QString::fromStdString(home / "s.png"));
    const QColor low = img.pixelColor(60, 85), full = img.pixelColor(180, 60);
    EXPECT_NEAR(low.toHsv().hueF() * 360, 4 + 56 * 0.2, 1.5);
    EXPECT_NEAR(full.toHsv().hueF() * 360, 135, 1.5);
    EXPECT_EQ(img.pixelColor(5, 5), QColor(Qt::white));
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
