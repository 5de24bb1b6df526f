// Every limit of a live reading: which one binds, and how the tank, the readout, the tooltip,
// the status-bar JSON and the notices follow it.
#include "core/gauge/LimitNotice.hpp"
#include "core/gauge/Readout.hpp"
#include "core/gauge/StatusLine.hpp"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

// The expected dates and reset times below are counted from this moment, so moving it changes the
// texts and the JSON.
const TimePoint kNow = *Time::parseTimestamp("2026-07-13T14:00:00Z"); // a Monday

// One row of a reading in short form. The name matters for a model's week and for an unknown kind;
// sessions and weeks leave it empty and still come out as "Session" and "Weekly".
struct L {
    LimitKind kind;
    const char* name;
    double used; // percent
    int64_t resetIn;
    bool active = false;
};

// Builds the state through Gauge::compute, so these tests cover the choice of the binding limit
// together with the texts made from it. lastModel is the model in use, which decides whether a
// week scoped to one model may bind.
GaugeState stateOf(const std::vector<L>& limits, const std::string& lastModel) {
    LiveUsage live;
    for (const L& l : limits) {
        LiveLimit x;
        x.kind = l.kind;
        x.name = l.name;
        x.utilization = l.used;
        x.resetsAt = kNow + std::chrono::seconds(l.resetIn);
        x.active = l.active;
        live.limits.push_back(x);
    }
    // The block used 100 of a budget of 1000, so the estimate is 90%. That figure shows up when no
    // live reading replaces it.
    UsageBlock b;
    b.start = kNow - std::chrono::hours(1);
    b.end = kNow + std::chrono::hours(4);
    b.lastActivity = kNow;
    b.used = 100;
    b.isActive = true;
    b.lastModel = lastModel;
    // An empty list stands for no reading at all, which is not the same as a reading without
    // limits.
    return Gauge::compute(b, live.limits.empty() ? std::nullopt : std::optional(live), 1000, "PRO",
                          kNow);
}

constexpr int64_t H = 3600, D = 86400;
using K = LimitKind;

// A limit marked active by the service wins, even over one with less left: the marked session
// binds at 71% although the week has 4%. With no mark, the least left wins among the session, the
// week and the week of the model in use; an unknown kind is passed over. Equal shares go to the
// session, except when both are spent: then the later reset binds, since work cannot go on before
// it.
TEST(Limits, TheBindingLimitDrivesTankReadoutAndClass) {
    const struct {
        const char* name;
        std::vector<L> limits;
        const char* model;
        const char* binding; // "" for none
        const char* readout; // menuWeekly on
        const char* level;
    } cases[] = {
        {"the session binds: as always",
         {{K::session, "", 29, 3 * H}, {K::week, "", 26, 4 * D}},
         "claude-opus-4-6",
         "Session",
         "71% \u00b7 74%",
         "ok"},
        {"the service marks a model's week active",
         {{K::session, "", 29, 3 * H},
          {K::week, "", 26, 4 * D},
          {K::modelWeek, "Fable", 100, 3 * D, true}},
         "claude-opus-4-6",
         "Fable weekly",
         "Fable 0% \u00b7 3D 0H",
         "empty"},
        {"the service marks the session active",
         {{K::session, "", 29, 3 * H, true}, {K::week, "", 96, 4 * D}},
         "",
         "Session",
         "71% \u00b7 4%",
         "ok"},
        {"none marked: the week has least left",
         {{K::session, "", 10, 3 * H}, {K::week, "", 88, 4 * D}},
         "",
         "Weekly",
         "W 12%",
         "low"},
        {"none marked: the week of the model in use",
         {{K::session, "", 10, 3 * H},
          {K::week, "", 20, 4 * D},
          {K::modelWeek, "Fable", 95, 3 * D}},
         "claude-fable-5",
         "Fable weekly",
         "Fable 5%",
         "low"},
        {"the model matched by family, whatever the case",
         {{K::session, "", 10, 3 * H}, {K::modelWeek, "OPUS 4.6", 95, 3 * D}},
         "claude-opus-4-6-20260101",
         "OPUS 4.6 weekly",
         "OPUS 5%",
         "low"},
        {"a scoped week for another model does not bind",
         {{K::session, "", 10, 3 * H},
          {K::week, "", 5, 4 * D},
          {K::modelWeek, "Fable", 100, 3 * D}},
         "claude-opus-4-6",
         "Session",
         "90% \u00b7 95%",
         "ok"},
        {"no model known: no scoped week binds",
         {{K::session, "", 10, 3 * H}, {K::modelWeek, "Fable", 100, 3 * D}},
         "",
         "Session",
         "90%",
         "ok"},
        {"an unknown kind binds only when marked",
         {{K::session, "", 10, 3 * H}, {K::other, "monthly_api", 100, 3 * D}},
         "",
         "Session",
         "90%",
         "ok"},
        {"a tie goes to the session",
         {{K::session, "", 26, 3 * H}, {K::week, "", 26, 4 * D}},
         "",
         "Session",
         "74% \u00b7 74%",
         "ok"},
        {"both spent: the one that refills last",
         {{K::session, "", 100, 3 * H}, {K::week, "", 100, 4 * D}},
         "",
         "Weekly",
         "W 0% \u00b7 4D 0H",
         "empty"},
        {"the session spent shows its refill as always",
         {{K::session, "", 100, 2 * H + 34 * 60}, {K::week, "", 20, 4 * D}},
         "",
         "Session",
         "\u21bb2:34 \u00b7 80%",
         "empty"},
        {"no live reading: the estimate, no binding", {}, "claude-fable-5", "", "90%", "ok"},
    };
    // The readout shows how the binding limit changes the text. With the session it is the
    // session's share and then the week's. Another limit is shown alone with its short name, "W
    // 12%", and once spent it gains its time to reset, "Fable 0% · 3D 0H".
    for (const auto& c : cases) {
        const GaugeState s = stateOf(c.limits, c.model);
        // The binding is an optional index into the state's own limits, so it is valid only
        // together with that list.
        EXPECT_EQ(s.binding ? s.limits[*s.binding].name : "", c.binding) << c.name;
        EXPECT_EQ(Readout::percentReadout(s, true), c.readout) << c.name;
        EXPECT_STREQ(StatusLine::level(s), c.level) << c.name;
        // The tank and the JSON's percentage follow the binding limit; the device's session
        // needle keeps the session.
        const double tank = s.binding ? s.limits[*s.binding].fraction : s.fraction;
        EXPECT_DOUBLE_EQ(s.tankFraction(), tank) << c.name;
        const auto j = nlohmann::json::parse(StatusLine::json(s));
        // The JSON carries a whole percentage, rounded from the same fraction the tank uses.
        EXPECT_EQ(j["percentage"], static_cast<int>(std::round(tank * 100))) << c.name;
        if (!c.limits.empty()) {
            // Relies on the session being the first limit in each row that has limits; a new row
            // has to keep to that order.
            EXPECT_NEAR(s.fraction, 1 - c.limits[0].used / 100, 1e-12) << c.name;
            EXPECT_EQ(j["binding"], c.binding) << c.name;
        } else {
            // Without a reading the JSON leaves the key out instead of giving an empty list.
            EXPECT_FALSE(j.contains("limits")) << c.name;
        }
    }
}

TEST(Limits, TooltipJsonAndSpokenTextListEveryLimit) {
    // The model's week is last in the reading but marked active. The tooltip and the spoken text
    // move it to the front, while the JSON keeps the order of the reading and marks it with its
    // active flag.
    GaugeState s = stateOf({{K::session, "", 29, 3 * H + 25 * 60},
                            {K::week, "", 26, 4 * D},
                            {K::modelWeek, "Fable", 100, 3 * D + 4 * H, true}},
                           "");
    // A monthly limit of 50, 12.5 used and 25 percent. It adds a line to the tooltip but nothing
    // to the spoken text.
    s.extra = ExtraUsage{50.0, 12.5, 25.0};
    // Words to read, in the tooltip and the spoken text; the short forms beside the icon.
    EXPECT_EQ(Readout::tooltipLines(s, true),
              (std::vector<std::string>{"Dramwell", "Fable 0% \u00b7 3D 4H",
                                        "Fable weekly: 0% left, resets in 3 days 4 hours (binds)",
                                        "Session: 71% left, resets in 3 hours 25 minutes",
                                        "Weekly: 74% left, resets in 4 days",
                                        "Extra usage on: 12.5 credits used of 50 a month (25%)"}));
    EXPECT_EQ(Readout::a11yReadout(s), "Fable weekly 0 percent left, resets in 3 days 4 hours, "
                                       "Session 71 percent left, resets in 3 hours 25 minutes, "
                                       "weekly 74 percent left");
    const auto j = nlohmann::json::parse(StatusLine::json(s));
    // Resets are given as absolute UTC times, not countdowns: 14:00 plus 3 h 25 min is 17:25 on
    // the same day.
    EXPECT_EQ(j["limits"], nlohmann::json::parse(R"([
        {"name":"Session","kind":"session","percentLeft":71,"resetsAt":"2026-07-13T17:25:00Z","active":false},
        {"name":"Weekly","kind":"week","percentLeft":74,"resetsAt":"2026-07-17T14:00:00Z","active":false},
        {"name":"Fable weekly","kind":"model_week","percentLeft":0,"resetsAt":"2026-07-16T18:00:00Z","active":true}])"));
    EXPECT_EQ(j["binding"], "Fable weekly");
    EXPECT_EQ(j["class"], nlohmann::json::array({"empty"}));
    // What the tray hands to "--status" carries it all.
    EXPECT_EQ(StatusLine::decode(StatusLine::encode(s)), s);
    // The room kept beside the icon fits the named readout.
    EXPECT_GE(Readout::labelGuide(s, true).size(), Readout::percentReadout(s, true).size());
    // While the session binds, the tooltip lists the limits and the readout is as always.
    const GaugeState common =
        stateOf({{K::session, "", 38, 2 * H + 30 * 60}, {K::week, "", 4, 3 * D}}, "");
    // The flag is off, so the short readout is "62%" without the week. The list below it still
    // names the week, because the flag governs the readout alone.
    EXPECT_EQ(Readout::tooltipLines(common, false),
              (std::vector<std::string>{"Dramwell", "62%",
                                        "Session: 62% left, resets in 2 hours 30 minutes (binds)",
                                        "Weekly: 96% left, resets in 3 days"}));
    EXPECT_EQ(Readout::labelGuide(common, true), Readout::widestReadout(true));
}

// A spent limit other than the session is announced once for its reset, provided that reset is
// more than 60 s away. The marker remembers the reset announced: one second off counts as told, a
// day off as a new one. A week with 10% left keeps the marker, and one with 80% left clears it.
TEST(LimitNotice, Decisions) {
    using A = LimitNotice::Action;
    using std::chrono::seconds;
    const TimePoint none{};
    const auto in = [](int64_t s) { return kNow + seconds(s); };
    // Neither marked active nor matched to a model in use, so this week does not bind in these
    // states. It is announced all the same: the notice looks beyond the binding limit.
    const std::vector<L> spentFable = {{K::session, "", 10, H},
                                       {K::modelWeek, "Fable", 100, 3 * D}};
    const struct {
        const char* name;
        std::vector<L> limits;
        bool on;
        TimePoint marker;
        LimitNotice::Decision want;
    } cases[] = {
        {"a model's week spent",
         spentFable,
         true,
         none,
         {A::Announce, "Fable weekly", seconds(3 * D), in(3 * D)}},
        {"told already", spentFable, true, in(3 * D - 1), {}},
        {"its reset moved",
         spentFable,
         true,
         in(2 * D),
         {A::Announce, "Fable weekly", seconds(3 * D), in(3 * D)}},
        {"an old marker",
         spentFable,
         true,
         in(-10),
         {A::Announce, "Fable weekly", seconds(3 * D), in(3 * D)}},
        {"the week spent",
         {{K::session, "", 10, H}, {K::week, "", 100, 2 * D}},
         true,
         none,
         {A::Announce, "Weekly", seconds(2 * D), in(2 * D)}},
        {"the session spent is the refill rule's",
         {{K::session, "", 100, H}, {K::week, "", 20, 2 * D}},
         true,
         in(99),
         {A::Clear, {}, seconds(0), none}},
        {"a refill too close to tell",
         {{K::session, "", 10, H}, {K::week, "", 100, 60}},
         true,
         none,
         {}},
        {"low but not spent",
         {{K::session, "", 10, H}, {K::week, "", 90, 2 * D}},
         true,
         in(99),
         {}},
        {"refilled",
         {{K::session, "", 10, H}, {K::week, "", 20, 7 * D}},
         true,
         in(-1),
         {A::Clear, {}, seconds(0), none}},
        {"no reading says nothing of a refill", {}, true, in(99), {}},
        {"off", spentFable, false, in(99), {A::RemoveAndClear, {}, seconds(0), none}},
    };
    // The marker and the time are passed in and the next marker comes back in the decision, so the
    // rows do not affect each other.
    for (const auto& c : cases)
        EXPECT_EQ(LimitNotice::check(stateOf(c.limits, ""), c.on, c.marker, kNow), c.want)
            << c.name;
}

// The text gives local time, so the zone is fixed for the check: Berlin is two hours ahead of UTC
// in July, which turns 12:00Z into 14:00.
TEST(LimitNotice, TextsInLocalTime) {
    const char* before = std::getenv("TZ");
    // Copied before setenv, which may invalidate the pointer that getenv returned.
    const std::string saved = before ? before : "";
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    // Not fatal on failure, so the zone is put back below in either case.
    EXPECT_EQ(
        LimitNotice::reachedText("Fable weekly", *Time::parseTimestamp("2026-07-16T12:00:00Z")),
        "Fable weekly limit reached \u2014 refills Thu 14:00");
    // An unset TZ and an empty one mean different things to the C library, so a variable that was
    // not there is removed again.
    if (before)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    // Makes the C library read the restored zone, or later tests in this process could still run
    // on Berlin time.
    tzset();
    EXPECT_EQ(LimitNotice::refilledBody("Fable weekly"),
              "The Fable weekly limit just reset \u2014 you're topped up again.");
}

} // namespace
