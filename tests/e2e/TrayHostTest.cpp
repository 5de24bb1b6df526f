// The program where no XEmbed tray is: with a StatusNotifierWatcher on the bus (as KDE, XFCE
// and GNOME's AppIndicator provide), and with no tray host at all.
#include "Desktop.hpp"

#include "core/Clock.hpp"
#include "core/Time.hpp"
#include "support/LoopbackServer.hpp"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QObject>
#include <QStringList>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>

using namespace desktop;
using namespace testsupport;

namespace {

// A panel's watcher, as small as a host can be: it records who registers.
class Watcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
public:
    QStringList registered; // "service sender"
    QStringList items() const { return registered; }
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }

public slots:
    void RegisterStatusNotifierItem(const QString& service, const QDBusMessage& msg) {
        registered << service + " " + msg.service();
        emit StatusNotifierItemRegistered(service);
    }
    void RegisterStatusNotifierHost(const QString&) {}

signals:
    void StatusNotifierItemRegistered(const QString& service);
};

// The item's ToolTip property: (icon name, icon pixmaps, title, text).
std::optional<std::pair<QString, QString>> toolTip(const QString& service, const QString& path) {
    QDBusMessage m =
        QDBusMessage::createMethodCall(service, path, "org.freedesktop.DBus.Properties", "Get");
    m << QString("org.kde.StatusNotifierItem") << QString("ToolTip");
    // Asked without blocking: the program may be asking this process (its watcher) meanwhile.
    QDBusPendingCall call = QDBusConnection::sessionBus().asyncCall(m, 5000);
    waitUntil([&] { return call.isFinished(); }, 6000);
    const QDBusMessage reply = call.reply();
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    const QDBusArgument arg =
        reply.arguments().first().value<QDBusVariant>().variant().value<QDBusArgument>();
    QString iconName, title, text;
    arg.beginStructure();
    arg >> iconName;
    arg.beginArray();
    while (!arg.atEnd()) {
        int w = 0, h = 0;
        QByteArray bytes;
        arg.beginStructure();
        arg >> w >> h >> bytes;
        arg.endStructure();
    }
    arg.endArray();
    arg >> title >> text;
    arg.endStructure();
    return std::make_pair(title, text);
}

TEST(ShellNoTray, StatusNotifierItemCarriesTheReadout) {
    Watcher watcher;
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.registerObject("/StatusNotifierWatcher", &watcher,
                                   QDBusConnection::ExportAllSlots |
                                       QDBusConnection::ExportAllProperties |
                                       QDBusConnection::ExportAllSignals));
    ASSERT_TRUE(bus.registerService("org.kde.StatusNotifierWatcher"));
    Home home;
    App app(home);
    ASSERT_TRUE(waitUntil([&] { return !watcher.registered.isEmpty(); }, 15000)) << app.err();
    const QStringList parts = watcher.registered.first().split(' ');
    // Qt registers a well-known name of its own, or its connection with a path.
    const QString service = parts[0].startsWith('/') ? parts[1] : parts[0];
    const QString path = parts[0].startsWith('/') ? parts[0] : "/StatusNotifierItem";
    std::optional<std::pair<QString, QString>> tip;
    EXPECT_TRUE(waitUntil(
        [&] {
            tip = toolTip(service, path);
            return tip && (tip->first + tip->second).contains("62%");
        },
        10000));
    ASSERT_TRUE(tip);
    const QString all = tip->first + "\n" + tip->second;
    EXPECT_TRUE(all.startsWith("Dramwell\n62%\nSession 62 percent left, resets in "))
        << all.toStdString();
    bus.unregisterService("org.kde.StatusNotifierWatcher");
    bus.unregisterObject("/StatusNotifierWatcher");
}

TEST(ShellNoTray, WithoutAnyTrayTheMiniPlayerStandsIn) {
    Home home;
    App app(home);
    EXPECT_FALSE(waitUntil([] { return miniPlayer().has_value(); }, 3000)) << "waits first";
    EXPECT_TRUE(waitUntil([] { return miniPlayer().has_value(); }, 8000));
    const std::string err = app.err();
    EXPECT_NE(err.find("no system tray"), std::string::npos) << err;
    EXPECT_EQ(err.find("no system tray"), err.rfind("no system tray")) << "said once";
    // A stand-in, not the user's choice: nothing to reopen next time.
    EXPECT_EQ(home.settings().find("miniOpen"), std::string::npos) << home.settings();
}

// "--status" asks the running application instead of reading the logs and asking the endpoint
// a second time.
TEST(ShellNoTray, StatusAsksTheRunningApplication) {
    const std::string f =
        Time::formatUTC(Time::fromMillis(Time::toMillis(Clock::system().now()) + 4000 * 1000));
    const std::string reset = f.substr(0, 10) + "T" + f.substr(11, 8) + ".000Z";
    LoopbackServer server(200, R"({"five_hour":{"utilization":88,"resets_at":")" + reset +
                                   R"("},"seven_day":{"utilization":4,"resets_at":")" + reset +
                                   "\"}}");
    Home home(3'000'000, server.base());
    App app(home);
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() == 1; }, 10000)) << app.err();
    auto env = home.env();
    env.push_back(std::string("DBUS_SESSION_BUS_ADDRESS=") +
                  std::getenv("DBUS_SESSION_BUS_ADDRESS"));
    RunResult r;
    // The application may still be computing its first live state.
    ASSERT_TRUE(waitUntil(
        [&] {
            r = run({DRAMWELL_BIN, "--status", "--json"}, env, 20);
            return r.out.find("12%") != std::string::npos;
        },
        10000))
        << r.out << r.err;
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["text"], "12% \u00b7 96%");
    EXPECT_EQ(j["class"], nlohmann::json::array({"low"}));
    EXPECT_EQ(run({DRAMWELL_BIN, "--status"}, env, 20).out, "12% \u00b7 96%\n");
    EXPECT_EQ(server.requests().size(), 1u) << "the endpoint is asked by the application alone";
    // With the application gone, the logs speak for themselves again (3M of 15M used).
    app.stop();
    env.back() = "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus";
    const auto alone = run({DRAMWELL_BIN, "--status"}, env, 20);
    EXPECT_EQ(alone.out, "12% \u00b7 96%\n") << "still signed in: asks the endpoint itself";
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST(ShellNoTray, WithoutABusALockFileKeepsOneInstance) {
    Home home;
    const std::vector<std::string> noBus{"DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus"};
    auto env = home.env();
    for (const char* k : {"DISPLAY", "XDG_RUNTIME_DIR"})
        if (const char* v = std::getenv(k)) env.push_back(std::string(k) + "=" + v);
    env.push_back(noBus.front());
    {
        App first(home, noBus);
        ASSERT_TRUE(waitUntil([&] { return !windows().empty() || !first.running(); }, 10000));
        spin(500);
        ASSERT_TRUE(first.running()) << first.err();
        const auto second = run({DRAMWELL_BIN}, env, 20);
        EXPECT_EQ(second.status, 0);
        EXPECT_NE(second.err.find("already running"), std::string::npos) << second.err;
        kill(first.pid(), SIGKILL); // leaves its lock file behind
        first.waitExit(5000);
    }
    // A lock whose process is gone does not keep the next one out.
    App next(home, noBus);
    spin(1500);
    EXPECT_TRUE(next.running()) << next.err();
}

} // namespace

#include "TrayHostTest.moc"
