// The program on its StatusNotifierItem path, as a panel sees it for a minute with the gauge
// steady: the signals its item sends and the CPU it spends. This program plays the panel's
// watcher on the session bus; run it in a desktop session (tests/e2e/session.sh).
//   sni_bench DRAMWELL HOME [SECONDS]
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QMap>
#include <QObject>
#include <QProcess>
#include <QStringList>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// Stands in for the desktop's watcher: the program under test calls the exported slots to register
// its item, and main then connects that item's signals to seen. The properties answer what an item
// may ask before it registers.
class Watcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
public:
    QStringList registered;
    // Counts by signal name. main clears it after the warm-up, so only the measured span remains.
    QMap<QString, int> signalsSeen;
    QStringList items() const { return registered; }
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }

public slots:
    // main uses this string as the bus name to connect to, so it has to be a service name, not an
    // object path.
    void RegisterStatusNotifierItem(const QString& service) { registered << service; }
    void RegisterStatusNotifierHost(const QString&) {}
    void seen(const QDBusMessage& m) { ++signalsSeen[m.member()]; }

signals:
    void StatusNotifierItemRegistered(const QString& service);
};

// User plus system CPU time of a process in clock ticks, fields 14 and 15 of its stat file.
// Counting by whitespace relies on the program's name, field 2, containing no space. If the file
// can't be opened the result is 0.
long ticks(qint64 pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 1; in >> field; ++i) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) {
            stime = std::stol(field);
            break;
        }
    }
    return utime + stime;
}

// Processes events instead of sleeping, because registrations and signals reach the Watcher's
// slots only while the event loop runs.
void run(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fputs("usage: sni_bench DRAMWELL HOME [SECONDS]\n", stderr);
        return 2;
    }
    const int seconds = argc > 3 ? std::atoi(argv[3]) : 60;
    Watcher watcher;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The object is exported before the name is claimed, so a caller that sees the name appear
    // finds the object already there.
    bus.registerObject("/StatusNotifierWatcher", &watcher,
                       QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties |
                           QDBusConnection::ExportAllSignals);
    // Fails when another process, such as the desktop's own watcher, already owns the name.
    if (!bus.registerService("org.kde.StatusNotifierWatcher")) return 1;

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", argv[2]);
    // Set beside HOME because XDG variables inherited from the session would otherwise take
    // precedence over it.
    env.insert("XDG_CONFIG_HOME", QString(argv[2]) + "/.config");
    env.insert("XDG_DATA_HOME", QString(argv[2]) + "/.local/share");
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(argv[1], {});
    QElapsedTimer wait;
    wait.start();
    while (watcher.registered.isEmpty() && wait.elapsed() < 30000) run(100);
    if (watcher.registered.isEmpty()) return 1;
    const QString service = watcher.registered.first();
    // The bus name is known only after registration, so the connections come this late. One slot
    // serves all five signals and tells them apart by member name.
    for (const char* s : {"NewIcon", "NewToolTip", "NewTitle", "NewStatus", "XAyatanaNewLabel"})
        bus.connect(service, "/StatusNotifierItem", "org.kde.StatusNotifierItem", s, &watcher,
                    SLOT(seen(QDBusMessage)));
    run(20000); // the first read of the logs and the first live attempt
    watcher.signalsSeen.clear();
    const long t0 = ticks(program.processId());
    run(seconds * 1000);
    const long t1 = ticks(program.processId());
    int total = 0;
    for (auto it = watcher.signalsSeen.begin(); it != watcher.signalsSeen.end(); ++it) {
        std::printf("  %s: %d\n", qPrintable(it.key()), it.value());
        total += it.value();
    }
    // Ticks become seconds, then a share of the span: 30 ticks at 100 per second are 0.3 s, which
    // over 60 s is 0.5 %.
    std::printf("StatusNotifierItem path: %d signals in %d s, CPU %.3f %% of one core\n", total,
                seconds, double(t1 - t0) / double(sysconf(_SC_CLK_TCK)) / seconds * 100);
    program.terminate();
    program.waitForFinished(5000);
    return 0;
}

#include "sni_bench.moc"
