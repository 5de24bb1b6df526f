/*
 * Lays out the gauge, statistics and settings screens at fixed coordinates on a grid of 120 by 176
 * dots. Each screen takes its colours from the theme, turns the readings it is given into text,
 * dials and bars, and paints them through the LCD. Nothing is remembered between calls: blink
 * phase, page and selected row arrive as arguments, so the caller redraws to animate. Later dots
 * cover earlier ones, which is why filled blocks come before the text on them. Optional readings
 * are tested before use and replaced by a placeholder or an empty dial.
 */
#include "gfx/Screens.hpp"

#include "core/gauge/Format.hpp"

#include <algorithm>
#include <cmath>

namespace gfx {

namespace {

int roundAway(double v) {
    return static_cast<int>(std::round(v));
} // halves away from zero
// Cuts toward zero, so 5.9 becomes 5. The needle's hub and the dial's letters use it, while points
// on the arc are rounded.
int trunc(double v) {
    return static_cast<int>(v);
}

std::string percent(double x) {
    return Format::roundedPercent(x) + "%";
}

double clamp01(double f) {
    return std::clamp(f, 0.0, 1.0);
}

// Looks at the raw fraction, so a negative one counts as low too; a fraction equal to the limit
// does not.
bool lowFuel(const GaugeState& s) {
    return s.fraction < Gauge::kLowFraction;
}

double rad(double deg) {
    return deg * M_PI / 180.0;
}

struct DialPoint {
    int x, y;
};

// Dial degrees run from 0 at the left over 90 at the top to 180 at the right. They are turned into
// the usual angle by 180 - deg, and the sine is subtracted because y grows downward: centre
// (28,62), radius 22 and 90 degrees give (28,40).
DialPoint onDial(double cx, double cy, double r, double deg) {
    const double t = rad(180 - deg);
    return {roundAway(cx + r * std::cos(t)), roundAway(cy - r * std::sin(t))};
}

// Ticks at empty, half and full reach four dots inward from the arc. The letters are seven dots
// tall, so starting three above the centre row centres them on it.
void dialFrame(const LCD& lcd, double cx, double cy, double r, const QColor& tick,
               const QColor& letters) {
    for (int d : {0, 90, 180}) {
        const DialPoint in = onDial(cx, cy, r - 4, d), out = onDial(cx, cy, r, d);
        lcd.line(in.x, in.y, out.x, out.y, tick);
    }
    lcdTextL(lcd, "E", trunc(cx - r) - 4, trunc(cy) - 3, letters);
    lcdTextL(lcd, "F", trunc(cx + r) - 1, trunc(cy) - 3, letters);
}

// The angle here is the mathematical one, 180 at the left and 0 at the right, the reverse of
// onDial, so callers pass 180 - 180 * fraction. The tip stops at r - 5, one dot short of the
// ticks, which begin at r - 4.
void needle(const LCD& lcd, double cx, double cy, double r, double thetaDeg, const QColor& c) {
    const double t = rad(thetaDeg);
    lcd.line(trunc(cx), trunc(cy), roundAway(cx + (r - 5) * std::cos(t)),
             roundAway(cy - (r - 5) * std::sin(t)), c);
    // A hub of 3 by 3 dots around the pivot.
    for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j) lcd.plot(trunc(cx) + i, trunc(cy) + j, c);
}

std::string sessionClock(const GaugeState& s) {
    return s.resetSeconds ? fmtClock(*s.resetSeconds) : "--";
}
std::string weekLong(const GaugeState& s) {
    return s.weekResetSeconds ? fmtLong(*s.weekResetSeconds) : "--";
}

} // namespace

double fuelHue(double f) {
    if (f >= 1) return 135.0 / 360;
    if (f >= 0.5) return ((f - 0.5) * 2 * 103 + 32) / 360;
    if (f >= 0) return (f * 2 * 28 + 4) / 360;
    return 4.0 / 360;
}

Color fuelColor(double f) {
    return Color::hsb(fuelHue(f), 0.85, 0.92);
}

// Without a fraction the dial is drawn with no needle, which keeps "unknown" distinct from
// "empty", where the needle points to E.
void arcGauge(const LCD& lcd, double cx, double cy, double r, std::optional<double> fraction,
              const QColor& on, const QColor& dim) {
    for (int d = 0; d <= 180; d += 6) {
        const DialPoint p = onDial(cx, cy, r, d);
        lcd.plot(p.x, p.y, dim);
    }
    dialFrame(lcd, cx, cy, r, on, dim);
    if (!fraction) return;
    const double g = std::max(*fraction, 0.0);
    // 0.25 left gives 135 degrees, halfway between E and the top. Fractions of 1 and more stay at
    // F, negative ones at E.
    needle(lcd, cx, cy, r, *fraction < 1 ? 180 - 180 * g : 0, on);
}

// Unlike arcGauge, the arc itself shows the value: dots up to the fraction take the full colour,
// the others the faint one.
void op1Arc(const LCD& lcd, double cx, double cy, double r, std::optional<double> fraction,
            const QColor& color) {
    QColor faint = color;
    faint.setAlphaF(0.3f);
    const std::optional<double> g = fraction ? std::optional(clamp01(*fraction)) : std::nullopt;
    for (int d = 0; d <= 180; d += 6) {
        const DialPoint p = onDial(cx, cy, r, d);
        // At 0.5 the dots from 0 to 90 degrees light, 16 of 31. At 0 the first dot still lights,
        // because 0 <= 0; with no fraction none does.
        lcd.plot(p.x, p.y, g && d / 180.0 <= *g ? color : faint);
    }
    dialFrame(lcd, cx, cy, r, faint, faint);
    if (!g) return;
    needle(lcd, cx, cy, r, 180 - 180 * *g, color);
}

// The frame covers rows y to y + h, both included, so it is h + 1 rows tall. No fraction dims the
// frame; hide leaves out just the cells, so a blinking bar keeps its label and outline.
void drawBar(const LCD& lcd, const std::string& label, std::optional<double> fraction, int y,
             const QColor& on, const QColor& dim, bool hide, int h) {
    lcdTextL(lcd, label, 6, y + (h - 7) / 2, on);
    const QColor& frame = fraction ? on : dim;
    lcd.hrule(26, 110, y, frame);
    lcd.hrule(26, 110, y + h, frame);
    for (int yy = y; yy <= y + h; ++yy) {
        lcd.plot(26, yy, frame);
        lcd.plot(110, yy, frame);
    }
    if (!fraction || hide) return;
    // Rounds to whole cells: 0.5 lights 6, 0.05 lights 1, and 0.04 lights none though a little is
    // left.
    const int n = *fraction >= 1 ? 12 : roundAway(std::max(*fraction, 0.0) * 12);
    for (int i = 0; i < 12 && i < n; ++i) {
        // Both edges are rounded from the exact multiple of 6.75, so rounding errors don't add up
        // over twelve cells. The first runs from 28 to 35 and is 5 wide after the gap of two; the
        // third is 4 wide.
        const int a = roundAway(6.75 * i) + 28, b = roundAway(6.75 * (i + 1)) + 28;
        // From y + 2 for h - 3 rows, which leaves one blank row inside the frame at top and
        // bottom.
        lcd.dotBlock(a, y + 2, std::max(b - a - 2, 1), h - 3, on);
    }
}

// Session on the left around column 28, week on the right around 92. The session's fraction is a
// plain value and is clamped once for dial, number and bar; the week's is optional and is tested
// at each use.
void drawGaugeScreen(const LCD& lcd, const GaugeState& s, const Theme& theme, bool blinkOn) {
    const ScreenColors c = ScreenColors::of(theme);
    const double u = clamp01(s.fraction);
    lcdTextC(lcd, "BRIMLET", 60, 5, c.on);
    lcd.hrule(8, 111, 16, c.dim);
    lcdTextC(lcd, "SESSION", 28, 21, c.on);
    lcdTextC(lcd, "WEEKLY", 92, 21, c.accent);
    arcGauge(lcd, 28, 62, 22, u, c.on, c.dim);
    arcGauge(lcd, 92, 62, 22, s.weekFraction, c.accent, c.dim);
    // At scale 2 "100%" is 46 dots wide, columns 5 to 50 here and 69 to 114 for the week, so the
    // two numbers can't touch.
    lcdTextC(lcd, percent(u), 28, 78, c.on, 2);
    lcdTextC(lcd, s.weekFraction ? percent(*s.weekFraction) : "--", 92, 78,
             s.weekFraction ? c.accent : c.dim, 2);
    lcdTextC(lcd, sessionClock(s), 28, 95, c.on);
    lcdTextC(lcd, weekLong(s), 92, 95, c.accent);
    lcd.hrule(8, 111, 109, c.dim);
    lcdTextC(lcd, "PLAN " + s.plan + " \u00b7 " + (s.live ? "LIVE" : "EST"), 60, 114, c.on);
    // Only the session bar blinks: when fuel is low, its cells vanish in the phase where blinkOn
    // is false.
    drawBar(lcd, "5H", u, 130, c.on, c.dim, lowFuel(s) && !blinkOn, 13);
    drawBar(lcd, "7D", s.weekFraction, 150, c.accent, c.dim, false, 13);
}

// Uses the coordinates of drawGaugeScreen, so a change of layout belongs in both. The session and
// week colours are fixed here; the theme still supplies the heading, the times and the dim text.
void drawGaugeScreenOP1(const LCD& lcd, const GaugeState& s, const Theme& theme, bool blinkOn) {
    const ScreenColors c = ScreenColors::of(theme);
    const QColor session = opColor(0x4EC3E0, 1), week = opColor(0xE0559A, 1),
                 rules = opColor(0x28323F, 1), liveBadge = opColor(0x3DBE52, 1),
                 estBadge = opColor(0xF5A623, 1), badgeText = opColor(0x0A0C10, 1),
                 barDim = opColor(0x22384A, 1);
    const double u = clamp01(s.fraction);
    lcdTextC(lcd, "BRIMLET", 60, 5, c.on);
    lcd.hrule(8, 111, 16, rules);
    lcdTextC(lcd, "SESSION", 28, 21, session);
    lcdTextC(lcd, "WEEKLY", 92, 21, week);
    op1Arc(lcd, 28, 62, 22, u, session);
    op1Arc(lcd, 92, 62, 22, s.weekFraction, week);
    lcdTextC(lcd, percent(u), 28, 78, session, 2);
    lcdTextC(lcd, s.weekFraction ? percent(*s.weekFraction) : "--", 92, 78,
             s.weekFraction ? week : c.dim, 2);
    lcdTextC(lcd, sessionClock(s), 28, 95, c.on);
    lcdTextC(lcd, weekLong(s), 92, 95, c.on);
    lcd.hrule(8, 111, 109, rules);
    lcdTextL(lcd, "PLAN", 8, 114, c.dim);
    lcdTextL(lcd, s.plan, 37, 114, c.on);
    const std::string badge = s.live ? "LIVE" : "EST";
    // Must equal the length of badge, since the block and its text are both placed from it.
    const int L = s.live ? 4 : 3;
    // The right edge stays at 111, level with the rules, and the left edge follows the text: LIVE
    // gives columns 83 to 111 with its letters from 86 to 108, EST starts at 89. The block has to
    // come first or it would cover the letters.
    lcd.dotBlock(107 - 6 * L, 112, 111 - (107 - 6 * L) + 1, 11, s.live ? liveBadge : estBadge);
    lcdTextL(lcd, badge, 110 - 6 * L, 114, badgeText);
    drawBar(lcd, "5H", u, 130, session, barDim, lowFuel(s) && !blinkOn, 13);
    drawBar(lcd, "7D", s.weekFraction, 150, week, barDim, false, 13);
}

void drawGaugeLargeScreen(const LCD& lcd, const GaugeState& s, const Theme& theme, bool blinkOn) {
    const ScreenColors c = ScreenColors::of(theme);
    // Accessible themes show the fill in the plain lit colour instead of coding the level by hue.
    const QColor fill = theme.a11y ? c.on : toQ(fuelColor(s.fraction));
    const double v = clamp01(s.fraction);
    lcdTextC(lcd, "SESSION", 60, 6, c.dim);
    // Scale 4 is about the limit for four characters: "100%" takes 92 of the 120 columns, 14 to
    // 105.
    lcdTextC(lcd, percent(v), 60, 16, fill, 4);
    lcd.hrule(12, 108, 54, c.on);
    lcd.hrule(12, 108, 72, c.on);
    for (int y = 54; y <= 72; ++y) {
        lcd.plot(12, y, c.on);
        lcd.plot(108, y, c.on);
    }
    if (!(lowFuel(s) && !blinkOn)) {
        // The fraction is already clamped, so the count lies between 0 and 12 without the special
        // case that drawBar has for a full bar.
        const int lit = roundAway(v * 12);
        for (int i = 0; i < 12 && i < lit; ++i) {
            // Same scheme as in drawBar with a step of 7.75: the last cell starts at 99 and ends
            // at 104, inside the frame's right side at 108.
            const int a = roundAway(7.75 * i) + 14, b = roundAway(7.75 * (i + 1)) + 14;
            lcd.dotBlock(a, 56, std::max(b - a - 2, 1), 15, fill);
        }
    }
    lcdTextC(lcd, "REFILL IN", 60, 82, c.dim);
    // A missing reset time reads "FULL" on this screen, where the smaller gauges print "--".
    lcdTextC(lcd, s.resetSeconds ? fmtClock(*s.resetSeconds) : "FULL", 60, 92, c.on, 2);
    lcd.hrule(10, 109, 120, c.dim);
    if (s.weekFraction) {
        std::string t = "WEEK " + percent(*s.weekFraction) + "  ";
        if (s.weekResetSeconds) t += fmtLong(*s.weekResetSeconds);
        lcdTextC(lcd, t, 60, 126, c.accent);
    } else {
        lcdTextC(lcd, "PLAN " + s.plan, 60, 126, c.dim);
    }
    lcdTextC(lcd, "TAP TO EXIT", 60, 150, c.dim);
}

namespace {

// Two rows a limit: its name and what is left, then when it resets and whether it binds.
void drawLimitsPage(const LCD& lcd, const StatsData& d, const ScreenColors& c) {
    // With no limits to list, the page explains itself and returns, leaving the title and rule
    // already drawn by the caller.
    if (d.limits.empty()) {
        lcdTextC(lcd, "NO LIVE READING", 60, 60, c.dim);
        lcdTextC(lcd, "EST = LOCAL TOKENS", 60, 76, c.dim);
        return;
    }
    // Six limits at 24 rows each end at row 158, which leaves row 166 free for the hint that there
    // are more.
    constexpr size_t kRoom = 6;
    for (size_t i = 0; i < d.limits.size() && i < kRoom; ++i) {
        const GaugeLimit& l = d.limits[i];
        const int y = 22 + 24 * static_cast<int>(i);
        // Eleven characters leave room for "100%" on the right.
        lcdTextL(lcd, l.name.substr(0, 11), 8, y, c.on);
        lcdTextR(lcd, percent(l.fraction), 112, y, c.on);
        lcdTextL(lcd, l.resetSeconds ? "RST " + fmtLong(*l.resetSeconds) : "RST --", 8, y + 10,
                 c.dim);
        // The binding limit is known by its index in d.limits, so reordering that list means
        // updating binding with it.
        if (d.binding == i) lcdTextR(lcd, "BINDS", 112, y + 10, c.accent);
    }
    if (d.limits.size() > kRoom) lcdTextC(lcd, "+ MORE IN TOOLTIP", 60, 166, c.dim);
}

} // namespace

// Pages 0 to 3 have content; any other number gets the "LIMITS" title and the rule with nothing
// below.
void drawStatsScreen(const LCD& lcd, const StatsData& d, const Theme& theme, int page) {
    const ScreenColors c = ScreenColors::of(theme);
    auto row = [&](const std::string& label, const std::string& value, int y) {
        lcdTextL(lcd, label, 8, y, c.on);
        lcdTextR(lcd, value, 112, y, c.on);
    };
    // Like row, but with the right-hand text dimmed, for explanations rather than readings.
    auto def = [&](const std::string& key, const std::string& meaning, int y) {
        lcdTextL(lcd, key, 8, y, c.on);
        lcdTextR(lcd, meaning, 112, y, c.dim);
    };
    auto left = [](double x) { return percent(x) + " LEFT"; };
    if (page == 2) {
        lcdTextC(lcd, "LEGEND", 60, 5, c.on);
    } else {
        lcdTextL(lcd, page == 0 ? "STATS" : page == 1 ? "STATS 2" : "LIMITS", 8, 5, c.on);
        lcdTextR(lcd, d.live ? "LIVE" : "EST", 112, 5, c.dim);
    }
    lcd.hrule(8, 111, 16, c.dim);
    if (page == 0) {
        row("SESSION", left(d.fraction), 22);
        // The product is clamped before the cast, because converting a double outside the range of
        // int64_t is undefined; 9.2e18 lies just below 2^63.
        const double tokensLeft = d.fraction * static_cast<double>(d.budget);
        row("5H LEFT", fmtTokens(static_cast<int64_t>(std::clamp(tokensLeft, -9.2e18, 9.2e18))),
            34);
        row("RESET", d.resetSeconds ? fmtClock(*d.resetSeconds) : "--", 46);
        row("WEEK", d.weekFraction ? left(*d.weekFraction) : "--", 58);
        row("PLAN", d.plan, 70);
        lcd.hrule(8, 111, 84, c.dim);
        lcdTextC(lcd, "LOCAL \u00b7 THIS PC", 60, 86, c.dim);
        row("CLI 5H", fmtTokens(d.used), 100);
        row("CLI 24H", fmtTokens(d.today), 112);
        lcdTextL(lcd, "BY MODEL", 8, 126, c.dim);
        // Rows stand at 138, 150 and 162; a fourth at 174 would keep just two of its seven dot
        // rows above the grid's end at 176.
        for (size_t i = 0; i < d.perModel.size() && i < kStatsModels; ++i) {
            const int y = 138 + 12 * static_cast<int>(i);
            lcdTextL(lcd, d.perModel[i].first, 8, y, c.on);
            lcdTextR(lcd, fmtTokens(d.perModel[i].second), 112, y, c.on);
        }
        if (d.perModel.empty()) lcdTextC(lcd, "IDLE", 60, 140, c.dim);
    } else if (page == 1) {
        row("WEEK RST", d.weekResetSeconds ? fmtLong(*d.weekResetSeconds) : "--", 28);
        row("SOURCE", d.live ? "LIVE API" : "LOCAL", 42);
        lcd.hrule(8, 111, 58, c.dim);
        lcdTextC(lcd, "LOCAL \u00b7 ~30 DAYS", 60, 60, c.dim);
        row("CLI 30D", fmtTokens(d.lifetime), 74);
        row("CACHE", d.cache ? "ON" : "OFF", 88);
        lcd.hrule(8, 111, 104, c.dim);
        lcdTextC(lcd, d.live ? "LIVE = OAUTH USAGE" : "EST = LOCAL TOKENS", 60, 108, c.dim);
        lcdTextC(lcd, "CLI = THIS PC ONLY", 60, 120, c.dim);
    } else if (page == 2) {
        // The longest pair just fits on one row: the key ends at column 48 and "5H WINDOW" starts
        // at 59.
        def("SESSION", "5H WINDOW", 24);
        def("WEEK", "7D WINDOW", 40);
        def("LIVE", "REAL USAGE", 56);
        def("EST", "LOCAL EST", 72);
        def("CLI", "THIS PC", 88);
        def("%", "FUEL LEFT", 104);
        lcd.hrule(8, 111, 122, c.dim);
        lcdTextC(lcd, "OAUTH + LOCAL", 60, 128, c.dim);
    } else if (page == 3) {
        drawLimitsPage(lcd, d, c);
    }
}

void drawSettingsScreen(const LCD& lcd, const std::vector<SettingRow>& rows, int selected,
                        const Theme& theme, bool live) {
    const ScreenColors c = ScreenColors::of(theme);
    lcdTextC(lcd, "SETTINGS", 60, 5, c.on);
    lcd.hrule(8, 111, 16, c.dim);
    for (size_t k = 0; k < rows.size(); ++k) {
        // Nine rows fit above the rule at 149: the ninth stands at 133 and its highlight ends at
        // 142, while a tenth would run across the rule.
        const int y = 21 + 14 * static_cast<int>(k);
        const SettingRow& r = rows[k];
        // A setting that matters only for estimates is marked "EST" and dimmed while live readings
        // are shown; it is still listed and can be selected.
        const bool marked = r.estOnly && live;
        const std::string value = marked ? r.value + " EST" : r.value;
        // An index outside the rows, such as -1, highlights nothing.
        if (static_cast<int>(k) == selected) {
            // The bar is painted first and the text set on it in the background colour. It spans
            // two rows above the letters to three below, leaving two blank rows before the next
            // bar's place.
            lcd.dotBlock(6, y - 2, 108, 12, c.on);
            lcdTextL(lcd, r.label, 10, y, c.bg);
            lcdTextR(lcd, value, 110, y, c.bg);
        } else {
            const QColor& rc = marked ? c.dim : c.on;
            lcdTextL(lcd, r.label, 10, y, rc);
            lcdTextR(lcd, value, 110, y, rc);
        }
    }
    lcd.hrule(8, 111, 149, c.dim);
    lcdTextC(lcd, "NEXT \u00b7 CHANGE", 60, 154, c.dim);
}

} // namespace gfx
