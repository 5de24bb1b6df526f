// The program where no XEmbed tray is: with a StatusNotifierWatcher on the bus (as KDE, XFCE
// and GNOME's AppIndicator provide), and with no tray host at all.
#include "Desktop.hpp"
#include "StatusItem.hpp"

#include "core/system/Clock.hpp"
#include "core/system/Time.hpp"
#include "support/LoopbackServer.hpp"
#include "support/UsageAnswer.hpp"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QDBusReply>
#include <QDBusVariant>
#include <QObject>
#include <QStringList>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <filesystem>
#include <sys/stat.h>

using namespace desktop;
using namespace testsupport;

// One (isvu) of EventGroup: a click on an entry.
struct MenuEvent {
    int id = 0;
};
static QDBusArgument& operator<<(QDBusArgument& a, const MenuEvent& e) {
    a.beginStructure();
    a << e.id << QString("clicked") << QDBusVariant(QString()) << 0u;
    a.endStructure();
    return a;
}
static const QDBusArgument& operator>>(const QDBusArgument& a, MenuEvent& e) {
    QString kind;
    QDBusVariant data;
    uint time = 0;
    a.beginStructure();
    a >> e.id >> kind >> data >> time;
    a.endStructure();
    return a;
}

Q_DECLARE_METATYPE(MenuEvent)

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

// Counts the item's signals.
class SignalCounter : public QObject {
    Q_OBJECT
public:
    int labels = 0, icons = 0;
    QString lastLabel;
    QStringList menuLabels; // labels announced by ItemsPropertiesUpdated
    QList<int> toggles;     // and check marks
public slots:
    void menuProps(const QDBusMessage& m) {
        const QDBusArgument items = m.arguments().value(0).value<QDBusArgument>();
        items.beginArray();
        while (!items.atEnd()) {
            int id = 0;
            QVariantMap props;
            items.beginStructure();
            items >> id >> props;
            items.endStructure();
            if (props.contains("label")) menuLabels << props.value("label").toString();
            if (props.contains("toggle-state")) toggles << props.value("toggle-state").toInt();
        }
        items.endArray();
    }
    void label(const QString& l, const QString&) {
        ++labels;
        lastLabel = l;
    }
    void icon() { ++icons; }
};

// A call to the program, answered while this process keeps serving its watcher.
QDBusMessage callItem(const QString& service, const QString& path, const QString& iface,
                      const QString& method, const QVariantList& args = {}) {
    QDBusMessage m = QDBusMessage::createMethodCall(service, path, iface, method);
    m.setArguments(args);
    QDBusPendingCall call = QDBusConnection::sessionBus().asyncCall(m, 5000);
    waitUntil([&] { return call.isFinished(); }, 6000);
    return call.reply();
}

QVariant property(const QString& service, const QString& name) {
    const QDBusMessage r =
        callItem(service, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                 {QString("org.kde.StatusNotifierItem"), name});
    if (r.type() != QDBusMessage::ReplyMessage) return {};
    return r.arguments().first().value<QDBusVariant>().variant();
}

// Our own item: pictures, label, tooltip, signals, menu and clicks, as a panel sees them.
// The item's menu entries, as dbusmenu lays them out; a separator's label is "---".
struct MenuEntry {
    int id;
    QString label;
    QVariantMap props;
};
std::vector<MenuEntry> menuEntries(const QString& service) {
    const QDBusMessage layout = callItem(service, "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                                         {0, -1, QStringList()});
    EXPECT_EQ(layout.type(), QDBusMessage::ReplyMessage) << layout.errorMessage().toStdString();
    if (layout.type() != QDBusMessage::ReplyMessage) return {};
    const QDBusArgument root = layout.arguments().at(1).value<QDBusArgument>();
    int rootId = -1;
    QVariantMap rootProps;
    std::vector<MenuEntry> out;
    root.beginStructure();
    root >> rootId >> rootProps;
    root.beginArray();
    while (!root.atEnd()) {
        QDBusVariant v;
        root >> v;
        const QDBusArgument child = v.variant().value<QDBusArgument>();
        MenuEntry e{};
        child.beginStructure();
        child >> e.id >> e.props;
        child.endStructure();
        e.label = e.props.value("type").toString() == "separator"
                      ? "---"
                      : e.props.value("label").toString();
        out.push_back(e);
    }
    root.endArray();
    root.endStructure();
    return out;
}

// A stand-in watcher on the bus, as a panel's.
void serve(Watcher& watcher) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    const auto what = QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties |
                      QDBusConnection::ExportAllSignals;
    EXPECT_TRUE(bus.registerObject("/StatusNotifierWatcher", &watcher, what));
    EXPECT_TRUE(bus.registerService("org.kde.StatusNotifierWatcher"));
}

TEST(ShellNoTray, OwnStatusNotifierItemAsAPanelSeesIt) {
    Watcher watcher;
    serve(watcher);
    QDBusConnection bus = QDBusConnection::sessionBus();
    LoopbackServer server(500, "{}"); // asked, never answering with a reading
    Home home(5'700'000, server.base());
    App app(home);
    ASSERT_TRUE(waitUntil([&] { return !watcher.registered.isEmpty(); }, 15000)) << app.err();
    const QString service = watcher.registered.first().split(' ').first();
    ASSERT_TRUE(service.startsWith(':')) << service.toStdString();
    ASSERT_TRUE(
        waitUntil([&] { return property(service, "XAyatanaLabel").toString() == " 62%"; }, 10000))
        << property(service, "XAyatanaLabel").toString().toStdString();
    EXPECT_EQ(property(service, "XAyatanaLabelGuide").toString(), " \u21bb59:59");
    EXPECT_EQ(property(service, "Id").toString(), "dramwell");
    EXPECT_EQ(property(service, "Category").toString(), "ApplicationStatus");
    EXPECT_EQ(property(service, "Status").toString(), "Active");
    EXPECT_FALSE(property(service, "ItemIsMenu").toBool());
    // What a screen reader says of the icon (GNOME reads both at every new icon).
    EXPECT_TRUE(property(service, "IconAccessibleDesc")
                    .toString()
                    .startsWith("Session 62 percent left, resets in "))
        << property(service, "IconAccessibleDesc").toString().toStdString();
    EXPECT_EQ(property(service, "AttentionAccessibleDesc"),
              property(service, "IconAccessibleDesc"));

    // The tank at every size, drawn for it, the fuel colour of 62% at the centre.
    QList<int> sizes;
    for (const Picture& p : readPictures(property(service, "IconPixmap").value<QDBusArgument>())) {
        sizes << p.w;
        ASSERT_EQ(p.argb.size(), p.w * p.h * 4);
        const int at = ((p.h / 2) * p.w + p.w / 2) * 4;
        const auto* b = reinterpret_cast<const uchar*>(p.argb.constData()) + at;
        const QColor centre(b[1], b[2], b[3], b[0]);
        EXPECT_TRUE(near(centre, fuel62(), 8))
            << p.w << " px: " << centre.name().toStdString() << " alpha " << int(b[0]);
    }
    // 16, 22 and 24 px panels at 100, 150 and 200 %, and larger.
    EXPECT_EQ(sizes, (QList<int>{16, 22, 24, 32, 33, 36, 44, 48, 64}));

    // A new log line that moves the readout: one new label and one new icon; then quiet.
    SignalCounter count;
    bus.connect(service, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "XAyatanaNewLabel",
                &count, SLOT(label(QString, QString)));
    bus.connect(service, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "NewIcon", &count,
                SLOT(icon()));
    const std::string f =
        Time::formatUTC(Time::fromMillis(Time::toMillis(Clock::system().now()) - 60 * 1000));
    appendFile(home.dir / ".claude/projects/p/s.jsonl",
               usageLine(f.substr(0, 10) + "T" + f.substr(11, 8) + ".000Z", "claude-opus-4",
                         3'000'000, 0) +
                   "\n");
    EXPECT_TRUE(waitUntil([&] { return count.labels == 1; }, 5000));
    EXPECT_EQ(count.lastLabel, " 42%");
    spin(2500);
    EXPECT_EQ(count.labels, 1);
    EXPECT_EQ(count.icons, 1);

    // The menu, as dbusmenu lays it out.
    QStringList labels;
    QMap<QString, int> ids;
    for (const MenuEntry& e : menuEntries(service)) {
        labels << e.label;
        ids[e.label] = e.id;
        if (e.label == "Open at Login") {
            EXPECT_EQ(e.props.value("toggle-type").toString(), "checkmark");
            EXPECT_EQ(e.props.value("toggle-state").toInt(), 0);
        }
    }
    EXPECT_EQ(labels, (QStringList{"Refresh Now", "Show Mini Player", "Open at Login", "---",
                                   "Quit Dramwell"}));
    // Entries that are not there, or properties an entry lacks, are errors, not silence.
    for (const QVariantList& args :
         {QVariantList{999, QString("label")}, QVariantList{ids["Refresh Now"], QString("nope")}}) {
        const QDBusMessage r =
            callItem(service, "/MenuBar", "com.canonical.dbusmenu", "GetProperty", args);
        EXPECT_EQ(r.type(), QDBusMessage::ErrorMessage) << args[0].toInt();
        EXPECT_EQ(r.errorName().toStdString(), "org.freedesktop.DBus.Error.InvalidArgs");
    }
    EXPECT_EQ(callItem(service, "/MenuBar", "com.canonical.dbusmenu", "GetProperty",
                       {ids["Refresh Now"], QString("label")})
                  .arguments()
                  .value(0)
                  .value<QDBusVariant>()
                  .variant()
                  .toString(),
              "Refresh Now");

    // A click as xfce4-panel and waybar send it: EventGroup, which names the ids it could not
    // find. The entry's new label is announced entry by entry.
    bus.connect(service, "/MenuBar", "com.canonical.dbusmenu", "ItemsPropertiesUpdated", &count,
                SLOT(menuProps(QDBusMessage)));
    qDBusRegisterMetaType<MenuEvent>();
    qDBusRegisterMetaType<QList<MenuEvent>>();
    const QList<MenuEvent> events{{ids["Show Mini Player"]}, {999}};
    QDBusMessage group =
        QDBusMessage::createMethodCall(service, "/MenuBar", "com.canonical.dbusmenu", "EventGroup");
    group << QVariant::fromValue(events);
    QDBusPendingCall groupCall = bus.asyncCall(group, 5000);
    waitUntil([&] { return groupCall.isFinished(); }, 6000);
    ASSERT_EQ(groupCall.reply().type(), QDBusMessage::ReplyMessage)
        << groupCall.reply().errorMessage().toStdString();
    const QDBusArgument notFound = groupCall.reply().arguments().first().value<QDBusArgument>();
    QList<int> missing;
    notFound >> missing;
    EXPECT_EQ(missing, QList<int>{999});
    EXPECT_TRUE(waitUntil([] { return miniPlayer().has_value(); }, 5000));
    EXPECT_TRUE(waitUntil([&] { return count.menuLabels.contains("Hide Mini Player"); }, 5000))
        << count.menuLabels.join(",").toStdString();

    // A click near the bottom-right corner: the popup opens above it, inside the screen.
    const QImage screen = screenshot();
    const int x = screen.width() - 10, y = screen.height() - 10;
    callItem(service, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate", {x, y});
    std::optional<Geometry> pop;
    ASSERT_TRUE(waitUntil([&] { return (pop = popup()).has_value(); }, 5000));
    EXPECT_LE(pop->x + pop->w, screen.width());
    EXPECT_LE(pop->y + pop->h, y + 1);
    EXPECT_GE(pop->x, 0);
    EXPECT_GT(pop->x + pop->w, screen.width() - 380) << "at the click, not elsewhere";

    // A middle click refreshes at once (the endpoint is asked again), as GNOME's does; a right
    // click the panel leaves to the item shows the menu there.
    const size_t asked = server.requests().size();
    callItem(service, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "SecondaryActivate",
             {x, y});
    EXPECT_TRUE(waitUntil([&] { return server.requests().size() == asked + 1; }, 5000));
    callItem(service, "/StatusNotifierItem", "org.kde.StatusNotifierItem",
             "XAyatanaSecondaryActivate", {0u});
    EXPECT_TRUE(waitUntil([&] { return server.requests().size() == asked + 2; }, 5000));
    callItem(service, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "ContextMenu",
             {200, 200});
    EXPECT_TRUE(waitUntil([] { return !otherWindows().empty(); }, 5000));
    keys("Escape");

    // Its description is well-formed.
    const std::string xml = sh("gdbus introspect --session --xml --dest " + service.toStdString() +
                               " --object-path /StatusNotifierItem");
    EXPECT_NE(xml.find("XAyatanaNewLabel"), std::string::npos) << xml;
    EXPECT_EQ(sh("printf '%s' '" + xml +
                 "' | python3 -c 'import sys, xml.dom.minidom; "
                 "xml.dom.minidom.parseString(sys.stdin.read()); print(\"ok\")'"),
              "ok\n");

    // A panel that restarts is told of the item again.
    bus.unregisterService("org.kde.StatusNotifierWatcher");
    spin(300);
    ASSERT_TRUE(bus.registerService("org.kde.StatusNotifierWatcher"));
    EXPECT_TRUE(waitUntil([&] { return watcher.registered.size() == 2; }, 5000));
    bus.unregisterService("org.kde.StatusNotifierWatcher");
    bus.unregisterObject("/StatusNotifierWatcher");
}

// "Open at Login" failing, clicked 30 times as fast as a panel sends it: one message box at a
// time, and the check mark says what is so.
TEST(ShellNoTray, OpenAtLoginFailingShowsOneBoxAndTheRealState) {
    Watcher watcher;
    serve(watcher);
    Home home;
    writeFile(home.dir / ".config/autostart", "a file where the folder should be");
    App app(home);
    ASSERT_TRUE(waitUntil([&] { return !watcher.registered.isEmpty(); }, 15000)) << app.err();
    const QString service = watcher.registered.first().split(' ').first();
    int login = -1;
    for (const MenuEntry& e : menuEntries(service))
        if (e.label == "Open at Login") login = e.id;
    ASSERT_GE(login, 0);
    SignalCounter count;
    QDBusConnection::sessionBus().connect(service, "/MenuBar", "com.canonical.dbusmenu",
                                          "ItemsPropertiesUpdated", &count,
                                          SLOT(menuProps(QDBusMessage)));
    for (int i = 0; i < 30; ++i) {
        QDBusMessage m =
            QDBusMessage::createMethodCall(service, "/MenuBar", "com.canonical.dbusmenu", "Event");
        m << login << QString("clicked") << QVariant::fromValue(QDBusVariant(0)) << 0u;
        QDBusConnection::sessionBus().asyncCall(m, 5000);
    }
    ASSERT_TRUE(waitUntil([] { return !otherWindows().empty(); }, 5000)) << "the error is shown";
    spin(1500);
    EXPECT_EQ(otherWindows().size(), 1u) << "one box";
    const auto state = [&] {
        for (const MenuEntry& e : menuEntries(service))
            if (e.id == login) return e.props.value("toggle-state", 0).toInt();
        return -1;
    };
    EXPECT_EQ(state(), 0) << "not checked: it is not on";
    // A panel that flipped its own check mark on the click is told it is off.
    EXPECT_FALSE(count.toggles.isEmpty());
    EXPECT_FALSE(count.toggles.contains(1)) << "never announced as on";
    // The program still answers: the box waits without a loop of its own.
    EXPECT_EQ(property(service, "Id").toString(), "dramwell");
}

// A settings file that would block a reader does not stop the start (it is told of); a copy
// that holds the bus name but does not answer is told of by the next start, which fails.
TEST(ShellNoTray, AHungCopyIsToldOfAndABlockingSettingsFileIsNot) {
    Home home;
    std::filesystem::remove(home.settingsPath());
    ASSERT_EQ(mkfifo(home.settingsPath().c_str(), 0600), 0);
    App first(home);
    const auto holder = [] {
        const QDBusReply<uint> pid =
            QDBusConnection::sessionBus().interface()->servicePid("org.dramwell.Dramwell");
        return pid.isValid() ? static_cast<pid_t>(pid.value()) : pid_t(-1);
    };
    ASSERT_TRUE(waitUntil([&] { return holder() == first.pid(); }, 15000)) << first.err();
    EXPECT_TRUE(waitUntil(
        [] {
            const char* log = std::getenv("DRAMWELL_NOTIFY_LOG");
            return log && readFile(log).find("Cannot read the settings in") != std::string::npos;
        },
        5000))
        << first.err();

    kill(first.pid(), SIGSTOP);
    auto env = home.env();
    for (const char* k : {"DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"})
        if (const char* v = std::getenv(k)) env.push_back(std::string(k) + "=" + v);
    const auto second = run({DRAMWELL_BIN}, env, 30);
    kill(first.pid(), SIGCONT);
    EXPECT_EQ(second.status, 1);
    const std::string said =
        "Dramwell is already running but not answering (pid " + std::to_string(first.pid()) + ")";
    EXPECT_NE(second.err.find(said), std::string::npos) << second.err;
    EXPECT_NE(readFile(std::getenv("DRAMWELL_NOTIFY_LOG")).find(said), std::string::npos);
    EXPECT_TRUE(first.running());
    // Woken, the first finds the request given up on: no popup for a start that failed.
    spin(2000);
    EXPECT_FALSE(popup()) << first.err();
    // A launcher's request, without the time a second start gives, still opens it.
    QDBusMessage m =
        QDBusMessage::createMethodCall("org.dramwell.Dramwell", "/org/dramwell/Dramwell",
                                       "org.freedesktop.Application", "Activate");
    m << QVariantMap();
    EXPECT_EQ(QDBusConnection::sessionBus().call(m, QDBus::Block, 5000).type(),
              QDBusMessage::ReplyMessage);
    EXPECT_TRUE(waitUntil([] { return popup().has_value(); }, 5000)) << first.err();
}

// The login entry of a program since moved is pointed at where it is now, and checked.
TEST(ShellNoTray, TheLoginEntryFollowsTheProgram) {
    Watcher watcher;
    serve(watcher);
    Home home;
    const std::string entry = home.dir / ".config/autostart/org.dramwell.Dramwell.desktop";
    writeFile(entry, "[Desktop Entry]\nType=Application\nExec=/moved/away/dramwell\n");
    App app(home);
    ASSERT_TRUE(waitUntil([&] { return !watcher.registered.isEmpty(); }, 15000)) << app.err();
    EXPECT_NE(readFile(entry).find("\nExec=" DRAMWELL_BIN "\n"), std::string::npos)
        << readFile(entry);
    const QString service = watcher.registered.first().split(' ').first();
    for (const MenuEntry& e : menuEntries(service))
        if (e.label == "Open at Login") {
            EXPECT_EQ(e.props.value("toggle-state").toInt(), 1);
        }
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

// The stand-in is the program where no tray is: a right click gives the tray's menu (without the
// mini player's entry, which would hide it for good), its close button ends the program and
// keeps its place, and the user is told once why there is no icon.
TEST(ShellNoTray, TheStandInHasTheMenuAndItsCloseEndsTheProgram) {
    Home home;
    App app(home);
    std::optional<Geometry> mini;
    ASSERT_TRUE(waitUntil([&] { return (mini = miniPlayer()).has_value(); }, 12000)) << app.err();
    const char* log = std::getenv("DRAMWELL_NOTIFY_LOG");
    ASSERT_TRUE(log);
    EXPECT_TRUE(waitUntil(
        [&] { return readFile(log).find("This desktop shows no tray icons") != std::string::npos; },
        5000));
    EXPECT_NE(readFile(log).find("gnome-shell-extension-appindicator"), std::string::npos);
    // Refresh Now, Open at Login, Quit Dramwell: the second entry switches the login item on.
    const std::string entry = home.dir / ".config/autostart/org.dramwell.Dramwell.desktop";
    ASSERT_TRUE(clearNotifications()) << "the bubble over the stand-in goes";
    click(mini->cx(), mini->cy(), 3);
    ASSERT_TRUE(waitUntil([] { return !otherWindows().empty(); }, 3000)) << "a menu opens";
    keys("Down Down Return");
    EXPECT_TRUE(waitUntil([&] { return std::filesystem::exists(entry); }, 3000));
    EXPECT_TRUE(miniPlayer().has_value()) << "the right click pressed nothing, hid nothing";
    // The close button (top right of the compact device) ends the program.
    click(mini->x + 239, mini->y + 24);
    EXPECT_EQ(app.waitExit(5000).value_or(-999), 0) << app.err();
    const auto saved = nlohmann::json::parse(home.settings());
    EXPECT_EQ(saved.value("miniX", -1.0), mini->x) << home.settings();
    EXPECT_EQ(saved.value("miniY", -1.0), mini->y) << home.settings();
    EXPECT_FALSE(saved.contains("miniOpen"));
    EXPECT_EQ(readFile(log).find("This desktop shows no tray icons"),
              readFile(log).rfind("This desktop shows no tray icons"))
        << "told once";
}

// With no logs and no live reading the running program says it knows nothing, on every path
// out (the status line asks it), until a first entry is written.
TEST(ShellNoTray, NothingKnownUntilAFirstEntryIsWritten) {
    Home home(5'700'000, "http://127.0.0.1:9", R"(,"refreshSeconds":3)");
    std::filesystem::remove_all(home.dir / ".claude/projects");
    App app(home);
    // Both the logs and the (failed) request have been heard from.
    auto [known, r] = statusHolding(home, "No live reading: no connection", 15000);
    ASSERT_TRUE(known) << r.out << app.err();
    auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["text"], "--");
    EXPECT_EQ(j["tooltip"], "Dramwell\rNo Claude Code logs found\rLooked in " + home.dir.path() +
                                "/.config/claude/projects, " + home.dir.path() +
                                "/.claude/projects\rNo live reading: no connection");
    const char* log = std::getenv("DRAMWELL_NOTIFY_LOG");
    ASSERT_TRUE(log);
    EXPECT_TRUE(waitUntil(
        [&] { return readFile(log).find("No Claude Code logs found in") != std::string::npos; },
        5000));
    // Claude Code runs for the first time: its folder and a first entry (3M of 15M: 80 %).
    const int64_t ms = Time::toMillis(Clock::system().now()) - 60000;
    const std::string f = Time::formatUTC(Time::fromMillis(ms));
    writeFile(home.dir / ".claude/projects/p/s.jsonl",
              usageLine(f.substr(0, 10) + "T" + f.substr(11, 8) + ".000Z", "claude-opus-4",
                        3'000'000, 0) +
                  "\n");
    std::tie(known, r) = statusHolding(home, "\"80% est\"", 15000);
    ASSERT_TRUE(known) << r.out;
    j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["class"], nlohmann::json::array({"ok", "estimate"}));
    EXPECT_EQ(readFile(log).find("No Claude Code logs found in"),
              readFile(log).rfind("No Claude Code logs found in"))
        << "told once";
}

// "--status" asks the running application instead of reading the logs and asking the endpoint
// a second time.
TEST(ShellNoTray, StatusAsksTheRunningApplication) {
    UsageAnswer a;
    a.session = 88;
    a.sessionIn = 4000;
    a.week = 4;
    LoopbackServer server(200, a.body());
    Home home(3'000'000, server.base());
    App app(home);
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() == 1; }, 10000)) << app.err();
    auto env = withBus(home);
    // The application may still be computing its first live state.
    const auto [live, r] = statusHolding(home, "12%", 10000);
    ASSERT_TRUE(live) << r.out << r.err;
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["text"], "12% \u00b7 96%");
    EXPECT_EQ(j["class"], nlohmann::json::array({"low"}));
    EXPECT_EQ(run({DRAMWELL_BIN, "--status"}, env, 20).out, "12% \u00b7 96%\n");
    EXPECT_EQ(server.requests().size(), 1u) << "the endpoint is asked by the application alone";
    // With the application gone, the status line reads what it left in the cache.
    app.stop();
    env.back() = "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus";
    const auto alone = run({DRAMWELL_BIN, "--status"}, env, 20);
    EXPECT_EQ(alone.out, "12% \u00b7 96%\n") << "the application's reading, left for the others";
    EXPECT_EQ(server.requests().size(), 1u);
}

// Claude Code's status line hands its figures to every Dramwell process: the running tray
// shows them within a second, from Claude Code, and while they keep coming nobody asks the
// endpoint again (two minutes of a status line run every second, counted on the stand-in).
TEST(ShellNoTray, ClaudeCodesFiguresReachTheTrayAndSpareTheEndpoint) {
    UsageAnswer a;
    a.session = 10;
    a.week = 5;
    LoopbackServer server(200, a.body());
    Home home(3'000'000, server.base());
    App app(home);
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() == 1; }, 10000)) << app.err();
    ASSERT_TRUE(statusHolding(home, "\"source\":\"service\"", 10000).first);
    auto env = withBus(home);
    env.push_back("NO_COLOR=1");
    const auto input = [](double session) {
        const long long now = Time::toMillis(Clock::system().now()) / 1000;
        return R"({"model":{"id":"claude-opus-4-6"},"rate_limits":{"five_hour":{"used_percentage":)" +
               std::to_string(session) + R"(,"resets_at":)" + std::to_string(now + 7230) +
               R"(},"seven_day":{"used_percentage":3,"resets_at":)" + std::to_string(now + 400000) +
               "}}}";
    };
    const auto line =
        run({DRAMWELL_BIN, "--status"}, env, 20, "", {StdIn::Kind::bytes, input(42), false});
    EXPECT_EQ(line.out, "S 58% \u21bb2H 0M \u00b7 W 97%\n") << line.err;
    // The tray has it within a second or so: its state, as "--status --json" asks it.
    auto [seen, r] = statusHolding(home, "\"source\":\"claude-code\"", 3000);
    ASSERT_TRUE(seen) << r.out;
    auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["text"], "58% \u00b7 97%");
    const std::string tip = j["tooltip"];
    EXPECT_NE(tip.find("\rLive from Claude Code, "), std::string::npos) << tip;
    // Two minutes of a status line at every redraw, its figures moving: no request.
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    int calls = 0;
    while (std::chrono::steady_clock::now() < until) {
        const auto one = run({DRAMWELL_BIN, "--status"}, env, 20, "",
                             {StdIn::Kind::bytes, input(42 + calls % 7), false});
        EXPECT_EQ(one.status, 0);
        ++calls;
        spin(1000);
    }
    EXPECT_GT(calls, 60);
    EXPECT_EQ(server.requests().size(), 1u) << "the endpoint asked again while Claude Code's came";
    std::tie(seen, r) = statusHolding(home, "\"source\":\"claude-code\"", 3000);
    EXPECT_TRUE(seen) << r.out;
}

// A tray that comes after the program (a panel slow at login) takes over from the stand-in.
TEST(ShellNoTray, ALateTrayTakesOverFromTheStandIn) {
    Home home;
    App app(home);
    ASSERT_TRUE(waitUntil([] { return miniPlayer().has_value(); }, 12000)) << app.err();
    sh("trayer --edge top --align right --widthtype pixel --width 120 --heighttype pixel "
       "--height 24 >/dev/null 2>&1 & echo $! > " +
       home.dir / "trayer.pid");
    EXPECT_TRUE(waitUntil([] { return !miniPlayer().has_value(); }, 10000));
    EXPECT_TRUE(app.running());
    EXPECT_EQ(home.settings().find("miniOpen"), std::string::npos) << home.settings();
    sh("kill $(cat " + home.dir / "trayer.pid" + ")");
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
