#include "gfx/Screens.hpp"

#include "DotMap.hpp"

#include <gtest/gtest.h>
#include <set>

using testsupport::DotMap;

namespace {

GaugeState gauge(double fraction, std::optional<int64_t> reset = std::nullopt) {
    GaugeState s;
    s.fraction = fraction;
    s.resetSeconds = reset;
    return s;
}

struct Palette {
    const Theme& t;
    gfx::ScreenColors c = gfx::ScreenColors::of(t);
    std::vector<std::pair<char, QColor>>
    keys(std::vector<std::pair<char, QColor>> more = {}) const {
        // Later keys win where colours coincide: on over accent, background over the rest.
        std::vector<std::pair<char, QColor>> k = more;
        for (const auto& e : std::vector<std::pair<char, QColor>>{
                 {'a', c.accent}, {'d', c.dim}, {'#', c.on}, {'.', c.bg}})
            k.push_back(e);
        return k;
    }
};

std::string column(const DotMap& m, int x, int y0, int y1,
                   const std::vector<std::pair<char, QColor>>& keys) {
    std::string s;
    for (const auto& r : m.rows(x, y0, 1, y1 - y0 + 1, keys)) s += r;
    return s;
}

// The small bar's twelve segments and the large bar's, as the screens place them.
const std::vector<std::pair<int, int>> kBar = {{28, 32}, {35, 39}, {42, 45}, {48, 52},
                                               {55, 59}, {62, 66}, {69, 72}, {75, 79},
                                               {82, 86}, {89, 93}, {96, 99}, {102, 106}};
const std::vector<std::pair<int, int>> kLarge = {{14, 19}, {22, 27}, {30, 34}, {37, 42},
                                                 {45, 50}, {53, 58}, {61, 65}, {68, 73},
                                                 {76, 81}, {84, 89}, {92, 96}, {99, 104}};

// Columns from..to with the first n segments lit.
std::string segments(const std::vector<std::pair<int, int>>& segs, int n, int from, int to,
                     char on) {
    std::string s;
    for (int x = from; x <= to; ++x) {
        char ch = '.';
        for (int i = 0; i < n; ++i)
            if (x >= segs[i].first && x <= segs[i].second) ch = on;
        s += ch;
    }
    return s;
}

TEST(GaugeScreen, HalfTankDialNeedleAndBars) {
    const Palette p{Theme::clarity()}; // its accent differs from its dots
    const DotMap m(p.c.bg, [](const gfx::LCD& l) {
        gfx::drawGaugeScreen(l, gauge(0.5, 4000), Theme::clarity(), true);
    });
    const auto k = p.keys();
    // Needle straight up from the hub into the top tick: column 28, rows 40 to 63.
    EXPECT_EQ(column(m, 28, 39, 64, k), "." + std::string(24, '#') + ".");
    // Dial: a plain dot in dim; the ends carry ticks in the on colour.
    EXPECT_EQ(m.rows(15, 44, 1, 1, k)[0], "d");
    EXPECT_EQ(m.rows(6, 62, 5, 1, k)[0], "#####");
    // The F is drawn after the tick and covers its outer end (columns 49 and 50).
    EXPECT_EQ(m.rows(46, 62, 5, 1, k)[0], "###dd");
    // No week reading: a dial without needle or hub, ticks in the accent colour.
    EXPECT_EQ(m.rows(91, 61, 3, 3, k), (std::vector<std::string>{"...", "...", "..."}));
    EXPECT_EQ(column(m, 92, 40, 44, k), "aaaaa");
    // Session bar: frame and six of twelve segments on rows 132 to 141.
    EXPECT_EQ(m.rows(26, 135, 85, 1, k)[0], "#" + segments(kBar, 6, 27, 109, '#') + "#");
    EXPECT_EQ(column(m, 30, 130, 143, k), "#." + std::string(10, '#') + ".#");
    // Week bar without a reading: a dim frame, no segments.
    EXPECT_EQ(m.rows(26, 150, 85, 1, k)[0], std::string(85, 'd'));
    EXPECT_EQ(m.rows(27, 155, 83, 1, k)[0], std::string(83, '.'));
    // "--" for the week percentage, dim, scale 2, centred on 92 at row 78: rows 84 and 85.
    EXPECT_EQ(m.rows(80, 84, 24, 1, k)[0],
              "." + std::string(10, 'd') + ".." + std::string(10, 'd') + ".");
}

TEST(GaugeScreen, FullTankAndWeekAboveOne) {
    const Palette p{Theme::pager()};
    GaugeState s = gauge(1);
    s.weekFraction = 1.2;
    s.weekResetSeconds = 190800;
    const DotMap m(p.c.bg,
                   [&](const gfx::LCD& l) { gfx::drawGaugeScreen(l, s, Theme::pager(), true); });
    const auto k = p.keys();
    // Needle pointing right into the F tick, whose end the letter covers.
    EXPECT_EQ(m.rows(27, 62, 27, 1, k)[0], std::string(22, '#') + "dddd.");
    EXPECT_EQ(m.rows(91, 62, 27, 1, k)[0], std::string(22, '#') + "dddd.");
    EXPECT_EQ(m.rows(27, 135, 83, 1, k)[0], segments(kBar, 12, 27, 109, '#'));
    EXPECT_EQ(m.rows(27, 155, 83, 1, k)[0], segments(kBar, 12, 27, 109, '#'));
}

TEST(GaugeScreen, LowFuelSegmentsBlink) {
    const Palette p{Theme::noir()};
    const struct {
        double fraction;
        bool blink;
        int lit;
    } cases[] = {{0.125, false, 0}, {0.125, true, 2},  {0.16, false, 2},
                 {0.04, true, 0},   {0.0417, true, 1}, {-0.2, true, 0}};
    for (const auto& c : cases) {
        const DotMap m(p.c.bg, [&](const gfx::LCD& l) {
            gfx::drawGaugeScreen(l, gauge(c.fraction), Theme::noir(), c.blink);
        });
        EXPECT_EQ(m.rows(27, 135, 83, 1, p.keys())[0], segments(kBar, c.lit, 27, 109, '#'))
            << c.fraction << " blink " << c.blink;
    }
}

TEST(GaugeScreenOP1, BadgeAndFillingArc) {
    const Palette p{Theme::op1()};
    const QColor session = gfx::opColor(0x4EC3E0, 1), live = gfx::opColor(0x3DBE52, 1),
                 est = gfx::opColor(0xF5A623, 1), text = gfx::opColor(0x0A0C10, 1);
    QColor faint = session;
    faint.setAlphaF(0.3f);
    QColor faintOverBg = p.c.bg;
    faintOverBg.setRgbF(p.c.bg.redF() * 0.7f + session.redF() * 0.3f,
                        p.c.bg.greenF() * 0.7f + session.greenF() * 0.3f,
                        p.c.bg.blueF() * 0.7f + session.blueF() * 0.3f);
    const auto k =
        p.keys({{'s', session}, {'L', live}, {'E', est}, {'t', text}, {'f', faintOverBg}});
    for (bool isLive : {true, false}) {
        GaugeState s = gauge(0.5);
        s.live = isLive;
        s.plan = "MAX5";
        const DotMap m(
            p.c.bg, [&](const gfx::LCD& l) { gfx::drawGaugeScreenOP1(l, s, Theme::op1(), true); });
        const int from = isLive ? 83 : 89;
        const char box = isLive ? 'L' : 'E';
        EXPECT_EQ(m.rows(from - 1, 112, 114 - from, 1, k)[0],
                  "." + std::string(111 - from + 1, box) + ".")
            << isLive;
        EXPECT_EQ(m.rows(from - 1, 122, 114 - from, 1, k)[0],
                  "." + std::string(111 - from + 1, box) + ".");
        EXPECT_EQ(m.rows(from, 123, 1, 1, k)[0], ".");
        // The badge text: its first letter's top row, three columns in.
        // The badge text is the screen's own dark: L's stem, E's top bar.
        EXPECT_EQ(m.rows(from + 2, 114, 3, 1, k)[0], isLive ? "L.L" : "E..") << isLive;
        // Arc at one half: d = 42 in colour, d = 132 faint.
        EXPECT_EQ(m.rows(12, 47, 1, 1, k)[0], "s");
        EXPECT_EQ(m.rows(43, 46, 1, 1, k)[0], "f");
    }
}

TEST(LargeScreen, HueSegmentsAndCountdown) {
    const Palette p{Theme::pager()};
    const struct {
        double fraction;
        bool blink;
        int lit;
        double hueDeg;
    } cases[] = {// Low fuel (below 0.16) flashes; 0.2 is not low.
                 {0.5, true, 6, 32},  {0.2, true, 2, 15.2}, {0.2, false, 2, 15.2},
                 {0.1, true, 1, 9.6}, {0.1, false, 0, 9.6}, {1.0, true, 12, 135}};
    for (const auto& c : cases) {
        const QColor fill = gfx::toQ(Color::hsb(c.hueDeg / 360, 0.85, 0.92));
        const auto k = p.keys({{'F', fill}});
        const DotMap m(p.c.bg, [&](const gfx::LCD& l) {
            gfx::drawGaugeLargeScreen(l, gauge(c.fraction), Theme::pager(), c.blink);
        });
        EXPECT_EQ(m.rows(13, 60, 93, 1, k)[0], segments(kLarge, c.lit, 13, 105, 'F')) << c.fraction;
        EXPECT_EQ(column(m, 12, 53, 73, k), "." + std::string(19, '#') + ".");
    }
    // A high-contrast theme fills with its dots' colour.
    const Palette hc{Theme::clarity()};
    const DotMap m(hc.c.bg, [](const gfx::LCD& l) {
        gfx::drawGaugeLargeScreen(l, gauge(1), Theme::clarity(), true);
    });
    EXPECT_EQ(m.rows(14, 60, 6, 1, hc.keys())[0], "######");
}

TEST(SettingsScreen, SelectedRowIsInverted) {
    const Palette p{Theme::noir()};
    std::vector<SettingRow> rows(9, SettingRow{"X", "Y", false});
    rows[1] = {"TANK", "15.0M", true};
    const DotMap m(p.c.bg, [&](const gfx::LCD& l) {
        gfx::drawSettingsScreen(l, rows, 8, Theme::noir(), true);
    });
    const auto k = p.keys();
    EXPECT_EQ(column(m, 8, 129, 150, k), ".." + std::string(12, '#') + "......d.");
    EXPECT_EQ(m.rows(5, 131, 110, 1, k)[0], "." + std::string(108, '#') + ".");
    // Inverted text on the bar: the top of the label "X" in the background colour.
    EXPECT_EQ(m.rows(9, 133, 7, 1, k)[0], "#.###.#");
    // The estimate-only row while live: " EST" added, dim; its value ends at column 109.
    EXPECT_EQ(m.rows(107, 35, 4, 1, k)[0], "ddd.");
}

TEST(StatsScreen, IdleAndModelLines) {
    const Palette p{Theme::noir()};
    StatsData d;
    d.plan = "PRO";
    const DotMap idle(p.c.bg,
                      [&](const gfx::LCD& l) { gfx::drawStatsScreen(l, d, Theme::noir(), 0); });
    // "IDLE" centred on 60 at row 140: columns 49 to 71, dim.
    EXPECT_EQ(idle.rows(48, 140, 25, 1, p.keys())[0], "..ddd..ddd...d.....ddddd.");
    d.perModel = {{"OPUS", 3000000}, {"SONNET", 2000000}, {"HAIKU", 1}};
    const DotMap models(p.c.bg,
                        [&](const gfx::LCD& l) { gfx::drawStatsScreen(l, d, Theme::noir(), 0); });
    EXPECT_EQ(models.rows(48, 140, 25, 1, p.keys())[0], std::string(25, '.'));
    EXPECT_EQ(models.rows(8, 138, 1, 1, p.keys())[0], "."); // "O" starts with a blank corner
    EXPECT_EQ(models.rows(9, 138, 1, 1, p.keys())[0], "#");
    EXPECT_EQ(models.rows(8, 162, 20, 1, p.keys())[0], std::string(20, '.')); // no third line
}

} // namespace

namespace {

using testsupport::rightStart;
using testsupport::textAt;

TEST(StatsScreen, PagesShowTheFigures) {
    const gfx::ScreenColors c = gfx::ScreenColors::of(Theme::noir());
    StatsData d;
    d.fraction = 0.625;
    d.budget = 15000000;
    d.resetSeconds = 4000;
    d.live = true;
    d.weekFraction = 0.87;
    d.plan = "PRO";
    d.used = 1234567;
    d.today = 999;
    d.lifetime = 2500;
    d.perModel = {{"OPUS", 3000000}};
    auto page = [&](int n) {
        return DotMap(c.bg,
                      [&](const gfx::LCD& l) { gfx::drawStatsScreen(l, d, Theme::noir(), n); });
    };
    const DotMap p0 = page(0);
    EXPECT_TRUE(textAt(p0, "STATS", 8, 5, c.on));
    EXPECT_TRUE(textAt(p0, "LIVE", rightStart("LIVE", 112), 5, c.dim));
    const struct {
        const char* label;
        const char* value;
        int y;
    } rows[] = {{"SESSION", "63% LEFT", 22}, {"5H LEFT", "9.4M", 34}, {"RESET", "1:06:40", 46},
                {"WEEK", "87% LEFT", 58},    {"PLAN", "PRO", 70},     {"CLI 5H", "1.2M", 100},
                {"CLI 24H", "999", 112}};
    for (const auto& r : rows) {
        EXPECT_TRUE(textAt(p0, r.label, 8, r.y, c.on));
        EXPECT_TRUE(textAt(p0, r.value, rightStart(r.value, 112), r.y, c.on));
    }
    EXPECT_TRUE(textAt(p0, "OPUS", 8, 138, c.on));
    EXPECT_TRUE(textAt(p0, "3.0M", rightStart("3.0M", 112), 138, c.on));

    d.live = false;
    d.weekFraction.reset();
    d.cache = true;
    const DotMap p1 = page(1);
    EXPECT_TRUE(textAt(p1, "STATS 2", 8, 5, c.on));
    EXPECT_TRUE(textAt(p1, "EST", rightStart("EST", 112), 5, c.dim));
    EXPECT_TRUE(textAt(p1, "--", rightStart("--", 112), 28, c.on));
    // A PC, not a Mac: centred on dot 60.
    const std::string pc = "CLI = THIS PC ONLY";
    EXPECT_TRUE(textAt(p1, pc, 60 - (6 * int(pc.size()) - 1) / 2, 120, c.dim));
    EXPECT_TRUE(textAt(p1, "LOCAL", rightStart("LOCAL", 112), 42, c.on));
    EXPECT_TRUE(textAt(p1, "2K", rightStart("2K", 112), 74, c.on));
    EXPECT_TRUE(textAt(p1, "ON", rightStart("ON", 112), 88, c.on));
    EXPECT_TRUE(textAt(p1, "EST = LOCAL TOKENS", 60 - (6 * 18 - 1) / 2, 108, c.dim));

    // The legend ignores the data.
    const DotMap legend = page(2);
    d = StatsData{};
    const DotMap legend2 = page(2);
    EXPECT_EQ(legend.img, legend2.img);
    EXPECT_TRUE(textAt(legend, "LEGEND", 60 - 35 / 2, 5, c.on));
    EXPECT_TRUE(textAt(legend, "FUEL LEFT", rightStart("FUEL LEFT", 112), 104, c.dim));
}

// Every limit in two rows: its name and what is left, then its reset and, for the one that
// binds, "BINDS".
TEST(StatsScreen, TheLimitsPage) {
    const gfx::ScreenColors c = gfx::ScreenColors::of(Theme::noir());
    StatsData d;
    d.live = true;
    const auto limit = [](const char* name, double fraction, std::optional<int64_t> reset) {
        GaugeLimit l;
        l.name = name;
        l.fraction = fraction;
        l.resetSeconds = reset;
        return l;
    };
    d.limits = {limit("Session", 0.71, 12300), limit("Weekly", 0.74, std::nullopt),
                limit("Fable weekly", 0, 273600)};
    d.binding = 2;
    auto page = [&] {
        return DotMap(c.bg,
                      [&](const gfx::LCD& l) { gfx::drawStatsScreen(l, d, Theme::noir(), 3); });
    };
    const DotMap m = page();
    EXPECT_TRUE(textAt(m, "LIMITS", 8, 5, c.on));
    EXPECT_TRUE(textAt(m, "LIVE", rightStart("LIVE", 112), 5, c.dim));
    const struct {
        const char* name;
        const char* left;
        const char* reset;
        int y;
    } rows[] = {{"SESSION", "71%", "RST 3H 25M", 22},
                {"WEEKLY", "74%", "RST --", 46},
                {"FABLE WEEKL", "0%", "RST 3D 4H", 70}}; // cut to leave room for "100%"
    for (const auto& r : rows) {
        EXPECT_TRUE(textAt(m, r.name, 8, r.y, c.on)) << r.name;
        EXPECT_TRUE(textAt(m, r.left, rightStart(r.left, 112), r.y, c.on)) << r.name;
        EXPECT_TRUE(textAt(m, r.reset, 8, r.y + 10, c.dim)) << r.name;
    }
    EXPECT_TRUE(textAt(m, "BINDS", rightStart("BINDS", 112), 80, c.accent));
    EXPECT_FALSE(textAt(m, "BINDS", rightStart("BINDS", 112), 32, c.accent));
    // Six fit; more are in the tooltip.
    d.limits.resize(7, limit("Other", 1, 60));
    EXPECT_TRUE(textAt(page(), "+ MORE IN TOOLTIP", 60 - (6 * 17 - 1) / 2, 166, c.dim));
    // Without a live reading there are no limits to show.
    d = StatsData{};
    const DotMap none = page();
    EXPECT_TRUE(textAt(none, "EST", rightStart("EST", 112), 5, c.dim));
    EXPECT_TRUE(textAt(none, "NO LIVE READING", 60 - (6 * 15 - 1) / 2, 60, c.dim));
}

TEST(StatsScreen, TokensLeftTruncate) {
    const gfx::ScreenColors c = gfx::ScreenColors::of(Theme::noir());
    StatsData d;
    d.fraction = 0.333;
    d.budget = 1000000;
    const DotMap m(c.bg, [&](const gfx::LCD& l) { gfx::drawStatsScreen(l, d, Theme::noir(), 0); });
    EXPECT_TRUE(textAt(m, "333K", rightStart("333K", 112), 34, c.on));
}

} // namespace

namespace {

TEST(ArcGauge, ThirtyOneDialDotsAndNothingElseWithoutAFraction) {
    const QColor bg(0, 0, 0), on(255, 255, 255), dim(100, 100, 100);
    const DotMap m(bg,
                   [&](const gfx::LCD& l) { gfx::arcGauge(l, 28, 62, 22, std::nullopt, on, dim); });
    const std::vector<std::pair<int, int>> dial = {
        {6, 62},  {6, 60},  {6, 57},  {7, 55},  {8, 53},  {9, 51},  {10, 49}, {12, 47},
        {13, 46}, {15, 44}, {17, 43}, {19, 42}, {21, 41}, {23, 40}, {26, 40}, {28, 40},
        {30, 40}, {33, 40}, {35, 41}, {37, 42}, {39, 43}, {41, 44}, {43, 46}, {44, 47},
        {46, 49}, {47, 51}, {48, 53}, {49, 55}, {50, 57}, {50, 60}, {50, 62}};
    // Ticks from inner to outer point, and the letters E and F, complete the picture.
    std::set<std::pair<int, int>> lit(dial.begin(), dial.end());
    for (int x = 6; x <= 10; ++x) lit.insert({x, 62});
    for (int x = 46; x <= 50; ++x) lit.insert({x, 62});
    for (int y = 40; y <= 44; ++y) lit.insert({28, y});
    const char* E[7] = {"11111", "10000", "10000", "11110", "10000", "10000", "11111"};
    const char* F[7] = {"11111", "10000", "10000", "11110", "10000", "10000", "10000"};
    for (int r = 0; r < 7; ++r)
        for (int c = 0; c < 5; ++c) {
            if (E[r][c] == '1') lit.insert({2 + c, 59 + r});
            if (F[r][c] == '1') lit.insert({49 + c, 59 + r});
        }
    for (int y = 30; y < 75; ++y)
        for (int x = 0; x < 60; ++x)
            EXPECT_EQ(!DotMap::near(m.at(x, y).rgba(), bg.rgba()), lit.count({x, y}) > 0)
                << x << "," << y;
    // At a quarter the needle ends at (round(28 + 17 cos 135), round(62 - 17 sin 135)).
    const DotMap q(bg, [&](const gfx::LCD& l) { gfx::arcGauge(l, 28, 62, 22, 0.25, on, dim); });
    EXPECT_TRUE(DotMap::near(q.at(16, 50).rgba(), on.rgba()));
    EXPECT_FALSE(DotMap::near(q.at(40, 50).rgba(), on.rgba()));
}

} // namespace
