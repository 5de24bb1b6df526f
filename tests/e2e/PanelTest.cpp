// The program in real X11 panels that host StatusNotifierItems, draw the item's menu themselves
// and call Activate with the pointer's position: xfce4-panel under openbox (a top bar) and KDE
// Plasma under kwin (a bottom panel), neither compositing. Proven by the panels' own pixels and
// the windows on screen.
#include "Desktop.hpp"
#include "StatusItem.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

using namespace desktop;
using namespace testsupport;

namespace {

// Where the session's panel is, and how its watcher is brought back after it has gone.
struct Panel {
    int top, bottom; // the rows of the screen it covers
    bool atTop;
    std::string restart;
    // waybar's menu: entries 26 px apart from 18 px under the icon, 118 px to its left.
    bool menuByPointer = false;
};
Panel panel() {
    const std::string d = std::getenv("DRAMWELL_DESKTOP") ? std::getenv("DRAMWELL_DESKTOP") : "";
    if (d == "kde") {
        // Where Plasma draws its bottom panel (from 756 on Plasma 5; Plasma 6's floats from
        // 752, above the 760 its strut keeps); its watcher is kded5 or kded6.
        int top = 800;
        for (const Geometry& g : panels())
            if (g.y > 400) top = std::min(top, g.y);
        const char* v = std::getenv("DRAMWELL_PLASMA_VERSION");
        return {top, 800, false, v && std::string(v) == "6" ? "kded6" : "kded5"};
    }
    if (d == "sway") {
        // waybar grows past its configured height to hold its modules: measure its background.
        const QImage shot = screenshot();
        int bottom = 0;
        while (bottom < shot.height() &&
               near(shot.pixelColor(640, bottom), QColor(0x20, 0x20, 0x20), 6))
            ++bottom;
        const char* bar = std::getenv("DRAMWELL_BAR_COMMAND");
        return {0, bottom, true, bar ? bar : "false", true};
    }
    return {0, 26, true, "xfce4-panel --disable-wm-check"}; // its strut is a pixel more
}

// The process that owns a bus name.
int ownerPid(const QString& name) {
    QDBusMessage m =
        QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                       "org.freedesktop.DBus", "GetConnectionUnixProcessID");
    m << name;
    const QDBusMessage r = QDBusConnection::sessionBus().call(m, QDBus::Block, 3000);
    return r.type() == QDBusMessage::ReplyMessage ? r.arguments().first().toInt() : -1;
}

// Where the panel draws the tank: the fuel colour of 62% in the bar.
std::optional<Geometry> tankInThePanel() {
    const QImage shot = screenshot();
    const Panel p = panel();
    int x0 = shot.width(), y0 = p.bottom, x1 = -1, y1 = -1;
    for (int y = p.top; y < p.bottom && y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (near(shot.pixelColor(x, y), fuel62(), 30)) {
                x0 = std::min(x0, x), x1 = std::max(x1, x);
                y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
    if (x1 < 0) return std::nullopt;
    return Geometry{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

// The item: registered with the panel, drawn by it, left click, menu, Quit; and the popup at
// the item, cut to the device's shape on these desktops without a compositor.
TEST(Panel, ItemMenuAndPopup) {
    const Panel bar = panel();
    Home home;
    App app(home);
    ASSERT_TRUE(waitUntil([] { return registeredItems().size() == 1; }, 15000)) << app.err();
    std::optional<Geometry> tank;
    ASSERT_TRUE(waitUntil([&] { return (tank = tankInThePanel()).has_value(); }, 10000))
        << "the panel draws the tank";
    EXPECT_TRUE(windows().empty()) << "no window of our own for the icon";

    // A white window below, so that what the popup leaves uncovered shows.
    QWidget under(nullptr, Qt::FramelessWindowHint);
    under.setStyleSheet("background: white");
    under.setGeometry(tank->cx() - 400, 40, 800, 700);
    under.show();
    spin(500);

    int good = 0;
    for (int round = 0; round < 10; ++round) {
        // From off the item, as a hand comes to it: Plasma 6's panel, left with the pointer
        // resting on the item through the popup's grab, now and then passed over the next
        // click made there without a motion in between.
        moveTo(tank->cx(), bar.atTop ? bar.bottom + 80 : bar.top - 80);
        click(tank->cx(), tank->cy());
        std::optional<Geometry> pop;
        if (!waitUntil([&] { return (pop = popup()).has_value(); }, 5000)) {
            ADD_FAILURE() << "round " << round << ": no popup";
            continue;
        }
        // sway maps the window centred and moves it on the program's word a frame later.
        const auto placed = [&] {
            return bar.atTop ? pop->y <= bar.bottom + 2 : pop->y + pop->h >= bar.top - 2;
        };
        waitUntil([&] { return (pop = popup()).has_value() && placed(); }, 1000);
        if (pop) {
            if (bar.atTop) {
                EXPECT_GE(pop->y, bar.bottom) << "below the bar";
                EXPECT_LE(pop->y, bar.bottom + 2) << "right below the bar";
            } else {
                EXPECT_LE(pop->y + pop->h, bar.top) << "above the panel";
                EXPECT_GE(pop->y + pop->h, bar.top - 2) << "right above the panel";
            }
            EXPECT_LE(pop->x, tank->cx());
            EXPECT_GE(pop->x + pop->w, tank->cx());
            if (round == 0) {
                const QImage shot = screenshot();
                // The corner away from the panel, over the white window.
                const QPoint corner(pop->x + 1, bar.atTop ? pop->y + pop->h - 2 : pop->y + 1);
                EXPECT_TRUE(near(shot.pixelColor(corner), Qt::white, 8))
                    << "the corner is cut away";
                EXPECT_FALSE(near(shot.pixelColor(pop->x + 180, pop->y + 600), Qt::white, 40));
                under.hide();
            }
        }
        spin(400);
        switch (round % 3) {
        case 0:
            keys("Escape");
            break;
        case 1: // on the desktop, well away from the popup
            click(pop->x > 640 ? 200 : 1000, 400);
            break;
        default:
            click(tank->cx(), tank->cy());
            break;
        }
        if (waitUntil([] { return !popup(); }, 3000))
            ++good;
        else
            ADD_FAILURE() << "round " << round << ": still open";
        spin(400);
        EXPECT_FALSE(popup()) << "round " << round << ": the closing click did not reopen it";
    }
    EXPECT_EQ(good, 10);
    EXPECT_FALSE(miniPlayer()) << "a stand-in beside the item";

    // The panel's own menu: its entries act (xfce4-panel and waybar send EventGroup, KDE Event).
    // waybar's menu takes no keys: its entries are clicked where it draws them.
    const auto entry = [&](int n, const char* keysThere) {
        click(tank->cx(), tank->cy(), 3);
        spin(800);
        if (bar.menuByPointer)
            click(tank->cx() - 118, tank->cy() + 18 + 26 * n + (n >= 3 ? 1 : 0));
        else
            keys(keysThere);
    };
    entry(1, "Down Down Return"); // Show Mini Player
    EXPECT_TRUE(waitUntil([] { return miniPlayer().has_value(); }, 5000)) << app.err();
    entry(3, "Up Return"); // Quit Dramwell
    EXPECT_EQ(app.waitExit(5000), 0) << app.err();
    EXPECT_TRUE(waitUntil([] { return registeredItems().isEmpty(); }, 5000));
}

// The panel's watcher goes (the stand-in mini player comes) and comes back (the item takes over
// again): xfce4-panel restarted, KDE's kded5 restarted.
TEST(Panel, WatcherGoneAndBack) {
    Home home;
    App app(home);
    ASSERT_TRUE(waitUntil([] { return registeredItems().size() == 1; }, 15000)) << app.err();
    const int watcher = ownerPid("org.kde.StatusNotifierWatcher");
    ASSERT_GT(watcher, 0);
    kill(watcher, SIGTERM);
    // KDE's bus starts kded5 again at once when the panel asks for the watcher.
    const bool back = waitUntil(
        [&] {
            const int now = ownerPid("org.kde.StatusNotifierWatcher");
            return now > 0 && now != watcher;
        },
        3000);
    if (!back) {
        EXPECT_TRUE(waitUntil([] { return miniPlayer().has_value(); }, 15000)) << app.err();
        sh(panel().restart + " >/dev/null 2>&1 & echo $! >" + home.dir / "panel.pid");
    }
    EXPECT_TRUE(app.running());
    EXPECT_TRUE(waitUntil([] { return registeredItems().size() == 1; }, 15000)) << app.err();
    EXPECT_TRUE(waitUntil([] { return !miniPlayer().has_value(); }, 5000)) << "the stand-in goes";
    EXPECT_TRUE(waitUntil([] { return tankInThePanel().has_value(); }, 10000));
    EXPECT_EQ(home.settings().find("miniOpen"), std::string::npos) << home.settings();
    app.stop();
    sh("kill $(cat " + home.dir / "panel.pid" + " 2>/dev/null) 2>/dev/null");
}

} // namespace

namespace {

// Plasma's shell started 7 s after the program (run with DRAMWELL_SESSION_NO_SHELL=1): the
// stand-in shows first, then the panel shows the item, though its watcher announces no host;
// the shell ending brings the stand-in back within 3 s.
TEST(PanelLate, PlasmaStartsAfterTheProgram) {
    Home home;
    QElapsedTimer since;
    since.start();
    App app(home);
    EXPECT_TRUE(waitUntil([] { return miniPlayer().has_value(); }, 7000)) << app.err();
    spin(std::max<int>(0, 7000 - since.elapsed()));
    sh("plasmashell --no-respawn >/dev/null 2>&1 & echo $! >" + home.dir / "shell.pid");
    EXPECT_TRUE(waitUntil([] { return tankInThePanel().has_value(); }, 40000))
        << "the panel shows no item: " << registeredItems().join(' ').toStdString() << app.err();
    EXPECT_TRUE(waitUntil([] { return !miniPlayer().has_value(); }, 5000)) << "the stand-in goes";
    EXPECT_EQ(registeredItems().size(), 1);

    sh("kill $(cat " + home.dir / "shell.pid" + ")");
    ASSERT_TRUE(waitUntil([] { return tankInThePanel() == std::nullopt; }, 10000));
    EXPECT_TRUE(waitUntil([] { return miniPlayer().has_value(); }, 3000))
        << "no stand-in 3 s after the panel went";
    EXPECT_TRUE(app.running());
}

} // namespace
