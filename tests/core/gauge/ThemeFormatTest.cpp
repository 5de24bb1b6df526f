/*
 * Checks how numbers and durations are written and spoken, what the table of themes holds, and the
 * colour arithmetic beneath it. The format functions share one signature and so one table of
 * cases. The themes are checked for order, lookup, flags and a sample of colours, the last by way
 * of Color::rgb255, which the final test ties to Color::hex.
 */
#include "core/gauge/Format.hpp"
#include "core/gauge/Theme.hpp"

#include <gtest/gtest.h>
#include <set>

namespace {

TEST(Formats, Table) {
    // Exact halves go to the even digit: 1500 and 2500 both give 2K, and 1250000 gives 1.2M.
    // fmtTokens picks its unit before rounding, so 999500 becomes 1000K, where spokenTokens says 1
    // million. Negative counts get no unit. fmtLong drops seconds, and minutes too once there are
    // days.
    const struct {
        std::string (*fn)(int64_t);
        int64_t in;
        const char* out;
    } cases[] = {
        {fmtTokens, 0, "0"},
        {fmtTokens, 999, "999"},
        {fmtTokens, 1000, "1K"},
        {fmtTokens, 1499, "1K"},
        {fmtTokens, 1500, "2K"},
        {fmtTokens, 2500, "2K"},
        {fmtTokens, 999499, "999K"},
        {fmtTokens, 999500, "1000K"},
        {fmtTokens, 1000000, "1.0M"},
        {fmtTokens, 1250000, "1.2M"},
        {fmtTokens, 1350000, "1.4M"},
        {fmtTokens, 15000000, "15.0M"},
        {fmtTokens, 200000000, "200.0M"},
        {fmtTokens, -5000, "-5000"},
        {fmtClock, 0, "0:00"},
        {fmtClock, 59, "0:59"},
        {fmtClock, 3599, "59:59"},
        {fmtClock, 3600, "1:00:00"},
        {fmtClock, 18000, "5:00:00"},
        {fmtClock, 93784, "26:03:04"},
        {fmtClock, 245, "4:05"},
        {fmtClock, 4000, "1:06:40"},
        {fmtLong, 0, "0M"},
        {fmtLong, 59, "0M"},
        {fmtLong, 3599, "59M"},
        {fmtLong, 3600, "1H 0M"},
        {fmtLong, 12300, "3H 25M"},
        {fmtLong, 86399, "23H 59M"},
        {fmtLong, 86400, "1D 0H"},
        {fmtLong, 190800, "2D 5H"},
        {fmtLong, 604800, "7D 0H"},
        {spokenTokens, 999, "999"},
        {spokenTokens, 15000, "15 thousand"},
        {spokenTokens, 999499, "999 thousand"},
        {spokenTokens, 999500, "1 million"},
        {spokenTokens, 1500000, "1.5 million"},
        {spokenTokens, 6000000, "6 million"},
        {spokenTokens, 12340000, "12.3 million"},
        {spokenDuration, 0, "less than a minute"},
        {spokenDuration, 59, "less than a minute"},
        {spokenDuration, 60, "1 minute"},
        {spokenDuration, 3599, "59 minutes"},
        {spokenDuration, 3600, "1 hour"},
        {spokenDuration, 3960, "1 hour 6 minutes"},
        {spokenDuration, 7260, "2 hours 1 minute"},
        {spokenDuration, 86399, "23 hours 59 minutes"},
        {spokenDuration, 86400, "1 day"},
        {spokenDuration, 273600, "3 days 4 hours"},
        {spokenDuration, 604800, "7 days"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.fn(c.in), c.out) << c.in;
}

TEST(Themes, OrderLookupAndFlags) {
    const auto& all = Theme::all();
    std::vector<std::string> ids;
    for (const auto& t : all) ids.push_back(t.id);
    // The order matters beyond this list: the THEME settings row steps through the themes in it,
    // from amber back to clarity.
    EXPECT_EQ(ids, (std::vector<std::string>{"clarity", "pager", "noir", "op1", "ps2", "xbox",
                                             "xray", "aqua", "smoke", "amber"}));
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), 10u);
    // Compares the whole theme, so a lookup that found another entry would fail even if only one
    // colour differed.
    for (const auto& t : all) EXPECT_EQ(Theme::by(t.id), t) << t.id;
    // Ids match exactly, so a capital letter or a trailing space is enough to miss. A miss gives
    // noir, which is not the first theme.
    for (const char* miss : {"Noir", "noir ", "", "ultra", "CLARITY"})
        EXPECT_EQ(Theme::by(miss).id, "noir") << miss;

    const struct {
        const char* id;
        const char* name;
        Emblem emblem;
        bool translucent;
        double frost;
        bool a11y, reflective, opStyle;
    } flags[] = {
        {"clarity", "Clarity", Emblem::none, false, 0.05, true, false, false},
        {"pager", "Pager", Emblem::pager, false, 0.05, false, true, false},
        {"noir", "Noir", Emblem::pager, false, 0.05, false, true, false},
        {"op1", "OP-1", Emblem::op1, false, 0.05, false, false, true},
        {"ps2", "PS2", Emblem::ps2, false, 0.05, false, true, false},
        {"xbox", "Xbox", Emblem::xbox, false, 0.05, false, true, false},
        {"xray", "X-Ray", Emblem::powerRing, true, 0.05, false, true, false},
        {"aqua", "Aqua", Emblem::powerRing, true, 0.05, false, true, false},
        {"smoke", "Smoke", Emblem::powerRing, true, 0.16, false, true, false},
        {"amber", "Amber", Emblem::powerRing, true, 0.05, false, true, false},
    };
    for (const auto& f : flags) {
        const Theme t = Theme::by(f.id);
        EXPECT_EQ(t.name, f.name);
        EXPECT_EQ(t.emblem, f.emblem) << f.id;
        EXPECT_EQ(t.translucent, f.translucent) << f.id;
        // Compared exactly, not within a tolerance, so the theme has to hold the very value
        // written here.
        EXPECT_EQ(t.frost, f.frost) << f.id;
        EXPECT_EQ(t.a11y, f.a11y) << f.id;
        EXPECT_EQ(t.reflective, f.reflective) << f.id;
        EXPECT_EQ(t.opStyle, f.opStyle) << f.id;
        // False for every theme, so it is checked here and has no column in the table.
        EXPECT_FALSE(t.meshScreen) << f.id;
    }
}

TEST(Themes, SampledColours) {
    // A column of values per theme spot-checks the table, alpha 1 throughout.
    const struct {
        const char* id;
        // A pointer to member, so that each row can name the colour it checks; the loop reads it
        // with .* from the theme looked up.
        Color Theme::*field;
        int r, g, b;
    } cases[] = {
        {"clarity", &Theme::lcdAccent, 255, 179, 0}, {"clarity", &Theme::bezel, 0, 0, 0},
        {"op1", &Theme::metal, 227, 228, 231},       {"op1", &Theme::lcdAccent, 224, 85, 154},
        {"pager", &Theme::lcdBG, 169, 180, 155},     {"noir", &Theme::metalLo, 5, 5, 6},
        {"ps2", &Theme::edge, 54, 67, 94},           {"xbox", &Theme::btnGlyph, 154, 214, 43},
        {"xray", &Theme::edge, 124, 255, 74},        {"aqua", &Theme::lcdGlow, 134, 216, 238},
        {"smoke", &Theme::screwHi, 57, 64, 68},      {"amber", &Theme::brand, 255, 217, 138},
        {"amber", &Theme::lcdDim, 94, 84, 62},       {"pager", &Theme::bezelInner, 5, 5, 6},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Theme::by(c.id).*c.field, Color::rgb255(c.r, c.g, c.b)) << c.id;
    // Only op1 has a light body; accents differ from the dots only in clarity and op1.
    for (const auto& t : Theme::all()) {
        // Brightness is that of the strongest channel: op1's metal has 231 of 255, about 0.91, and
        // every other theme's has to be at most half.
        EXPECT_EQ(t.metal.brightness() > 0.5, t.id == "op1") << t.id;
        EXPECT_EQ(t.lcdAccent == t.lcdOn, t.id != "clarity" && t.id != "op1") << t.id;
        EXPECT_EQ(t.metalHi.a, 1.0);
    }
}

TEST(Colors, HsbBlendBrightness) {
    // With saturation 0.85 and brightness 0.92, the strongest channel is 0.92 * 255 = 234.6 and
    // the weakest 0.15 of that, about 35.2. The table holds whole numbers, hence the tolerance of
    // 0.6 below. Hue 1.0 comes round to the same red as 0.
    const struct {
        double h;
        int r, g, b;
    } hues[] = {{0, 235, 35, 35},
                {120.0 / 360, 35, 235, 35},
                {240.0 / 360, 35, 35, 235},
                {60.0 / 360, 235, 235, 35},
                {1.0, 235, 35, 35}};
    for (const auto& h : hues) {
        const Color c = Color::hsb(h.h, 0.85, 0.92);
        EXPECT_NEAR(c.r * 255, h.r, 0.6) << h.h;
        EXPECT_NEAR(c.g * 255, h.g, 0.6) << h.h;
        EXPECT_NEAR(c.b * 255, h.b, 0.6) << h.h;
    }
    // Goes a quarter of the way to the second colour, alpha included: green 0.25 * 0.5 = 0.125,
    // alpha 1 - 0.25 = 0.75. These fractions are exact in binary, so plain equality works.
    const Color mid = Color{0, 0, 0, 1}.blended(0.25, Color{1, 0.5, 0, 0});
    EXPECT_EQ(mid, (Color{0.25, 0.125, 0, 0.75}));
    EXPECT_EQ(Color::rgb255(10, 200, 30).brightness(), 200 / 255.0);
    // The bytes run red, green, blue from the top: 4E is 78, C3 is 195 and E0 is 224.
    EXPECT_EQ(Color::hex(0x4EC3E0), Color::rgb255(78, 195, 224));
}

} // namespace
