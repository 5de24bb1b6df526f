/*
 * Checks the settings screen's logic: what each row shows and says aloud, which tank size a live
 * reading suggests, and how pressing a row changes the stored settings. Each test opens a Store on
 * paths inside its own temporary folder and passes in a GaugeState for the live reading. Rows are
 * addressed by their index, in the order the first test lists them, so adding or moving a row
 * shifts the numbers used throughout.
 */
#include "core/gauge/SettingRows.hpp"
#include "core/settings/Store.hpp"

#include "support/TestSupport.hpp"

#include <gtest/gtest.h>

using testsupport::TempDir;
using testsupport::writeFile;

namespace {

struct RowsFixture : ::testing::Test {
    TempDir dir;
    // Built from dir, so dir has to stay declared above it: members are initialised in the order
    // of their declaration.
    Store::Locations where{dir / "settings.json", dir / "claude.json", dir / "projects"};
    // Sets just the two figures the tank suggestion is worked out from, the share left and the
    // tokens used.
    GaugeState live(double fraction, int64_t used) {
        GaugeState s;
        s.live = true;
        s.fraction = fraction;
        s.used = used;
        return s;
    }
};

TEST_F(RowsFixture, RowsShowTheSettings) {
    // The rate limit tier in this file is what lets the automatic plan show as MAX20, with its
    // tank of 200 million.
    writeFile(where.claudeConfig, R"({"oauthAccount":{"organizationRateLimitTier":"max_20x"}})");
    Store s(where);
    const auto rows = SettingRows::settingRows(s, GaugeState{});
    // As the screen shows them, and in words for a screen reader.
    const std::vector<SettingRow> want = {
        {"PLAN", "AUTO MAX20", false, "Plan: automatic, MAX20"},
        {"TANK", "200.0M", true, "Tank: 200 million tokens"},
        {"AUTO TANK", "NO LIVE", false, "Auto tank: no live reading"},
        {"WINDOW", "5H", true, "Window: 5 hours"},
        {"CACHE", "OFF", false, "Cache reads: off"},
        {"MENU 7D", "OFF", false, "Weekly in the menu: off"},
        {"NOTIFY", "OFF", false, "Notify on refill: off"},
        {"BIG TEXT", "OFF", false, "Large print: off"},
        {"THEME", "CLARITY", false, "Theme: Clarity"},
    };
    EXPECT_EQ(rows, want);
    s.set(Settings::themeID, "op1");
    // Hours are cut, not rounded: 1.9 reads as 1, and the spoken form then takes the singular
    // "hour".
    s.set(Settings::windowHours, 1.9);
    s.set(Settings::planID, "max5");
    s.set(Settings::includeCacheReads, true);
    const auto changed = SettingRows::settingRows(s, GaugeState{});
    EXPECT_EQ(changed[8].value, "OP-1");
    EXPECT_EQ(changed[3].value, "1H");
    EXPECT_EQ(changed[3].said, "Window: 1 hour");
    EXPECT_EQ(changed[0].said, "Plan: MAX5");
    EXPECT_EQ(changed[4].said, "Cache reads: on");
    // Live: the auto tank's words, and the rows that only the estimate uses said as such.
    const auto lowUse = SettingRows::settingRows(s, live(0.99, 5));
    EXPECT_EQ(lowUse[2].value, "LOW USE");
    EXPECT_EQ(lowUse[2].said, "Auto tank: low use");
    EXPECT_EQ(lowUse[1].said, "Tank: 200 million tokens, for the estimate only");
    EXPECT_EQ(lowUse[3].said, "Window: 1 hour, for the estimate only");
    EXPECT_EQ(SettingRows::settingRows(s, live(0.8, 3000000))[2].said,
              "Auto tank: 15 million tokens");
}

TEST_F(RowsFixture, AutoTankSuggestion) {
    // The suggestion is the tokens used divided by the share used, rounded to whole millions: at
    // 0.8 left, 3 million / 0.2 gives 15 million. With only 0.025 of the limit used there is no
    // answer, as the division would magnify small errors. No use at all, or no live reading, gives
    // none either.
    const struct {
        double fraction;
        int64_t used;
        bool isLive;
        std::optional<int64_t> want;
    } cases[] = {
        {0.8, 3000000, true, 15000000},       {0.99, 3000000, true, std::nullopt},
        {0.975, 3000000, true, std::nullopt}, {0.5, 400000, true, 1000000},
        {0.2, 300000000, true, 375000000},    {0.5, 300000000, true, 500000000},
        {0.8, 3000000, false, std::nullopt},  {0.8, 0, true, std::nullopt},
        {1.0, 5, true, std::nullopt},         {-0.5, 7000000, true, 7000000}, // c = 1 below zero
        {0.5, 750000, true, 2000000}, // 1.5 million rounds away from zero
    };
    for (const auto& c : cases) {
        GaugeState s = live(c.fraction, c.used);
        // live() marks every state as live, so the case's own flag has to be put in afterwards.
        s.live = c.isLive;
        EXPECT_EQ(SettingRows::autoTankSuggestion(s), c.want) << c.fraction << " " << c.used;
    }
}

TEST_F(RowsFixture, ChangeCyclesEachRow) {
    writeFile(where.claudeConfig, R"({"oauthAccount":{"organizationRateLimitTier":"max_20x"}})");
    Store s(where);
    // Counts how often the callback given to changeSetting runs.
    int auths = 0;
    auto change = [&](int row, const GaugeState& g = GaugeState{}) {
        SettingRows::changeSetting(s, g, row, [&] { ++auths; });
    };
    // PLAN: auto -> free (budget follows) ... api -> auto (the detected plan's budget).
    change(0);
    EXPECT_EQ(s.get(Settings::planID), "free");
    EXPECT_EQ(s.get(Settings::budget), 2000000);
    for (const char* id : {"pro", "max5", "max20", "api", "auto"}) {
        change(0);
        EXPECT_EQ(s.get(Settings::planID), id);
    }
    EXPECT_EQ(s.get(Settings::budget), 200000000);
    s.set(Settings::planID, "ultra"); // not in the list: counts as "auto"
    change(0);
    EXPECT_EQ(s.get(Settings::planID), "free");

    // A size between two steps moves to the next larger one, 20 million to 30 million. The last
    // step and sizes above it wrap to 1 million. A size below the first step counts as the first,
    // so 1 goes to 2 million.
    const struct {
        int64_t from, to;
    } tanks[] = {{15000000, 30000000}, {20000000, 30000000}, {200000000, 1000000},
                 {250000000, 1000000}, {1, 2000000},         {1000000, 2000000}};
    for (const auto& t : tanks) {
        s.set(Settings::budget, t.from);
        change(1);
        EXPECT_EQ(s.get(Settings::budget), t.to) << t.from;
    }
    // A budget that no step yields, so the 15 million below can only come from the suggestion.
    s.set(Settings::budget, 7);
    change(2, live(0.8, 3000000));
    EXPECT_EQ(s.get(Settings::budget), 15000000);
    change(2, live(0.99, 3000000)); // no suggestion: unchanged
    EXPECT_EQ(s.get(Settings::budget), 15000000);

    // Here a value past the end counts as the first step: 30 goes to 2, while 24, the last step,
    // wraps to 1. The tank differs, as 250 million wraps just like 200 million.
    const struct {
        double from, to;
    } windows[] = {{5, 6}, {7, 12}, {24, 1}, {30, 2}, {0.5, 2}, {1, 2}};
    for (const auto& w : windows) {
        s.set(Settings::windowHours, w.from);
        change(3);
        EXPECT_EQ(s.get(Settings::windowHours), w.to) << w.from;
    }
    change(4);
    EXPECT_TRUE(s.get(Settings::includeCacheReads));
    change(5);
    EXPECT_TRUE(s.get(Settings::menuWeekly));
    change(6);
    EXPECT_TRUE(s.get(Settings::notifyOnReset));
    // One call in all: none of the rows pressed before this one ran the callback.
    EXPECT_EQ(auths, 1);
    change(6);
    EXPECT_FALSE(s.get(Settings::notifyOnReset));
    EXPECT_EQ(auths, 1); // turning it off asks nothing
    change(7);
    EXPECT_TRUE(s.get(Settings::largePrint));

    s.set(Settings::themeID, "amber");
    change(8);
    EXPECT_EQ(s.get(Settings::themeID), "clarity");
    // An unknown theme counts as the first in the list, so the press lands on the second. It does
    // not go on from noir, the fallback of Theme::by.
    s.set(Settings::themeID, "gone");
    change(8);
    EXPECT_EQ(s.get(Settings::themeID), "pager");

    // Rows 9 and -1 lie just outside the valid 0 to 8 and must change nothing. The budget is
    // compared with a second Store on the same paths, opened before the two presses.
    const Store before(where);
    change(9);
    change(-1);
    EXPECT_EQ(s.get(Settings::themeID), "pager");
    EXPECT_EQ(s.get(Settings::budget), before.get(Settings::budget));
}

} // namespace
