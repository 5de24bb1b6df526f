// The tray application as a person meets it: the real program in a private desktop session.
#include "Desktop.hpp"

#include "support/LoopbackServer.hpp"
#include "support/UsageAnswer.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>

using namespace desktop;
using namespace testsupport;

namespace {

nlohmann::json settingsOf(const Home& h) {
    return nlohmann::json::parse(h.settings(), nullptr, false);
}

// Starts the program and waits for its icon in the tray.
Geometry waitForIcon(App&) {
    std::optional<Geometry> icon;
    EXPECT_TRUE(waitUntil([&] { return (icon = trayIcon()).has_value(); }, 15000))
        << "no tray icon";
    return icon.value_or(Geometry{});
}

TEST(ShellTray, IconPopupAndClicks) {
    Home home;
    App app(home);
    const Geometry icon = waitForIcon(app);
    ASSERT_GT(icon.w, 0);
    // The tank shows the fuel colour of 62% at its centre.
    QColor centre;
    EXPECT_TRUE(waitUntil(
        [&] { return near(centre = screenshot().pixelColor(icon.cx(), icon.cy()), fuel62()); },
        5000))
        << "centre " << centre.name().toStdString() << " want " << fuel62().name().toStdString();

    // A left click opens the popup under the icon (the tray is at the top), inside the screen.
    click(icon.cx(), icon.cy());
    std::optional<Geometry> pop;
    ASSERT_TRUE(waitUntil([&] { return (pop = popup()).has_value(); }, 5000));
    EXPECT_EQ(pop->y, std::max(icon.y + icon.h, 24)) << "the tray's panel reserves 24 px";
    EXPECT_LE(std::abs(pop->cx() - icon.cx()), 180) << "beside the icon";
    EXPECT_GE(pop->x, 0);
    EXPECT_LE(pop->x + pop->w, 1280);
    EXPECT_LE(pop->y + pop->h, 800);

    // A second click on the icon closes it; so do Escape and a click elsewhere.
    click(icon.cx(), icon.cy());
    EXPECT_TRUE(waitUntil([] { return !popup(); }, 3000)) << "second click";
    spin(400);
    click(icon.cx(), icon.cy());
    ASSERT_TRUE(waitUntil([] { return popup().has_value(); }, 5000));
    keys("Escape");
    EXPECT_TRUE(waitUntil([] { return !popup(); }, 3000)) << "Escape";
    spin(400);
    click(icon.cx(), icon.cy());
    ASSERT_TRUE(waitUntil([] { return popup().has_value(); }, 5000));
    click(100, 700);
    EXPECT_TRUE(waitUntil([] { return !popup(); }, 3000)) << "click elsewhere";

    // A right click opens the menu, never the popup.
    spin(400);
    click(icon.cx(), icon.cy(), 3);
    EXPECT_TRUE(waitUntil([] { return !otherWindows().empty(); }, 3000)) << "no menu";
    spin(300);
    EXPECT_FALSE(popup());
    keys("Escape");
    EXPECT_TRUE(app.running());
}

TEST(ShellTray, MenuEntriesDoWhatTheySay) {
    UsageAnswer a;
    a.session = 38;
    LoopbackServer server(200, a.body());
    Home home(5'700'000, server.base());
    App app(home);
    const Geometry icon = waitForIcon(app);
    ASSERT_GT(icon.w, 0);
    auto menu = [&](const std::string& moves) {
        spin(400);
        click(icon.cx(), icon.cy(), 3);
        EXPECT_TRUE(waitUntil([] { return !otherWindows().empty(); }, 3000)) << moves;
        spin(300);
        keys(moves + " Return");
    };
    // The start asks the endpoint once; "Refresh Now" asks once more, at once.
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() == 1; }, 10000));
    menu("Down");
    EXPECT_TRUE(waitUntil([&] { return server.requests().size() == 2; }, 5000));
    spin(500);
    EXPECT_EQ(server.requests().size(), 2u);

    // "Show Mini Player": 24 px from the top-right corner of the usable area (the tray's
    // panel reserves the top 24 px).
    menu("Down Down");
    std::optional<Geometry> mini;
    ASSERT_TRUE(waitUntil([&] { return (mini = miniPlayer()).has_value(); }, 5000));
    EXPECT_EQ(mini->x, 1280 - 264 - 24);
    EXPECT_EQ(mini->y, 24 + 24);
    EXPECT_EQ(settingsOf(home).value("miniOpen", false), true);
    menu("Down Down"); // now "Hide Mini Player"
    EXPECT_TRUE(waitUntil([] { return !miniPlayer(); }, 3000));
    EXPECT_EQ(settingsOf(home).value("miniOpen", true), false);

    // "Open at Login" writes the autostart entry, and again removes it.
    const std::string entry = home.dir / ".config/autostart/org.dramwell.Dramwell.desktop";
    menu("Down Down Down");
    ASSERT_TRUE(
        waitUntil([&] { return readFile(entry).find("Exec=") != std::string::npos; }, 3000));
    EXPECT_NE(readFile(entry).find("\nExec=" DRAMWELL_BIN "\n"), std::string::npos)
        << readFile(entry);
    menu("Down Down Down");
    EXPECT_TRUE(waitUntil([&] { return access(entry.c_str(), F_OK) != 0; }, 3000));

    // "Quit Dramwell" ends the program with status 0.
    menu("Up");
    EXPECT_EQ(app.waitExit(5000).value_or(-999), 0);
}

// The mini player comes back where it was left, follows a drag by its body, and its new place
// is written once the move has ended and kept for the next start.
TEST(Mini, ComesBackWhereItWasDraggedTo) {
    Home home(5'700'000, "http://127.0.0.1:9", R"(,"miniOpen":true,"miniX":200,"miniY":150)");
    std::optional<Geometry> mini;
    {
        App app(home);
        ASSERT_TRUE(waitUntil([&] { return (mini = miniPlayer()) && mini->x == 200; }, 15000))
            << "not where it was left: " << (mini ? mini->x : -1) << "," << (mini ? mini->y : -1)
            << app.err();
        EXPECT_EQ(mini->y, 150);
        // By the body's lower edge, away from the close button.
        drag(mini->cx(), mini->y + mini->h - 10, mini->cx() + 300, mini->y + mini->h + 90);
        std::optional<Geometry> moved;
        EXPECT_TRUE(waitUntil(
            [&] {
                return (moved = miniPlayer()) && std::abs(moved->x - 500) <= 2 &&
                       std::abs(moved->y - 250) <= 2;
            },
            3000))
            << "after the drag at " << (moved ? moved->x : -1) << "," << (moved ? moved->y : -1);
        ASSERT_TRUE(moved);
        mini = moved;
        EXPECT_TRUE(waitUntil(
            [&] {
                const auto s = settingsOf(home);
                return s.value("miniX", 0.0) == mini->x && s.value("miniY", 0.0) == mini->y;
            },
            3000))
            << home.settings() << " window at " << mini->x << "," << mini->y;
    }
    App again(home);
    std::optional<Geometry> back;
    EXPECT_TRUE(waitUntil(
        [&] { return (back = miniPlayer()) && back->x == mini->x && back->y == mini->y; }, 15000))
        << "back at " << (back ? back->x : -1) << "," << (back ? back->y : -1) << " "
        << home.settings() << again.err();
}

// A point of the device drawn in a window: design units (360 x 660 full size, 280 x 400
// compact) scaled to the window.
std::pair<int, int> onDevice(const Geometry& g, double x, double y, bool compact) {
    const double s = std::min(g.w / (compact ? 280.0 : 360.0), g.h / (compact ? 400.0 : 660.0));
    return {g.x + int(x * s + 0.5), g.y + int(y * s + 0.5)};
}

// Only a left click acts, a right click opens the menu and changes nothing, the keyboard works
// the keys, the mini player takes the first click while the popup is open, and its close
// button, pressed and wobbled, closes it where it is. In the stand-in session and in XFCE.
TEST(Device, UnderThePointerAndTheKeyboard) {
    // The mini player away from the top-right corner, where the popup opens.
    Home home(5'700'000, "http://127.0.0.1:9", R"(,"miniOpen":true,"miniX":100,"miniY":100)");
    App app(home);
    std::optional<Geometry> mini;
    ASSERT_TRUE(waitUntil([&] { return (mini = miniPlayer()).has_value(); }, 15000));
    spin(1000); // the tray settled
    const std::string before = home.settings();
    auto openPopup = [&] { // a second start opens the first one's popup
        spin(400);
        EXPECT_EQ(run({DRAMWELL_BIN}, sessionEnv(home), 20).status, 0);
        std::optional<Geometry> pop;
        EXPECT_TRUE(waitUntil([&] { return (pop = popup()).has_value(); }, 5000));
        spin(300);
        return pop.value_or(Geometry{});
    };

    // Right and middle clicks on a soft key and on the screens.
    const Geometry pop = openPopup();
    for (const auto& [x, y] : {onDevice(pop, 293, 566, false), onDevice(pop, 180, 286, false)}) {
        click(x, y, 2);
        spin(300);
        click(x, y, 3);
        EXPECT_TRUE(waitUntil([] { return !otherWindows().empty(); }, 3000)) << "no menu";
        keys("Escape");
        EXPECT_TRUE(waitUntil([] { return otherWindows().empty(); }, 3000));
    }
    const auto [lx, ly] = onDevice(*mini, 140, 200, true);
    click(lx, ly, 3);
    EXPECT_TRUE(waitUntil([] { return !otherWindows().empty(); }, 3000)) << "no menu";
    keys("Escape");
    spin(500);
    EXPECT_EQ(home.settings(), before) << "right and middle clicks changed a setting";

    // Return on the gauge screen taps it: large print.
    if (!popup()) openPopup();
    keys("Return");
    EXPECT_TRUE(waitUntil([&] { return settingsOf(home).value("largePrint", false); }, 3000))
        << "the keyboard did nothing";
    keys("Escape");
    EXPECT_TRUE(waitUntil([] { return !popup(); }, 3000));

    // With the popup open, one click on the mini player's screen reaches it.
    openPopup();
    click(lx, ly);
    EXPECT_TRUE(waitUntil([&] { return !settingsOf(home).value("largePrint", true); }, 3000))
        << "the first click on the mini player was lost";
    EXPECT_TRUE(waitUntil([] { return !popup(); }, 3000));

    // A press on the body first (a drag of nothing), then the close button pressed, wobbled
    // and released on it.
    spin(500);
    const int bx = mini->cx(), by = mini->y + mini->h - 10;
    sh("xdotool mousemove " + std::to_string(bx) + " " + std::to_string(by) +
       " sleep 0.15 click 1 sleep 0.3");
    const auto [cx, cy] = onDevice(*mini, 254, 26, true);
    sh("xdotool mousemove " + std::to_string(cx) + " " + std::to_string(cy) +
       " sleep 0.15 mousedown 1 sleep 0.1");
    for (const auto& [dx, dy] : {std::pair{3, 2}, {8, -5}, {-6, 4}, {1, 1}})
        sh("xdotool mousemove " + std::to_string(cx + dx) + " " + std::to_string(cy + dy) +
           " sleep 0.05");
    const auto moved = miniPlayer();
    sh("xdotool mouseup 1");
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->x, mini->x) << "the close button moved the window";
    EXPECT_EQ(moved->y, mini->y) << "the close button moved the window";
    EXPECT_TRUE(waitUntil([] { return !miniPlayer(); }, 3000)) << "not closed";
    const auto s = settingsOf(home);
    EXPECT_EQ(s.value("miniOpen", true), false);
    EXPECT_EQ(s.value("miniX", double(mini->x)), mini->x) << home.settings();
    EXPECT_EQ(s.value("miniY", double(mini->y)), mini->y) << home.settings();

    // The menu's shortcuts work in the popup, as the menu shows them.
    openPopup();
    keys("ctrl+m");
    EXPECT_TRUE(waitUntil([] { return miniPlayer().has_value(); }, 3000)) << "Ctrl+M";
    EXPECT_TRUE(app.running());
}

TEST(ShellTray, MiniPlayerOffEveryScreenComesOntoOne) {
    // Left on a monitor that is gone.
    Home home(5'700'000, "http://127.0.0.1:9", R"(,"miniOpen":true,"miniX":3000,"miniY":200)");
    App app(home);
    std::optional<Geometry> mini;
    ASSERT_TRUE(waitUntil([&] { return (mini = miniPlayer()).has_value(); }, 15000));
    EXPECT_EQ(mini->x, 1280 - 264);
    EXPECT_EQ(mini->y, 200);
}

TEST(ShellTray, ASecondLaunchOpensTheFirstOnesPopup) {
    Home home;
    App first(home);
    waitForIcon(first);
    const auto second = run(
        {DRAMWELL_BIN},
        [&] {
            auto env = home.env();
            for (const char* k : {"DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"})
                if (const char* v = std::getenv(k)) env.push_back(std::string(k) + "=" + v);
            return env;
        }(),
        20);
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_TRUE(waitUntil([] { return popup().has_value(); }, 5000));
    EXPECT_TRUE(first.running());
    int icons = 0;
    for (const auto& id : windows())
        if (auto g = geometry(id); g && g->w <= 64) ++icons;
    EXPECT_EQ(icons, 1);
}

TEST(ShellTray, CrashReportIsKeptAndOfferedOnce) {
    Home home;
    const std::string report = home.dir / ".local/share/Dramwell/last-crash.txt";
    {
        App app(home);
        waitForIcon(app);
        kill(app.pid(), SIGSEGV);
        EXPECT_EQ(app.waitExit(5000).value_or(0), -SIGSEGV);
    }
    const std::string text = readFile(report);
    const auto lines = splitLines(text);
    ASSERT_GE(lines.size(), 8u) << text;
    EXPECT_EQ(lines[0], "Dramwell — crash report");
    EXPECT_EQ(lines[1].rfind("Version 0.1.0 (", 0), 0u) << lines[1];
    EXPECT_NE(lines[1].find(")  •  "), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find("Linux"), std::string::npos) << lines[1];
    EXPECT_EQ(lines[2].size(), 20u) << lines[2];
    EXPECT_EQ(lines[3], "");
    EXPECT_EQ(lines[4], "Fatal signal SIGSEGV (11)");
    EXPECT_EQ(lines[5], "");
    EXPECT_EQ(lines[6], "Backtrace:");

    // The next launch shows it once, and "Copy Report" (the default button) copies it.
    App app(home);
    ASSERT_TRUE(waitUntil([] { return !otherWindows().empty(); }, 15000)) << "no dialog";
    EXPECT_NE(access(report.c_str(), F_OK), 0) << "removed before it is shown";
    const auto dialog = windows("^Dramwell$");
    ASSERT_FALSE(dialog.empty());
    sh("xdotool windowactivate --sync " + dialog.front() + " 2>/dev/null; sleep 0.3");
    keys("Return");
    EXPECT_TRUE(waitUntil([] { return otherWindows().empty(); }, 3000));
    QString clip;
    EXPECT_TRUE(
        waitUntil([&] { return (clip = QGuiApplication::clipboard()->text()) != ""; }, 3000));
    EXPECT_EQ(clip.toStdString(), text);
}

TEST(ShellTray, AnEmptyReportShowsNothingAndStays) {
    Home home;
    const std::string report = home.dir / ".local/share/Dramwell/last-crash.txt";
    writeFile(report, "");
    App app(home);
    waitForIcon(app);
    spin(1000);
    EXPECT_TRUE(otherWindows().empty());
    EXPECT_EQ(access(report.c_str(), F_OK), 0);
}

} // namespace
