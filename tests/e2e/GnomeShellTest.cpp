// The program in a real GNOME Shell with the AppIndicator extension, on X11 and on Wayland
// (the program under Xwayland), proven by what the shell itself shows and does.
#include "GnomeShell.hpp"
#include "StatusItem.hpp"

#include "core/system/Clock.hpp"
#include "support/LoopbackServer.hpp"
#include "support/UsageAnswer.hpp"

#include <filesystem>
#include <gtest/gtest.h>

using namespace desktop;
using namespace testsupport;

namespace {

const std::vector<std::string> kEntries{
    "Show Gauge", "Refresh Now", "Show Mini Player", "Open at Login", "", "Quit Dramwell"};

// Clicks an entry of the item's menu; true once the menu has closed after it.
bool clickEntry(const std::string& label) {
    if (!gnome::openMenu()) return false;
    // The shell draws the menu before the entries it asks the program for have come.
    std::optional<gnome::Entry> e;
    if (!waitUntil([&] { return (e = gnome::entry(label)).has_value(); }, 3000)) return false;
    gnome::click(e->at.cx(), e->at.cy());
    return waitUntil([] { return !gnome::menuOpen(); }, 3000);
}

std::optional<gnome::Window> popupWindow() {
    const auto w = gnome::window("Dramwell");
    if (w && w->frame.w == 360 && w->frame.h == 660) return w;
    return std::nullopt;
}

// The label, the menu as the shell draws it, its entries at work and following the state,
// the mini player above other windows, and Quit.
TEST(Gnome, ItemLabelAndAMenuThatFollowsTheState) {
    Home home;
    App app(home);
    std::optional<gnome::Item> item;
    ASSERT_TRUE(waitUntil([&] { return (item = gnome::item()) && item->label == " 62%"; }, 15000))
        << (item ? item->label : "no item") << app.err();
    EXPECT_LE(item->at.y + item->at.h, gnome::topBarHeight()) << "in the top bar";
    // Past the time a missing panel is waited for: the item shown, no stand-in comes.
    spin(6500);
    EXPECT_FALSE(gnome::window("Dramwell Mini Player")) << "a stand-in beside the item";

    ASSERT_TRUE(gnome::openMenu());
    std::vector<std::string> labels;
    for (const auto& e : gnome::menu()) labels.push_back(e.label);
    EXPECT_EQ(labels, kEntries);
    EXPECT_EQ(gnome::entry("Open at Login")->ornament, 0);

    ASSERT_TRUE(clickEntry("Show Mini Player"));
    std::optional<gnome::Window> mini;
    ASSERT_TRUE(waitUntil(
        [&] { return (mini = gnome::window("Dramwell Mini Player")).has_value(); }, 5000));
    EXPECT_TRUE(mini->above) << "kept above other windows";
    ASSERT_TRUE(gnome::openMenu());
    // GNOME 48 asks the entries' properties again as the menu opens, and shows them a moment
    // later; GNOME 43 before it opens.
    EXPECT_TRUE(waitUntil([] { return gnome::entry("Hide Mini Player").has_value(); }, 3000))
        << "the label the shell shows follows";
    EXPECT_FALSE(gnome::entry("Show Mini Player"));

    gnome::click(gnome::entry("Open at Login")->at.cx(), gnome::entry("Open at Login")->at.cy());
    EXPECT_TRUE(waitUntil([] { return !gnome::menuOpen(); }, 3000));
    ASSERT_TRUE(gnome::openMenu());
    EXPECT_TRUE(waitUntil([] { return gnome::entry("Open at Login")->ornament == 2; }, 3000))
        << "the check mark follows";
    EXPECT_TRUE(
        std::filesystem::exists(home.dir / ".config/autostart/org.dramwell.Dramwell.desktop"));
    gnome::key("Escape");
    // Until the shell has closed it, the next look finds the menu still open and clicks into
    // one that is closing.
    ASSERT_TRUE(waitUntil([] { return !gnome::menuOpen(); }, 3000));

    ASSERT_TRUE(clickEntry("Quit Dramwell"));
    EXPECT_EQ(app.waitExit(5000), 0) << app.err();
    EXPECT_TRUE(waitUntil([] { return !gnome::item(); }, 5000)) << "the item leaves the bar";
}

// The limit that binds, as the shell shows it beside the icon, in the item's tooltip and in
// "--status --json": the one the service marks, else the least left of the session, the week
// and the week of the model the logs show in use. A spent model week is told once.
TEST(Gnome, TheLimitThatBindsIsNamedBesideTheIcon) {
    UsageAnswer a;
    a.modelWeek = 100;
    a.modelActive = true;
    a.modelIn = 3 * 86400 + 1800; // "3D 0H" for half an hour
    LoopbackServer server(200, a.body());
    Home home(5'700'000, server.base(), R"(,"notifyOnReset":true)");
    App app(home);
    std::optional<gnome::Item> item;
    const auto labelIs = [&](const std::string& want) {
        return waitUntil([&] { return (item = gnome::item()) && item->label == want; }, 15000);
    };
    ASSERT_TRUE(labelIs(" Fable 0% \u00b7 3D 0H")) << (item ? item->label : "no item") << app.err();
    std::optional<std::pair<QString, QString>> tip;
    EXPECT_TRUE(waitUntil(
        [&] {
            return (tip = registeredToolTip()) &&
                   tip->second.startsWith("Fable 0% \u00b7 3D 0H\nFable weekly: 0% left, resets in "
                                          "3 days (binds)\nSession: 71% left, resets in ");
        },
        5000))
        << (tip ? tip->second.toStdString() : "no tooltip");
    auto [known, r] = statusHolding(home, "Fable weekly", 5000);
    ASSERT_TRUE(known) << r.out;
    auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["binding"], "Fable weekly");
    EXPECT_EQ(j["class"], nlohmann::json::array({"empty"}));
    EXPECT_EQ(j["percentage"], 0);
    ASSERT_EQ(j["limits"].size(), 3u);
    EXPECT_EQ(j["limits"][2]["active"], true);
    const char* log = std::getenv("DRAMWELL_NOTIFY_LOG");
    ASSERT_TRUE(log);
    EXPECT_TRUE(waitUntil(
        [&] {
            return readFile(log).find("string \"Fable weekly limit reached \u2014 refills ") !=
                   std::string::npos;
        },
        5000));

    // Nothing marked, and the logs show Opus in use: Fable's week does not bind.
    a.modelWeek = 95;
    a.modelActive = false;
    server.setResponse(200, a.body());
    ASSERT_TRUE(gnome::openMenu());
    const auto refresh = gnome::entry("Refresh Now");
    ASSERT_TRUE(refresh);
    gnome::click(refresh->at.cx(), refresh->at.cy());
    EXPECT_TRUE(labelIs(" 71%")) << (item ? item->label : "no item");
    std::tie(known, r) = statusHolding(home, "\"binding\":\"Session\"", 5000);
    EXPECT_TRUE(known) << r.out;
    // Claude Code switches to Fable: its week binds.
    const std::string now = Time::formatUTC(Clock::system().now());
    appendFile(home.dir / ".claude/projects/p/s.jsonl",
               usageLine(now.substr(0, 10) + "T" + now.substr(11, 8) + ".000Z", "claude-fable-5",
                         1000, 10) +
                   "\n");
    EXPECT_TRUE(labelIs(" Fable 5%")) << (item ? item->label : "no item");
    std::tie(known, r) = statusHolding(home, "\"binding\":\"Fable weekly\"", 5000);
    EXPECT_TRUE(known) << r.out;
    // Told once: the calls to the notification service's name that say it (GNOME 48 hands each
    // on to the shell in a second call, which the log holds too).
    const std::string text = readFile(log);
    int told = 0;
    for (size_t at = 0; (at = text.find("method call", at)) != std::string::npos; ++at) {
        const std::string call = text.substr(at, text.find("method call", at + 1) - at);
        if (call.find("destination=org.freedesktop.Notifications ") != std::string::npos &&
            call.find("limit reached") != std::string::npos)
            ++told;
    }
    EXPECT_EQ(told, 1) << text;
}

// However it was opened, the popup opens at the item below the top bar, takes the keyboard
// and closes on Escape, on a click elsewhere and on a click on the item: ten of ten times.
TEST(Gnome, PopupOpensAtTheItemAndCloses) {
    Home home;
    App app(home);
    std::optional<gnome::Item> item;
    ASSERT_TRUE(waitUntil([&] { return (item = gnome::item()) && item->label == " 62%"; }, 15000))
        << app.err();
    const int bar = gnome::topBarHeight();
    auto env = home.env();
    for (const char* k : {"DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR",
                          "XDG_CURRENT_DESKTOP", "XDG_SESSION_TYPE", "WAYLAND_DISPLAY"})
        if (const char* v = std::getenv(k)) env.push_back(std::string(k) + "=" + v);

    const char* openers[] = {"Show Gauge", "double click", "second start"};
    const char* closers[] = {"Escape", "click elsewhere", "click on the item"};
    int good = 0;
    for (int round = 0; round < 10; ++round) {
        const std::string how = std::string(openers[round % 3]) + " / " + closers[(round / 3) % 3];
        if (round % 3 == 0) {
            ASSERT_TRUE(clickEntry("Show Gauge")) << how;
        } else if (round % 3 == 1) {
            gnome::doubleClick(item->at.cx(), item->at.cy());
        } else {
            EXPECT_EQ(run({DRAMWELL_BIN}, env, 20).status, 0) << how;
        }
        std::optional<gnome::Window> pop;
        if (!waitUntil([&] { return (pop = popupWindow()).has_value(); }, 5000)) {
            ADD_FAILURE() << how << ": no popup";
            continue;
        }
        gnome::eval("Main.panel.statusArea && Object.values(Main.panel.statusArea).forEach(a => "
                    "a.menu && a.menu.close && a.menu.close()); 1");
        const Geometry g = pop->frame;
        EXPECT_EQ(g.y, bar) << how << ": right below the top bar";
        EXPECT_LE(g.x, item->at.cx()) << how << ": at the item";
        EXPECT_GE(g.x + g.w, item->at.cx()) << how << ": at the item";
        EXPECT_LE(g.x + g.w, 1280) << how;
        if (round == 0) { // the compositor blends the clear corners with what lies below
            QImage shot;
            waitUntil(
                [&] { // drawn: the body is not the desktop
                    shot = gnome::screenshot();
                    return !near(shot.pixelColor(g.cx(), g.y + 600),
                                 shot.pixelColor(g.x - 4, g.y + 1), 8);
                },
                3000);
            const QColor corner = shot.pixelColor(g.x + 1, g.y + 1);
            EXPECT_TRUE(near(corner, shot.pixelColor(g.x - 4, g.y + 1), 8))
                << "corner " << corner.name().toStdString();
            EXPECT_FALSE(near(shot.pixelColor(g.cx(), g.y + 600), corner, 8)) << "the body";
        }
        if (gnome::wayland()) {
            EXPECT_TRUE(waitUntil([] { return popupWindow() && popupWindow()->focus; }, 2000))
                << how << ": has the keyboard focus";
        }
        spin(400); // past the guard against a click that closes and reopens at once
        switch ((round / 3) % 3) {
        case 0:
            gnome::key("Escape");
            break;
        case 1:
            gnome::click(400, 500);
            break;
        default:
            gnome::click(item->at.cx(), item->at.cy());
            break;
        }
        if (waitUntil([] { return !popupWindow(); }, 3000))
            ++good;
        else
            ADD_FAILURE() << how << ": still open";
        gnome::key("Escape"); // a menu the last click opened
        waitUntil([] { return !gnome::menuOpen(); }, 2000);
        spin(400);
    }
    EXPECT_EQ(good, 10);
}

// The primary monitor's work area, as the shell keeps it.
Geometry workArea() {
    const auto j = gnome::eval("(() => { const r = Main.layoutManager.getWorkAreaForMonitor("
                               "Main.layoutManager.primaryIndex); return [r.x, r.y, r.width, "
                               "r.height]; })()");
    if (!j || !j->is_array() || j->size() != 4) return {};
    return {(*j)[0].get<int>(), (*j)[1].get<int>(), (*j)[2].get<int>(), (*j)[3].get<int>()};
}

bool inside(const Geometry& g, const Geometry& area) {
    return g.x >= area.x && g.y >= area.y && g.x + g.w <= area.x + area.w &&
           g.y + g.h <= area.y + area.h;
}

// A 1920 x 1080 screen at 200 % (run with DRAMWELL_SESSION_SCREEN=1920x1080 and
// DRAMWELL_SESSION_SCALE=2): the popup and the mini player lie wholly in the work area, keys
// included, drawn as large as it allows.
TEST(GnomeHiDpi, TheDeviceFitsTheScreen) {
    Home home;
    App app(home);
    ASSERT_TRUE(waitUntil([] { return gnome::item().has_value(); }, 15000)) << app.err();
    const Geometry area = workArea();
    ASSERT_GT(area.h, 0);
    ASSERT_TRUE(clickEntry("Show Gauge"));
    std::optional<gnome::Window> pop;
    ASSERT_TRUE(waitUntil([&] { return (pop = gnome::window("Dramwell")).has_value(); }, 5000));
    spin(500); // placed and sized
    pop = gnome::window("Dramwell");
    ASSERT_TRUE(pop);
    const Geometry& g = pop->frame;
    EXPECT_TRUE(inside(g, area)) << "popup " << g.x << "," << g.y << " " << g.w << "x" << g.h
                                 << " in " << area.x << "," << area.y << " " << area.w << "x"
                                 << area.h;
    EXPECT_GE(g.h, area.h * 8 / 10) << "as large as the work area allows";
    EXPECT_NEAR(double(g.w) / g.h, 360.0 / 660, 0.01) << "the device's shape";
    gnome::key("Escape");
    EXPECT_TRUE(waitUntil([] { return !gnome::window("Dramwell"); }, 3000));

    ASSERT_TRUE(clickEntry("Show Mini Player"));
    std::optional<gnome::Window> mini;
    ASSERT_TRUE(waitUntil(
        [&] { return (mini = gnome::window("Dramwell Mini Player")).has_value(); }, 5000));
    spin(500);
    mini = gnome::window("Dramwell Mini Player");
    ASSERT_TRUE(mini);
    EXPECT_TRUE(inside(mini->frame, area)) << "mini " << mini->frame.x << "," << mini->frame.y
                                           << " " << mini->frame.w << "x" << mini->frame.h;
}

// Two monitors side by side (DRAMWELL_SESSION_MONITORS=2): a click on the desktop of either
// closes the popup, each time.
TEST(GnomeTwoMonitors, ADesktopClickOnEitherMonitorClosesThePopup) {
    Home home;
    App app(home);
    ASSERT_TRUE(waitUntil([] { return gnome::item().has_value(); }, 15000)) << app.err();
    const std::pair<int, int> spots[] = {{400, 500},        {1280 + 400, 500}, {200, 700},
                                         {1280 + 900, 300}, {600, 400},        {1280 + 100, 700}};
    int closed = 0;
    for (const auto& [x, y] : spots) {
        if (!clickEntry("Show Gauge")) {
            ADD_FAILURE() << "the menu did not open";
            continue;
        }
        if (!waitUntil([] { return popupWindow().has_value(); }, 5000)) {
            ADD_FAILURE() << "no popup";
            continue;
        }
        spin(500);
        gnome::click(x, y);
        if (waitUntil([] { return !popupWindow(); }, 3000))
            ++closed;
        else
            ADD_FAILURE() << "a click at " << x << "," << y << " left it open";
        spin(400);
    }
    EXPECT_EQ(closed, 6);
}

// With the gauge open, one click on the item opens its menu (and closes the gauge), every time.
TEST(Gnome, OneClickOnTheItemOpensTheMenuWhileTheGaugeIsOpen) {
    Home home;
    App app(home);
    std::optional<gnome::Item> item;
    ASSERT_TRUE(waitUntil([&] { return (item = gnome::item()).has_value(); }, 15000)) << app.err();
    int menus = 0;
    for (int round = 0; round < 5; ++round) {
        ASSERT_TRUE(clickEntry("Show Gauge"));
        if (!waitUntil([] { return popupWindow().has_value(); }, 5000)) {
            ADD_FAILURE() << "round " << round << ": no popup";
            continue;
        }
        spin(500);
        gnome::click(item->at.cx(), item->at.cy());
        if (waitUntil([] { return gnome::menuOpen(); }, 2000))
            ++menus;
        else
            ADD_FAILURE() << "round " << round << ": the click opened no menu";
        EXPECT_TRUE(waitUntil([] { return !popupWindow(); }, 3000)) << "round " << round;
        gnome::key("Escape");
        waitUntil([] { return !gnome::menuOpen(); }, 2000);
        spin(400);
    }
    EXPECT_EQ(menus, 5);
}

// Fractional scaling (DRAMWELL_SESSION_FRACTIONAL=1.5): GNOME would draw an X11 program at 1x
// and scale it up, blurred, so the program is a native Wayland client there, drawn at the
// monitor's scale; the item and the windows work as before.
TEST(GnomeFractional, ANativeWaylandClientDrawnAtTheMonitorsScale) {
    Home home(5'700'000, "http://127.0.0.1:9", R"(,"miniOpen":true)");
    App app(home);
    std::optional<gnome::Window> mini;
    ASSERT_TRUE(waitUntil(
        [&] {
            return (mini = gnome::window("Dramwell Mini Player")).has_value() && mini->frame.w > 0;
        },
        15000))
        << app.err();
    EXPECT_TRUE(mini->wayland) << "drawn by Xwayland at 1x and scaled up";
    EXPECT_EQ(mini->frame.w, 264);
    std::optional<gnome::Item> item;
    EXPECT_TRUE(waitUntil([&] { return (item = gnome::item()) && item->label == " 62%"; }, 15000));
    ASSERT_TRUE(clickEntry("Show Gauge"));
    std::optional<gnome::Window> pop;
    EXPECT_TRUE(waitUntil([&] { return (pop = gnome::window("Dramwell")).has_value(); }, 5000));
    if (pop) {
        EXPECT_TRUE(pop->wayland);
    }
}

// Started before the panel's watcher (the extension switched on late, as at many logins): the
// mini player stands in, then the item takes over with its label.
TEST(GnomeLate, ALateWatcherTakesOverFromTheStandIn) {
    Home home;
    App app(home);
    ASSERT_TRUE(waitUntil([] { return gnome::window("Dramwell Mini Player").has_value(); }, 15000))
        << app.err();
    gnome::enableAppIndicator(true);
    std::optional<gnome::Item> item;
    EXPECT_TRUE(waitUntil([&] { return (item = gnome::item()) && item->label == " 62%"; }, 15000))
        << app.err();
    EXPECT_TRUE(waitUntil([] { return !gnome::window("Dramwell Mini Player"); }, 5000))
        << "the stand-in goes";
    EXPECT_EQ(home.settings().find("miniOpen"), std::string::npos) << home.settings();

    // The watcher leaves again (the extension switched off): the stand-in comes back.
    gnome::enableAppIndicator(false);
    EXPECT_TRUE(waitUntil([] { return gnome::window("Dramwell Mini Player").has_value(); }, 15000));
    EXPECT_TRUE(app.running());
}

// Run as a native Wayland client: the compositor places the windows and says nowhere where,
// so the mini player's stored place is never overwritten; the windows carry the desktop
// entry's id; the item works as it does under Xwayland.
TEST(GnomeNative, WaylandKeepsTheMiniPlayersPlace) {
    Home home(5'700'000, "http://127.0.0.1:9", R"(,"miniOpen":true,"miniX":100,"miniY":200)");
    App app(home, {"QT_QPA_PLATFORM=wayland"});
    std::optional<gnome::Window> mini;
    ASSERT_TRUE(waitUntil(
        [&] { return (mini = gnome::window("Dramwell Mini Player")).has_value(); }, 15000))
        << app.err();
    EXPECT_TRUE(mini->wayland);
    EXPECT_EQ(mini->appId, "org.dramwell.Dramwell");
    std::optional<gnome::Item> item;
    EXPECT_TRUE(waitUntil([&] { return (item = gnome::item()) && item->label == " 62%"; }, 15000));
    spin(1500); // past the settling of a move
    ASSERT_TRUE(clickEntry("Hide Mini Player"));
    EXPECT_TRUE(waitUntil([] { return !gnome::window("Dramwell Mini Player"); }, 5000));
    app.stop();
    const auto settings = nlohmann::json::parse(home.settings());
    EXPECT_EQ(settings.value("miniX", 0.0), 100) << home.settings();
    EXPECT_EQ(settings.value("miniY", 0.0), 200) << home.settings();
    EXPECT_EQ(settings.value("miniOpen", true), false) << home.settings();
}

} // namespace
