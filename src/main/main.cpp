#include "Render.hpp"
#include "app/AppModel.hpp"
#include "app/Notify.hpp"
#include "app/Sound.hpp"
#include "core/CommandLine.hpp"
#include "core/LiveUsage.hpp"
#include "core/Paths.hpp"
#include "core/Reports.hpp"
#include "core/Store.hpp"
#include "core/UsageReader.hpp"
#include "gfx/Canvas.hpp"
#include "gfx/StatusIcon.hpp"

#include <QApplication>

#include <cstdio>
#include <string>
#include <vector>

namespace {

void printLine(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
}

int runDump() {
    const auto entries = UsageReader::load(Paths::claudeProjects(), true);
    for (const auto& line : dumpReport(entries, Time::now())) printLine(line);
    std::fflush(stdout);
    return 0;
}

int runLiveTest() {
    // The endpoint base is the one setting this mode honours, so tests and proxies can move it.
    const std::string base =
        Store::peekString(Paths::settingsFile(), "apiBaseURL").value_or(Store::defaultApiBaseURL);
    const auto live = LiveUsageClient::fetchSync(12, base);
    for (const auto& line : liveTestReport(live, Time::now())) printLine(line);
    std::fflush(stdout);
    return 0;
}

// The running gauge. The tray icon, popup and mini player come on top of this.
int launch(int argc, char** argv) {
    // Without a desktop to live in, say so rather than let the toolkit abort.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        std::fputs(
            "dramwell: no desktop session (DISPLAY or WAYLAND_DISPLAY) to run in; "
            "the command-line modes work without one: --dump, --live-test, --icon, --render\n",
            stderr);
        return 1;
    }
    qputenv("QT_MEDIA_BACKEND", "ffmpeg"); // the default backend cannot seek within a sound
    QApplication app(argc, argv);
    app.setApplicationName("Dramwell");
    app.setQuitOnLastWindowClosed(false);
    Res::loadBoardPicture();
    Store& store = Store::shared();
    Notify::rearm(store, static_cast<double>(Time::toMillis(Time::now())) / 1000.0);
    if (store.notifyOnReset()) Notify::requestAuth();
    AppModel::shared().start();
    app.exec();
    return 0;
}

// Writes the sheet of tray icons; every failure is silent and the status is 0.
int runIconSheet(const std::string& path, const std::string& list) {
    if (const auto sheet = gfx::iconSheet(gfx::iconFractions(list))) gfx::encodePNG(*sheet, path);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv, argv + argc);
    const CommandLine::Choice choice = CommandLine::choose(args);
    switch (choice.mode) {
    case CommandLine::Mode::Render:
        return renderPreview(argc, argv, args);
    case CommandLine::Mode::Icon:
        return runIconSheet(choice.iconPath, choice.iconFractions);
    case CommandLine::Mode::LiveTest:
        return runLiveTest();
    case CommandLine::Mode::Dump:
        return runDump();
    case CommandLine::Mode::Launch:
        return launch(argc, argv);
    }
    return 0;
}
