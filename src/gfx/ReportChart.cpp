#include "gfx/ReportChart.hpp"

#include "core/report/ChartSpan.hpp"
#include "core/usage/Utf8.hpp"
#include "gfx/DevicePaint.hpp"
#include "gfx/Lcd.hpp"

#include <algorithm>
#include <cstdio>

namespace gfx {

using paint::fillWith;

namespace {

constexpr int kRows = 114;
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

// The month's name of a period "YYYY-MM…"; none for anything else.
const char* monthName(const std::string& period) {
    static const char* const kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                          "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    const int m = period.size() >= 7 ? std::atoi(period.c_str() + 5) : 0;
    return m >= 1 && m <= 12 ? kMonths[m - 1] : nullptr;
}

// What stands under a bar: the day, the week's first day, the month.
std::string barLabel(const std::string& period, ReportKind k) {
    if (k == ReportKind::monthly && period.size() >= 7) {
        const char* name = monthName(period);
        return name ? name : period;
    }
    if (k == ReportKind::weekly && period.size() >= 10) return period.substr(5); // "02-09"
    return period.size() >= 10 ? period.substr(8) : period;                      // "12"
}

} // namespace

namespace {

// Where the rows stand: the heading's three lines and its rule, the bars' scale, the bars,
// and the two lines of labels below them.
constexpr int kSpanRow = 20, kRule = 29, kScaleRow = 32, kTop = 41, kBase = 93;

// The title and the totals of the bars drawn, and which periods they are.
void drawHeading(const LCD& lcd, const ChartSpan& span, const ScreenColors& c) {
    lcdTextL(lcd, title(span.kind), 2, 2, c.on);
    lcdTextR(lcd, "TOTAL " + compact(static_cast<double>(span.totals.total())), lcd.cols - 2, 2,
             c.accent);
    if (span.totals.priced) {
        // The font has no dollar sign; "+" where part of the cost has no price.
        char cost[48];
        std::snprintf(cost, sizeof cost, "USD %.2f%s", span.totals.cost,
                      span.totals.unpriced ? "+" : "");
        lcdTextR(lcd, cost, lcd.cols - 2, 11, c.accent);
    }
    // The font's dash for the en dash.
    const std::string said = span.text();
    std::string text;
    for (size_t i = 0; i < said.size(); ++i) {
        if (said.compare(i, 3, "\u2013") == 0) {
            text += '-';
            i += 2;
        } else {
            text += said[i];
        }
    }
    lcdTextL(lcd, text, 2, kSpanRow, c.dim);
    lcd.hrule(2, lcd.cols - 3, kRule, c.dim);
}

// The second line of labels at row i: a month's name where the month begins (and at the first
// bar), and its year too where the year begins when the bars cross years; for months, the
// years alone.
std::string secondLabel(const ChartSpan& span, size_t i) {
    const std::string& label = span.rows[i].label;
    const std::string* before = i ? &span.rows[i - 1].label : nullptr;
    if (label.size() < 7) return "";
    const bool newYear = !before || before->compare(0, 4, label, 0, 4) != 0;
    if (span.kind == ReportKind::monthly)
        return span.crossesYears && newYear ? label.substr(0, 4) : "";
    if (before && before->compare(0, 7, label, 0, 7) == 0) return "";
    const char* name = monthName(label);
    std::string out = name ? name : "";
    // (Appended piece by piece: GCC 12 warns wrongly of " " + a string here.)
    if (span.crossesYears && newYear) out.append(" ").append(label, 0, 4);
    return out;
}

// One bar a period, `step` dots apart, standing on row kBase; labels below every few.
void drawBars(const LCD& lcd, const ChartSpan& span, int step, const ScreenColors& c) {
    const std::vector<ReportRow>& rows = span.rows;
    if (rows.empty()) {
        lcdTextC(lcd, "NO USAGE", lcd.cols / 2, (kTop + kBase) / 2 - 3, c.dim);
        return;
    }
    const int barW = std::max(4, step * 2 / 3);
    double most = 1;
    for (const ReportRow& r : rows) most = std::max(most, static_cast<double>(r.sums.total()));
    lcdTextL(lcd, compact(most), 2, kScaleRow, c.dim);
    const int height = kBase - kTop;
    const int labelChars = static_cast<int>(barLabel(rows[0].label, span.kind).size());
    const int labelEvery = (labelChars * kFontStep + 2 + step - 1) / step;
    // The second line's labels, each where it fits before the next.
    std::vector<std::string> second(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) second[i] = secondLabel(span, i);
    for (size_t i = 0; i < rows.size(); ++i) {
        const Sums& s = rows[i].sums;
        const int x = 8 + step * static_cast<int>(i);
        const int all = static_cast<int>(static_cast<double>(s.total()) / most * height + 0.5);
        const int reads = static_cast<int>(static_cast<double>(s.cacheRead) / most * height + 0.5);
        const int rest = std::max(0, all - reads);
        if (rest) lcd.dotBlock(x, kBase - rest, barW, rest, c.on);
        if (all > rest) lcd.dotBlock(x, kBase - all, barW, all - rest, c.dim);
        if (all == 0 && s.total() > 0) lcd.hrule(x, x + barW - 1, kBase - 1, c.on);
        if (i % static_cast<size_t>(labelEvery) == 0)
            lcdTextL(lcd, barLabel(rows[i].label, span.kind), x, kBase + 3, c.dim);
        if (second[i].empty()) continue;
        size_t next = i + 1;
        while (next < rows.size() && second[next].empty()) ++next;
        const int room = next < rows.size() ? step * static_cast<int>(next - i) : lcd.cols - x;
        // With a blank before the next.
        if (static_cast<int>(second[i].size() + (next < rows.size())) * kFontStep <= room) {
            lcdTextL(lcd, second[i], x, kBase + 12, c.dim);
        } else if (next < rows.size() && span.crossesYears &&
                   second[next].find(' ') == std::string::npos &&
                   span.kind != ReportKind::monthly) {
            // The first month's name, a bar or two before the next: the next names the year.
            second[next].append(" ").append(rows[next].label, 0, 4);
        }
    }
    lcd.hrule(2, lcd.cols - 3, kBase, c.dim);
}

} // namespace

QImage reportChart(const Report& report, const Theme& theme, double ppu) {
    const ChartSpan span = ChartSpan::of(report);
    const int n = static_cast<int>(span.rows.size());
    // Wide enough for the bars and for the line that says which periods they are.
    const int least = span.kind == ReportKind::weekly && span.crossesYears ? 14 : 6;
    const int cols = std::max({160, 16 + least * n, 4 + kFontStep * int(Utf8::chars(span.text()))});
    // Wide bars for few periods, never narrower than 4 dots with 2 between; weeks that cross a
    // year wide enough for "JAN 2027 " in a month's four.
    const int step = n ? std::clamp((cols - 16) / n, least, 18) : 6;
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
    drawHeading(lcd, span, c);
    drawBars(lcd, span, step, c);
    cv.restore();
    cv.setAntialias(true);
    return img;
}

} // namespace gfx
