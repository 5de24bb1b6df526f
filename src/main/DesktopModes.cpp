#include "DesktopPart.hpp"
#include "Render.hpp"
#include "ReportMode.hpp"
#include "app/AppModel.hpp"
#include "app/Shell.hpp"
#include "app/session/CrashReporter.hpp"
#include "app/session/DesktopSession.hpp"
#include "app/session/Notify.hpp"
#include "app/session/SingleInstance.hpp"
#include "app/session/Sound.hpp"
#include "app/session/StatusService.hpp"
#include "app/windows/Accessibility.hpp"
#include "core/cli/CommandLine.hpp"
#include "core/gauge/LiveTestText.hpp"
#include "core/service/LiveUsage.hpp"
#include "core/settings/Store.hpp"
#include "core/system/AppId.hpp"
#include "core/system/ClaudeDirs.hpp"
#include "core/system/Clock.hpp"
#include "core/system/DisplayScale.hpp"
#include "core/system/Note.hpp"
#include "core/system/Paths.hpp"
#include "core/system/StdOut.hpp"
#include "core/usage/LogSummary.hpp"
#include "core/usage/UsageCache.hpp"
#include "gfx/Canvas.hpp"
#include "gfx/ReportChart.hpp"
#include "gfx/StatusIcon.hpp"

#include <QApplication>
#include <QDBusConnection>
#include <QSessionManager>

#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <optional>
#include <string>
#include <vector>

// The modes that need the toolkit or the network: the tray application, previews, the status
// line, the icon sheet, the endpoint test and the help (which names where the sounds are).
namespace {

// The model of the logs' latest entry, which decides whether one model's week binds; read only
// when the answer has such a week and the service marks no limit active.
std::string modelInUse(const LiveUsage& live) {
    const auto& l = live.limits;
    if (std::any_of(l.begin(), l.end(), [](const LiveLimit& x) { return x.active; }) ||
        !live.find(LimitKind::modelWeek))
        return {};
    UsageCache cache;
    cache.setHandsBackMemory(false);
    const TimePoint now = Clock::system().now();
    const auto day = Time::localDay(now);
    const auto s =
        cache.reload(ClaudeDirs::projectsFolders(), false, 5, now, day.first, day.second);
    return s.block ? s.block->lastModel : std::string();
}

int runLiveTest() {
    // The endpoint base is the one setting this mode honours, so tests and proxies can move it.
    Store store(Store::userLocationsReadOnly());
    store.setNoticeHandler(noteOnStderr);
    const std::string base = store.get(Settings::apiBaseURL);
    const LiveFetch live = LiveUsageClient::fetch(12, base);
    const std::string model = live.usage ? modelInUse(*live.usage) : std::string();
    StdOut::lines(liveTestText(live.usage, Clock::system().now(), live.detail, model));
    return live.usage ? 0 : 1;
}

// Under GNOME on Wayland, whether its compositor scales X11 programs up (asked once, at start,
// before the toolkit is up).
bool gnomeScalesX11Up() {
    if (!DesktopSession::wayland() || !DesktopSession::gnome() ||
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return false;
    FILE* p = popen("gdbus call --session --timeout 2 --dest org.gnome.Mutter.DisplayConfig "
                    "--object-path /org/gnome/Mutter/DisplayConfig "
                    "--method org.gnome.Mutter.DisplayConfig.GetCurrentState 2>/dev/null",
                    "r");
    if (!p) return false;
    std::string out;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
    return DisplayScale::x11ScaledUp(out);
}

// Before the toolkit is up: one heap, the platform, the sound backend.
void preparePlatform() {
    // One heap for every thread: each log scan's threads would otherwise leave a heap of their
    // own, partly resident, for as long as the program runs.
    mallopt(M_ARENA_MAX, 1);
    // Only X11 lets the popup open at the icon and the mini player stay on top and come back
    // where it was left; under Wayland that means XWayland. Except where GNOME would draw the
    // program blurred: there it is a native Wayland client, drawn at the monitor's scale.
    if (!qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", gnomeScalesX11Up() ? "wayland;xcb" : "xcb");
    qputenv("QT_MEDIA_BACKEND", "ffmpeg"); // the default backend cannot seek within a sound
}

// The one running copy: none when this is it, else the exit status of this process.
std::optional<int> otherCopy(SingleInstance& instance) {
    switch (instance.claim()) {
    case SingleInstance::Claim::mine:
        return std::nullopt;
    case SingleInstance::Claim::shown:
        if (!QDBusConnection::sessionBus().isConnected())
            std::fputs("dramwell: already running\n", stderr);
        return 0;
    case SingleInstance::Claim::notAnswering:
        break;
    }
    const QString text =
        instance.holderPid()
            ? QStringLiteral("Dramwell is already running but not answering (pid %1)")
                  .arg(instance.holderPid())
            : QStringLiteral("Dramwell is already running but not answering");
    std::fprintf(stderr, "dramwell: %s\n", qPrintable(text));
    Notify::message(text).waitForFinished(); // sent before this process ends
    return 1;
}

// What the program could not do, on stderr and, for the user at the desktop, as a
// notification.
void tellUser(const std::string& m) {
    noteOnStderr(m);
    Notify::message(QString::fromStdString(m));
}

// The tray application.
int launch(int argc, char** argv) {
    // Without a desktop to live in, say so rather than let the toolkit abort.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        std::fputs(
            "dramwell: no desktop session (DISPLAY or WAYLAND_DISPLAY) to run in; "
            "the command-line modes work without one: --status, --report, --dump, --live-test, "
            "--icon, --render\n",
            stderr);
        return 1;
    }
    CrashReporter::install();
    preparePlatform();
    QApplication app(argc, argv);
    // Before the accessibility bridge first asks for the application's interface.
    Accessibility::install();
    app.setApplicationName("Dramwell");
    // Wayland compositors name and badge the windows by the desktop entry.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(AppId::kId));
    app.setQuitOnLastWindowClosed(false);
    // Nothing but the user or the session ends the program: Plasma 6's platform theme gives the
    // tray item (KStatusNotifierItem) a quit lock whose release would end the loop.
    QCoreApplication::setQuitLockEnabled(false);
    bool sessionEnds = false;
    QObject::connect(&app, &QGuiApplication::commitDataRequest,
                     [&](QSessionManager&) { sessionEnds = true; });

    SingleInstance instance;
    if (const auto status = otherCopy(instance)) return *status;
    Res::loadBoardPicture();
    Store& store = Store::shared();
    store.setNoticeHandler(tellUser);
    AppModel model(store, Clock::system());
    model.onNotice = tellUser;
    Shell shell(store, model);
    StatusService status(model);
    status.publish();
    instance.onActivate = [&shell] { shell.openPopup(); };
    shell.start();
    for (;;) {
        app.exec();
        if (shell.quitRequested() || sessionEnds) break;
        std::fputs("dramwell: the event loop was ended by something other than Quit; it goes on\n",
                   stderr);
    }
    return 0;
}

// The usage, then where this installation keeps its files.
void printHelp() {
    std::fputs(CommandLine::usage().c_str(), stdout);
    const auto sound = Res::url("shield_recharge", "mp3");
    const std::string sounds =
        sound ? sound->substr(0, sound->rfind('/')) : std::string("not found");
    const auto folders = ClaudeDirs::logFolders(
        Store::peek(Paths::settingsFile(), Settings::projectsPath).value_or(""));
    const auto roots = ClaudeDirs::roots();
    std::printf("\nFiles:\n  settings:    %s\n  logs:        %s\n  credentials: %s\n"
                "  account:     %s\n  sounds:      %s\n  summary:     %s\n"
                "               what the logs held, so that a start reads only what changed;\n"
                "               it may be deleted at any time (the next start reads them all)\n",
                Paths::settingsFile().c_str(), ClaudeDirs::join(folders).c_str(),
                ClaudeDirs::firstFound(ClaudeDirs::credentialsFiles(roots)).c_str(),
                ClaudeDirs::firstFound(ClaudeDirs::accountFiles(roots)).c_str(), sounds.c_str(),
                LogSummary::path().c_str());
    std::fputs("\nClaude Code's folders: those in CLAUDE_CONFIG_DIR (separated by commas) when it "
               "is set,\nelse $XDG_CONFIG_HOME/claude and ~/.claude; the logs of all of them are "
               "added together.\n",
               stdout);
}

// Writes the sheet of tray icons; a file that cannot be written is said, with status 1.
int runIconSheet(const std::string& path, const std::vector<double>& fractions,
                 const std::string& panel) {
    const QColor background = panel == "light"  ? gfx::toQ(gfx::kLightPanel)
                              : panel == "dark" ? gfx::toQ(gfx::kDarkPanel)
                                                : QColor(Qt::white);
    const auto sheet = gfx::iconSheet(fractions, background);
    const auto why = sheet ? gfx::encodePNG(*sheet, path) : std::optional<std::string>("no icon");
    if (!why) return 0;
    std::fprintf(stderr, "dramwell: cannot write %s: %s\n", path.c_str(), why->c_str());
    return 1;
}

// The report's chart in the theme asked for, else the settings' one.
std::optional<std::string> writeChart(const Report& report, const std::string& path,
                                      const std::string& themeId) {
    const std::string id = !themeId.empty() ? themeId
                                            : Store::peek(Paths::settingsFile(), Settings::themeID)
                                                  .value_or(Settings::kDefaultThemeId);
    return gfx::encodePNG(gfx::reportChart(report, Theme::by(id), 2), path);
}

int runMode(int argc, char** argv, const CommandLine::Choice& choice) {
    switch (choice.mode) {
    case CommandLine::Mode::Help:
        printHelp();
        return 0;
    case CommandLine::Mode::Render:
        return renderPreview(argc, argv, choice.render);
    case CommandLine::Mode::Icon:
        return runIconSheet(choice.iconPath, choice.iconFractions, choice.iconPanel);
    case CommandLine::Mode::Report:
        return runReport(choice.report, writeChart);
    case CommandLine::Mode::Launch:
        return launch(argc, argv);
    case CommandLine::Mode::LiveTest:
        return runLiveTest();
    case CommandLine::Mode::Version:
    case CommandLine::Mode::Dump:
    case CommandLine::Mode::Error:
    case CommandLine::Mode::Status: // the program's own, and the status part's
        break;
    }
    return 2;
}

} // namespace

int dramwell_desktop_main(int argc, char** argv) {
    // The tray's own faults go to its crash report; every other mode's end in a message.
    const CommandLine::Choice choice =
        CommandLine::choose(std::vector<std::string>(argv, argv + argc));
    if (choice.mode == CommandLine::Mode::Launch) return StdOut::close(runMode(argc, argv, choice));
    return StdOut::close(runGuarded([&] { return runMode(argc, argv, choice); }));
}
