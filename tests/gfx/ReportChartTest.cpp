#include "gfx/ReportChart.hpp"

#include "gfx/Lcd.hpp"

#include "DotMap.hpp"

#include <gtest/gtest.h>

namespace {

// The chart's screen: dots 3 units apart from (12, 12); the bars stand on row 93 and the
// tallest reaches row 41; two periods get bars 12 dots wide from columns 8 and 26.
QColor dotAt(const QImage& img, int x, int y) {
    return img.pixelColor(int(12 + 3 * x + 1.5), int(12 + 3 * y + 1.5));
}

// A column of dots from row y0 to y1 as 'o' (lit), 'd' (dim), '.' (unlit) or '?'.
std::string column(const QImage& img, int x, int y0, int y1, const gfx::ScreenColors& c) {
    std::string s;
    for (int y = y0; y <= y1; ++y) {
        const QColor got = dotAt(img, x, y);
        const auto near = [&](QColor want) {
            return testsupport::DotMap::near(got.rgba(), want.rgba());
        };
        s += near(c.on) ? 'o' : near(c.dim) ? 'd' : got.alpha() == 255 ? '.' : '?';
    }
    return s;
}

ReportRow period(const char* label, int64_t output, int64_t cacheRead) {
    ReportRow r;
    r.label = label;
    r.sums.output = output;
    r.sums.cacheRead = cacheRead;
    return r;
}

TEST(ReportChart, BarsStandForTheTokensWithCacheReadsDimOnTop) {
    const Theme t = Theme::by("amber");
    const gfx::ScreenColors c = gfx::ScreenColors::of(t);
    Report r;
    r.kind = ReportKind::daily;
    // Given last first: the chart puts them in date order.
    r.rows = {period("2026-02-12", 50, 0), period("2026-02-11", 60, 40)};
    for (const auto& row : r.rows) r.totals.add(row.sums);
    const QImage img = gfx::reportChart(r, t);
    // Wide enough for "2026-02-11 - 2026-02-12, 2 DAYS" above the bars: 31 characters of 6 dots.
    EXPECT_EQ(img.width(), int(2 * 12 + 3 * (4 + 31 * 6)));
    // 100 tokens: 52 dots, of which the 40 cache reads are the top 21.
    EXPECT_EQ(column(img, 14, 40, 92, c),
              std::string(".") + std::string(21, 'd') + std::string(31, 'o'));
    // 50 tokens: half as high, none of it cache reads.
    EXPECT_EQ(column(img, 32, 65, 92, c), std::string(2, '.') + std::string(26, 'o'));
    // Between the bars, nothing.
    EXPECT_EQ(column(img, 22, 41, 92, c), std::string(52, '.'));
}

TEST(ReportChart, DaysWithoutUsageStandBetweenAsEmptyBars) {
    const Theme t = Theme::by("amber");
    const gfx::ScreenColors c = gfx::ScreenColors::of(t);
    Report r;
    r.kind = ReportKind::daily;
    r.rows = {period("2026-02-27", 10, 0), period("2026-03-01", 10, 0)};
    // Three bars (the 28th between), 18 dots apart from column 8: the middle one empty.
    const QImage img = gfx::reportChart(r, t);
    EXPECT_EQ(column(img, 14, 41, 92, c), std::string(52, 'o'));
    EXPECT_EQ(column(img, 32, 41, 92, c), std::string(52, '.'));
    EXPECT_EQ(column(img, 50, 41, 92, c), std::string(52, 'o'));
}

TEST(ReportChart, AnEmptyReportDrawsAnEmptyScreen) {
    const Theme t = Theme::by("clarity");
    const gfx::ScreenColors c = gfx::ScreenColors::of(t);
    const QImage img = gfx::reportChart(Report{}, t);
    ASSERT_FALSE(img.isNull());
    for (int x = 8; x < 40; x += 4) EXPECT_EQ(column(img, x, 41, 59, c), std::string(19, '.'));
}

} // namespace
