#include "gfx/ReportChart.hpp"

#include "gfx/DevicePaint.hpp"
#include "gfx/Lcd.hpp"

#include <algorithm>
#include <cstdio>

namespace gfx {

using paint::fillWith;

namespace {

constexpr size_t kMostBars = 36;
constexpr int kRows = 96;
constexpr int kFontStep = 6;   // a character's advance, in dots
constexpr double kPitch = 3;   // design units a dot
constexpr double kMargin = 12; // around the screen

// 950, 15K, 1.5M, 2.3B: short enough for the screen.
std::string compact(double v) {
    char out[32];
    if (v < 1000)
        std::snprintf(out, sizeof out, "%.0f", v);
    else if (v < 1e6)
        std::snprintf(out, sizeof out, "%.0fK", v / 1e3);
    else if (v < 1e9)
        std::snprintf(out, sizeof out, "%.1fM", v / 1e6);
    else
        std::snprintf(out, sizeof out, "%.1fB", v / 1e9);
    return out;
}

const char* title(ReportKind k) {
    return k == ReportKind::weekly    ? "WEEKLY TOKENS"
           : k == ReportKind::monthly ? "MONTHLY TOKENS"
                                      : "DAILY TOKENS";
}

// What stands under a bar: the day, the week's first day, the month.
std::string barLabel(const std::string& period, ReportKind k) {
    static const char* months[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                   "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    if (k == ReportKind::monthly && period.size() >= 7) {
        const int m = std::atoi(period.c_str() + 5);
        return m >= 1 && m <= 12 ? months[m - 1] : period;
    }
    if (k == ReportKind::weekly && period.size() >= 10) return period.substr(5); // "02-09"
    return period.size() >= 10 ? period.substr(8) : period;                      // "12"
}

// The periods in date order, those without usage between them too (an empty bar), the latest
// kept when there are many.
std::vector<ReportRow> periods(const Report& report) {
    std::vector<ReportRow> rows(report.rows.begin(), report.rows.end());
    std::sort(rows.begin(), rows.end(),
              [](const ReportRow& a, const ReportRow& b) { return a.label < b.label; });
    const bool months = report.kind == ReportKind::monthly;
    auto dateOf = [&](const std::string& label) {
        return LocalDate::parse(months ? label + "-01" : label);
    };
    std::vector<ReportRow> all;
    for (const ReportRow& r : rows) {
        const auto d = dateOf(r.label);
        if (!all.empty() && d)
            for (auto prev = dateOf(all.back().label); prev;) {
                LocalDate next =
                    report.kind == ReportKind::weekly
                        ? LocalDate::fromDays(prev->daysSinceEpoch() + 7)
                    : months ? LocalDate{prev->year + prev->month / 12, prev->month % 12 + 1, 1}
                             : LocalDate::fromDays(prev->daysSinceEpoch() + 1);
                if (!(next < *d) || all.size() > 4000) break;
                ReportRow gap;
                gap.label = next.text(!months);
                all.push_back(gap);
                prev = next;
            }
        all.push_back(r);
    }
    if (all.size() > kMostBars) all.erase(all.begin(), all.end() - kMostBars);
    return all;
}

} // namespace

namespace {

// The title and the totals over the bars.
void drawHeading(const LCD& lcd, const Report& report, const ScreenColors& c) {
    lcdTextL(lcd, title(report.kind), 2, 2, c.on);
    lcdTextR(lcd, "TOTAL " + compact(static_cast<double>(report.totals.total())), lcd.cols - 2, 2,
             c.accent);
    if (report.totals.priced) {
        // The font has no dollar sign; "+" where part of the cost has no price.
        char cost[48];
        std::snprintf(cost, sizeof cost, "USD %.2f%s", report.totals.cost,
                      report.totals.unpriced ? "+" : "");
        lcdTextR(lcd, cost, lcd.cols - 2, 11, c.accent);
    }
    lcd.hrule(2, lcd.cols - 3, 20, c.dim);
}

// One bar a period, `step` dots apart, standing on row `base`; labels below every few.
void drawBars(const LCD& lcd, const std::vector<ReportRow>& rows, ReportKind kind, int step,
              const ScreenColors& c) {
    const int top = 32, base = kRows - 12;
    if (rows.empty()) {
        lcdTextC(lcd, "NO USAGE", lcd.cols / 2, (top + base) / 2 - 3, c.dim);
        return;
    }
    const int barW = std::max(4, step * 2 / 3);
    double most = 1;
    for (const ReportRow& r : rows) most = std::max(most, static_cast<double>(r.sums.total()));
    lcdTextL(lcd, compact(most), 2, 23, c.dim);
    const int height = base - top;
    const int labelChars = static_cast<int>(barLabel(rows[0].label, kind).size());
    const int labelEvery = (labelChars * kFontStep + 2 + step - 1) / step;
    for (size_t i = 0; i < rows.size(); ++i) {
        const Sums& s = rows[i].sums;
        const int x = 8 + step * static_cast<int>(i);
        const int all = static_cast<int>(static_cast<double>(s.total()) / most * height + 0.5);
        const int reads = static_cast<int>(static_cast<double>(s.cacheRead) / most * height + 0.5);
        const int rest = std::max(0, all - reads);
        if (rest) lcd.dotBlock(x, base - rest, barW, rest, c.on);
        if (all > rest) lcd.dotBlock(x, base - all, barW, all - rest, c.dim);
        if (all == 0 && s.total() > 0) lcd.hrule(x, x + barW - 1, base - 1, c.on);
        if (i % static_cast<size_t>(labelEvery) == 0)
            lcdTextL(lcd, barLabel(rows[i].label, kind), x, base + 3, c.dim);
    }
    lcd.hrule(2, lcd.cols - 3, base, c.dim);
}

} // namespace

QImage reportChart(const Report& report, const Theme& theme, double ppu) {
    const std::vector<ReportRow> rows = periods(report);
    const int n = static_cast<int>(rows.size());
    const int cols = std::max(160, 16 + 6 * n);
    // Wide bars for few periods, never narrower than 4 dots with 2 between.
    const int step = n ? std::clamp((cols - 16) / n, 6, 18) : 6;
    const double w = 2 * kMargin + kPitch * cols, h = 2 * kMargin + kPitch * kRows;
    QImage img(static_cast<int>(w * ppu + 0.5), static_cast<int>(h * ppu + 0.5),
               QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    Canvas cv(img, ppu);
    const QRectF screen(kMargin, kMargin, kPitch * cols, kPitch * kRows);
    const QPainterPath glass = paths::roundedRect(screen.adjusted(-4, -4, 4, 4), 8);
    fillWith(cv, paths::roundedRect(QRectF(0, 0, w, h), 10), theme.metalLo);
    fillWith(cv, glass, theme.lcdBG);
    cv.save();
    cv.clipPixels(glass);
    cv.setAntialias(false);
    LCD lcd;
    lcd.ctx = &cv.painter();
    lcd.originX = screen.x();
    lcd.originY = screen.y();
    lcd.pitch = kPitch;
    lcd.cols = cols;
    lcd.rows = kRows;
    // The unlit dots, as the device's screen has them.
    const QColor unlit = toQ(theme.lcdOn.withAlpha(0.07));
    for (int y = 0; y < kRows; ++y)
        for (int x = 0; x < cols; ++x) lcd.plot(x, y, unlit);
    const ScreenColors c = ScreenColors::of(theme);
    drawHeading(lcd, report, c);
    drawBars(lcd, rows, report.kind, step, c);
    cv.restore();
    cv.setAntialias(true);
    return img;
}

} // namespace gfx
