/*
 * Runs the program under test as a child process and works its windows from outside through
 * command-line desktop tools. Window queries and input go through sh(), and the finders parse the
 * text it returns into ids and geometries. Pointer and key functions choose on each call between
 * the sway tools and xdotool, by one environment variable. A Home must be built before its App,
 * because its constructor writes the log and settings the child reads through HOME. App then owns
 * the child and remembers its exit status once collected.
 */
#include "Desktop.hpp"

#include "core/system/Clock.hpp"
#include "core/system/Time.hpp"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <array>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace testsupport;

namespace desktop {

// Blocks until the command has finished. Its exit status is dropped, so a failed command and one
// that prints nothing both look like an empty string to callers.
std::string sh(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    pclose(p);
    return out;
}

// The pattern is pasted between single quotes in a shell command, so it must not contain a single
// quote itself.
std::vector<std::string> windows(const std::string& nameRegex) {
    const std::string cmd =
        nameRegex.empty() ? "xdotool search --onlyvisible --classname '^dramwell$' 2>/dev/null"
                          : "xdotool search --onlyvisible --classname '^dramwell$' search "
                            "--onlyvisible --name '" +
                                nameRegex + "' 2>/dev/null";
    std::vector<std::string> out;
    std::istringstream in(sh(cmd));
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(line);
    return out;
}

std::optional<Geometry> geometry(const std::string& window) {
    std::istringstream in(sh("xdotool getwindowgeometry --shell " + window + " 2>/dev/null"));
    Geometry g;
    int found = 0;
    for (std::string line; std::getline(in, line);) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string k = line.substr(0, eq);
        // For "WIDTH=360" the key is WIDTH and atoi starts just past the equals sign, giving 360.
        const int v = std::atoi(line.c_str() + eq + 1);
        if (k == "X") g.x = v, ++found;
        if (k == "Y") g.y = v, ++found;
        if (k == "WIDTH") g.w = v, ++found;
        if (k == "HEIGHT") g.h = v, ++found;
    }
    // A window that closed after it was listed prints no geometry, so anything short of all four
    // values counts as no window.
    if (found != 4) return std::nullopt;
    return g;
}

// The id list is a root window property kept by the window manager; without one the result is
// empty.
std::vector<Geometry> panels() {
    std::vector<Geometry> out;
    std::istringstream ids(sh("xprop -root -notype _NET_CLIENT_LIST 2>/dev/null | "
                              "grep -o '0x[0-9a-f]*'"));
    for (std::string id; ids >> id;) {
        const std::string type = sh("xprop -id " + id + " -notype _NET_WM_WINDOW_TYPE 2>/dev/null");
        if (type.find("_NET_WM_WINDOW_TYPE_DOCK") == std::string::npos) continue;
        if (auto g = geometry(id)) out.push_back(*g);
    }
    return out;
}

namespace {
std::optional<Geometry> sized(const std::string& nameRegex, int w, int h) {
    for (const auto& id : windows(nameRegex))
        if (auto g = geometry(id); g && g->w == w && g->h == h) return g;
    return std::nullopt;
}
} // namespace

std::optional<Geometry> trayIcon() {
    for (const auto& id : windows())
        if (auto g = geometry(id); g && g->w <= 64 && g->h <= 64) return g;
    return std::nullopt;
}

std::optional<Geometry> popup() {
    return sized("^Dramwell$", 360, 660);
}

std::optional<Geometry> miniPlayer() {
    return sized("^Dramwell Mini Player$", 264, 377);
}

// Sorts by size, not title, so the two excluded sizes must stay equal to those in popup() and
// miniPlayer(), and the 64 to the limit in trayIcon().
std::vector<Geometry> otherWindows() {
    std::vector<Geometry> out;
    for (const auto& id : windows())
        if (auto g = geometry(id);
            g && g->w > 64 && !(g->w == 360 && g->h == 660) && !(g->w == 264 && g->h == 377))
            out.push_back(*g);
    return out;
}

namespace {
// sway's session: input through the harness's virtual pointer and wtype, pictures by grim.
const char* swayPointer() {
    // Both the switch and the path: any set value, even an empty one, selects the sway branch in
    // the callers.
    return std::getenv("DRAMWELL_VPOINTER_FIFO");
}
} // namespace

void click(int x, int y, int button) {
    if (const char* fifo = swayPointer()) {
        // X counts left, middle, right as 1, 2, 3, while the Linux input codes run left 272, right
        // 273, middle 274, hence the crossed order.
        const std::string code = button == 3 ? "273" : button == 2 ? "274" : "272";
        const std::string to = std::string(" > ") + fifo;
        sh("echo 'move " + std::to_string(x) + " " + std::to_string(y) + "'" + to +
           "; sleep 0.2; echo 'press " + code + "'" + to + "; sleep 0.08; echo 'release " + code +
           "'" + to);
        return;
    }
    sh("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " sleep 0.15 click " +
       std::to_string(button));
}

void moveTo(int x, int y) {
    if (const char* fifo = swayPointer()) {
        sh("echo 'move " + std::to_string(x) + " " + std::to_string(y) + "' > " + fifo +
           "; sleep 0.1");
        return;
    }
    sh("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " sleep 0.1");
}

void drag(int fromX, int fromY, int toX, int toY) {
    const int steps = 8;
    auto at = [&](int i) {
        // Multiplying before dividing makes the last step land exactly on the target: from 0 to
        // 100, step 1 gives 12 and step 8 gives 100, where dividing first would stop at 96.
        return std::to_string(fromX + (toX - fromX) * i / steps) + " " +
               std::to_string(fromY + (toY - fromY) * i / steps);
    };
    if (const char* fifo = swayPointer()) {
        const std::string to = std::string(" > ") + fifo;
        sh("echo 'move " + at(0) + "'" + to + "; sleep 0.2; echo 'press 272'" + to);
        for (int i = 1; i <= steps; ++i) sh("echo 'move " + at(i) + "'" + to + "; sleep 0.05");
        sh("sleep 0.1; echo 'release 272'" + to);
        return;
    }
    sh("xdotool mousemove " + at(0) + " sleep 0.2 mousedown 1");
    for (int i = 1; i <= steps; ++i) sh("xdotool mousemove " + at(i) + " sleep 0.05");
    sh("xdotool mouseup 1");
}

void keys(const std::string& k) {
    if (swayPointer()) {
        std::istringstream in(k);
        for (std::string key; in >> key;) sh("wtype -s 300 -k " + key);
        return;
    }
    sh("xdotool key --delay 80 " + k);
}

bool clearNotifications() {
    return waitUntil(
        [] {
            // Asked again on every poll, so a bubble that appears between two polls is closed too.
            sh("dunstctl close-all 2>/dev/null");
            return sh("dunstctl count displayed 2>/dev/null") == "0\n";
        },
        3000);
}

QImage screenshot() {
    TempDir d;
    sh((swayPointer() ? "grim " : "import -window root ") + d / "s.png");
    // QImage loads the file here, while the temporary folder still exists; a failed grab yields a
    // null image.
    return QImage(QString::fromStdString(d / "s.png"));
}

bool near(QColor a, QColor b, int t) {
    return std::abs(a.red() - b.red()) <= t && std::abs(a.green() - b.green()) <= t &&
           std::abs(a.blue() - b.blue()) <= t;
}

Home::Home(long long tokens, const std::string& api, const std::string& extraSettings) {
    const int64_t ms = Time::toMillis(Clock::system().now()) - 600000;
    const std::string f = Time::formatUTC(Time::fromMillis(ms));
    // Relies on the date filling the first ten characters and the time the eight after a
    // one-character separator.
    const std::string iso = f.substr(0, 10) + "T" + f.substr(11, 8) + ".000Z";
    writeFile(dir / ".claude/projects/p/s.jsonl",
              usageLine(iso, "claude-opus-4", tokens, 0) + "\n");
    writeFile(dir / ".claude/.credentials.json", R"({"claudeAiOauth":{"accessToken":"t0ken"}})");
    // extraSettings goes in raw before the closing brace, so it must be empty or start with a
    // comma, as in ,"miniOpen":true.
    writeFile(settingsPath(), R"({"planID":"pro","budget":15000000,"apiBaseURL":")" + api + "\"" +
                                  extraSettings + "}");
}

std::vector<std::string> Home::env() const {
    return {"HOME=" + dir.path(), "XDG_CONFIG_HOME=" + dir / ".config",
            "XDG_DATA_HOME=" + dir / ".local/share", "XDG_CACHE_HOME=" + dir / ".cache"};
}

std::vector<std::string> sessionEnv(const Home& home) {
    auto env = home.env();
    for (const char* k :
         {"DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR", "XDG_CURRENT_DESKTOP",
          "XDG_SESSION_TYPE", "XAUTHORITY", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON"})
        if (const char* v = std::getenv(k)) env.push_back(std::string(k) + "=" + v);
    return env;
}

App::App(const Home& home, const std::vector<std::string>& extraEnv)
    : errPath_(home.dir / "app.err") {
    std::vector<std::string> env = home.env();
    // Appended last so that an extra variable overrides the home's one of the same name.
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    pid_ = fork();
    if (pid_ == 0) {
        // putenv keeps the pointer rather than a copy, so these strings must live until execl.
        for (const auto& kv : env) putenv(const_cast<char*>(kv.c_str()));
        const int err = open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(err, 2);
        const int in = open("/dev/null", O_RDONLY);
        dup2(in, 0);
        execl(DRAMWELL_BIN, DRAMWELL_BIN, static_cast<char*>(nullptr));
        // Reached only when execl fails; _exit skips the exit handlers and buffered output
        // inherited from the parent, and waitExit() then reports 127.
        _exit(127);
    }
}

App::~App() {
    stop();
}

bool App::running() {
    return !waitExit(0);
}

std::optional<int> App::waitExit(int ms) {
    // A child can be collected only once, so later calls must answer from the stored status.
    if (status_) return status_;
    QElapsedTimer t;
    t.start();
    // The body runs before the time check, so running() still gets one real look with a limit of
    // 0.
    do {
        int st = 0;
        if (waitpid(pid_, &st, WNOHANG) == pid_) {
            // An exit code of 3 is stored as 3, an end by SIGKILL as -9.
            status_ = WIFEXITED(st) ? WEXITSTATUS(st) : -WTERMSIG(st);
            return status_;
        }
        QThread::msleep(20);
    } while (t.elapsed() < ms);
    return std::nullopt;
}

void App::stop() {
    // A collected pid may already belong to another process, and kill with -1 would signal every
    // process it may reach.
    if (pid_ <= 0 || status_) return;
    kill(pid_, SIGTERM);
    if (!waitExit(5000)) {
        kill(pid_, SIGKILL);
        // Collects the killed child, so no zombie stays behind.
        waitExit(5000);
    }
}

} // namespace desktop
