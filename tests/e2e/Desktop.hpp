#pragma once

#include "support/QtWait.hpp"
#include "support/TestSupport.hpp"

#include "gfx/Canvas.hpp"
#include "gfx/StatusIcon.hpp"

#include <QColor>
#include <QImage>

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// Driving the real program in a private desktop session (tests/e2e/session.sh): start it with
// a home folder of its own, find its windows, click and type with xdotool, read the screen.
namespace desktop {

// A shell command's standard output (the session's environment is passed on).
std::string sh(const std::string& command);

struct Geometry {
    int x = 0, y = 0, w = 0, h = 0;
    int cx() const { return x + w / 2; }
    int cy() const { return y + h / 2; }
};

// Visible windows of the program, by window name (an extended regular expression) or all.
std::vector<std::string> windows(const std::string& nameRegex = "");
std::optional<Geometry> geometry(const std::string& window);
// The window manager's dock windows (panels), where they are drawn.
std::vector<Geometry> panels();
// The program's tray icon: its small window embedded in the tray.
std::optional<Geometry> trayIcon();
// The popup (360 x 660) and the mini player, when on screen.
std::optional<Geometry> popup();
std::optional<Geometry> miniPlayer();
// Any other visible window of the program (its menu, a dialog).
std::vector<Geometry> otherWindows();

void click(int x, int y, int button = 1);
// The pointer moved there, as a hand moves it between clicks.
void moveTo(int x, int y);
// A left-button drag in steps, as a hand does it.
void drag(int fromX, int fromY, int toX, int toY);
void keys(const std::string& keys);
// Closes dunst's bubbles and waits until none is shown: without a window manager a bubble that
// comes after a window lies over it and takes the clicks meant for it.
bool clearNotifications();
QImage screenshot();
// Whether two colours differ by at most `tolerance` in every channel.
bool near(QColor a, QColor b, int tolerance = 4);

// The tray icon's fuel colour of 62% left (5.7M of a 15M tank): hue 56.72 degrees.
inline QColor fuel62() {
    return gfx::toQ(gfx::statusIconColor(0.62));
}

// A home folder whose logs and settings give a known gauge.
struct Home {
    testsupport::TempDir dir;
    // Logs: `tokens` used ten minutes ago, within a 15M-token "pro" tank; the usage endpoint
    // at `api` (nothing listens at the default).
    explicit Home(long long tokens = 5'700'000, const std::string& api = "http://127.0.0.1:9",
                  const std::string& extraSettings = "");
    std::string settingsPath() const { return dir / ".config/dramwell/settings.json"; }
    std::string settings() const { return testsupport::readFile(settingsPath()); }
    std::vector<std::string> env() const;
};

// The environment a second start of the program needs to find the first.
std::vector<std::string> sessionEnv(const Home& home);

// The program, running until stopped.
class App {
public:
    explicit App(const Home& home, const std::vector<std::string>& extraEnv = {});
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    pid_t pid() const { return pid_; }
    bool running();
    // Waits for the end; the exit status, or -(signal) when killed, or nullopt on time-out.
    std::optional<int> waitExit(int ms);
    void stop();
    std::string err() const { return testsupport::readFile(errPath_); }

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
    std::string errPath_;
};

} // namespace desktop
