// The program in a real xfce4-panel (its systray plugin hosts StatusNotifierItems, draws the
// item's menu itself and calls Activate with the pointer's position) under openbox, which
// composites nothing: proven by the panel's own pixels and the windows on screen.
#include "Desktop.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QWidget>
#include <gtest/gtest.h>

#include <csignal>

using namespace desktop;
using namespace testsupport;

namespace {

constexpr int kPanel = 26; // the bar's height (its strut is a pixel more)

// The items the panel's watcher holds.
QStringList registeredItems() {
    QDBusMessage m =
        QDBusMessage::createMethodCall("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                                       "org.freedesktop.DBus.Properties", "Get");
    m << QString("org.kde.StatusNotifierWatcher") << QString("RegisteredStatusNotifierItems");
    const QDBusMessage r = QDBusConnection::sessionBus().call(m, QDBus::Block, 3000);
    if (r.type() != QDBusMessage::ReplyMessage) return {};
    return r.arguments().first().value<QDBusVariant>().variant().toStringList();
}

// Where the panel draws the tank: the fuel colour of 62% in the bar.
std::optional<Geometry> tankInThePanel() {
    const QImage shot = screenshot();
    int x0 = shot.width(), y0 = kPanel, x1 = -1, y1 = -1;
    for (int y = 0; y < kPanel && y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (near(shot.pixelColor(x, y), fuel62(), 30)) {
                x0 = std::min(x0, x), x1 = std::max(x1, x);
                y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
    if (x1 < 0) return std::nullopt;
    return Geometry{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

// The item: registered with the panel, drawn by it, left click, menu, Quit; and the popup at
// the item, cut to the device's shape on this desktop without a compositor.
TEST(Xfce, ItemMenuAndPopup) {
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
    under.setGeometry(0, 40, 500, 700);
    under.show();
    spin(500);

    int good = 0;
    for (int round = 0; round < 10; ++round) {
        click(tank->cx(), tank->cy());
        std::optional<Geometry> pop;
        if (!waitUntil([&] { return (pop = popup()).has_value(); }, 5000)) {
            ADD_FAILURE() << "round " << round << ": no popup";
            continue;
        }
        EXPECT_GE(pop->y, kPanel) << "below the bar";
        EXPECT_LE(pop->y, kPanel + 2) << "right below the bar";
        EXPECT_LE(pop->x, tank->cx());
        EXPECT_GE(pop->x + pop->w, tank->cx());
        if (round == 0) {
            const QImage shot = screenshot();
            EXPECT_TRUE(near(shot.pixelColor(pop->x + 1, pop->y + 659), Qt::white, 8))
                << "the corner is cut away";
            EXPECT_FALSE(near(shot.pixelColor(pop->x + 180, pop->y + 600), Qt::white, 40));
        }
        spin(400);
        switch (round % 3) {
        case 0:
            keys("Escape");
            break;
        case 1:
            click(900, 500);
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
    under.hide();

    // The panel's own menu: its entries act (the panel sends EventGroup).
    click(tank->cx(), tank->cy(), 3);
    spin(800);
    keys("Down Down Return"); // Refresh Now, Show Mini Player
    EXPECT_TRUE(waitUntil([] { return miniPlayer().has_value(); }, 5000)) << app.err();
    click(tank->cx(), tank->cy(), 3);
    spin(800);
    keys("Up Return"); // Quit Dramwell
    EXPECT_EQ(app.waitExit(5000), 0) << app.err();
    EXPECT_TRUE(waitUntil([] { return registeredItems().isEmpty(); }, 5000));
}

// The panel goes (the stand-in mini player comes) and comes back (the item takes over again).
TEST(Xfce, PanelGoneAndBack) {
    Home home;
    App app(home);
    ASSERT_TRUE(waitUntil([] { return registeredItems().size() == 1; }, 15000)) << app.err();
    const char* pid = std::getenv("DRAMWELL_PANEL_PID");
    ASSERT_NE(pid, nullptr);
    kill(std::atoi(pid), SIGTERM);
    EXPECT_TRUE(waitUntil([] { return miniPlayer().has_value(); }, 15000)) << app.err();
    EXPECT_TRUE(app.running());

    sh("xfce4-panel --disable-wm-check >/dev/null 2>&1 & echo $! >" + home.dir / "panel.pid");
    EXPECT_TRUE(waitUntil([] { return registeredItems().size() == 1; }, 15000)) << app.err();
    EXPECT_TRUE(waitUntil([] { return !miniPlayer().has_value(); }, 5000)) << "the stand-in goes";
    EXPECT_TRUE(waitUntil([] { return tankInThePanel().has_value(); }, 10000));
    EXPECT_EQ(home.settings().find("miniOpen"), std::string::npos) << home.settings();
    app.stop();
    sh("kill $(cat " + home.dir / "panel.pid" + ")");
}

} // namespace
