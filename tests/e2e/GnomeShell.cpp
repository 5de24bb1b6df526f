/*
 * Inspects and drives a GNOME Shell session, mostly by running JavaScript inside the shell over
 * D-Bus and reading back JSON. eval() carries the scripts; item(), menu() and windows() turn its
 * answers into structs, with geometryOf() checking the rectangles. Input depends on wayland():
 * virtual devices inside the shell there, xdotool otherwise. openMenu() joins the two sides,
 * clicking the item and then polling menuOpen().
 */
#include "GnomeShell.hpp"

#include <QDBusConnection>
#include <QDBusMessage>

#include <cstdio>
#include <cstdlib>

using desktop::Geometry;
using nlohmann::json;

namespace gnome {

namespace {

// Virtual devices are made once and kept on the shell's global object.
const char* kDevices =
    "const C = imports.gi.Clutter; const seat = C.get_default_backend().get_default_seat();"
    "global._dwP = global._dwP || seat.create_virtual_device(C.InputDeviceType.POINTER_DEVICE);"
    "global._dwK = global._dwK || seat.create_virtual_device(C.InputDeviceType.KEYBOARD_DEVICE);";

// When no key matches, find() gives undefined and so does the lookup, which is why the scripts
// using this test the item before touching it.
const char* kItem = "Main.panel.statusArea[Object.keys(Main.panel.statusArea).find(k => "
                    "k.startsWith('appindicator-') && k.includes('StatusNotifierItem'))]";

std::string xdo(const std::string& args) {
    return desktop::sh("xdotool " + args + " 2>/dev/null");
}

// Each eval is a script of its own, so kDevices is prepended every time to define C; the device
// itself is reused from the global object. The closing 1 gives the script a plain result.
void waylandMove(int x, int y) {
    eval(std::string(kDevices) + "global._dwP.notify_absolute_motion(0, " + std::to_string(x) +
         ", " + std::to_string(y) + "); 1");
}

void waylandButton(int button, bool down) {
    eval(std::string(kDevices) + "global._dwP.notify_button(0, " + std::to_string(button) +
         ", C.ButtonState." + (down ? "PRESSED" : "RELEASED") + "); 1");
}

// An actor not yet laid out has no position: its numbers come as null.
std::optional<Geometry> geometryOf(const json& j) {
    // A null in any of the four places rejects the whole rectangle, so callers never see a
    // half-filled Geometry. Fractions are cut off by get<int>: a width of 24.5 becomes 24.
    if (!j.is_array() || j.size() != 4) return std::nullopt;
    for (const auto& v : j)
        if (!v.is_number()) return std::nullopt;
    return Geometry{j[0].get<int>(), j[1].get<int>(), j[2].get<int>(), j[3].get<int>()};
}

} // namespace

bool wayland() {
    const char* d = std::getenv("DRAMWELL_DESKTOP");
    return d && std::string(d) == "gnome-wayland";
}

// Three kinds of answer: nullopt when the call or the script failed, a null value for undefined,
// and a discarded value when the text is not JSON. The type checks in the callers, such as
// is_array(), turn down the last two without an exception. Blocks for up to 10 seconds.
std::optional<json> eval(const std::string& js) {
    QDBusMessage m = QDBusMessage::createMethodCall("org.gnome.Shell", "/org/gnome/Shell",
                                                    "org.gnome.Shell", "Eval");
    m << QString::fromStdString(js);
    const QDBusMessage r = QDBusConnection::sessionBus().call(m, QDBus::Block, 10000);
    // The reply holds a success flag and then the result as text; a script that threw still
    // produces a normal reply, with the flag false.
    if (r.type() != QDBusMessage::ReplyMessage || r.arguments().size() != 2 ||
        !r.arguments()[0].toBool())
        return std::nullopt;
    const std::string text = r.arguments()[1].toString().toStdString();
    if (text.empty()) return json(); // undefined
    return json::parse(text, nullptr, false);
}

void click(int x, int y, int button) {
    if (!wayland()) {
        desktop::click(x, y, button);
        return;
    }
    // Each step waits for the shell's reply before the next is sent, so move, press and release
    // arrive in order with the pauses between them.
    waylandMove(x, y);
    desktop::sh("sleep 0.15");
    waylandButton(button, true);
    desktop::sh("sleep 0.08");
    waylandButton(button, false);
}

void doubleClick(int x, int y) {
    if (!wayland()) {
        xdo("mousemove " + std::to_string(x) + " " + std::to_string(y) +
            " sleep 0.15 click --repeat 2 --delay 80 1");
        return;
    }
    waylandMove(x, y);
    desktop::sh("sleep 0.15");
    // Both clicks go in one script, so D-Bus round trips cannot stretch the gap beyond the
    // double-click time.
    eval(std::string(kDevices) +
         "const P = global._dwP; P.notify_button(0, 1, C.ButtonState.PRESSED);"
         "P.notify_button(0, 1, C.ButtonState.RELEASED); P.notify_button(0, 1, "
         "C.ButtonState.PRESSED); P.notify_button(0, 1, C.ButtonState.RELEASED); 1");
}

void key(const std::string& name) {
    if (!wayland()) {
        desktop::keys(name);
        return;
    }
    // The name is spliced into C.KEY_..., so on Wayland it must be a single key name: Escape
    // becomes C.KEY_Escape.
    eval(std::string(kDevices) + "global._dwK.notify_keyval(0, C.KEY_" + name +
         ", C.KeyState.PRESSED); global._dwK.notify_keyval(0, C.KEY_" + name +
         ", C.KeyState.RELEASED); 1");
}

void enableAppIndicator(bool on) {
    const char* ext = std::getenv("DRAMWELL_APPINDICATOR");
    // The setting is overwritten as a whole, so unsafe-mode@tests must stand in both forms to stay
    // enabled.
    const std::string list = on ? std::string("['") + (ext ? ext : "") + "', 'unsafe-mode@tests']"
                                : "['unsafe-mode@tests']";
    desktop::sh("gsettings set org.gnome.shell enabled-extensions \"" + list + "\"");
}

QImage screenshot() {
    testsupport::TempDir d;
    QDBusMessage m =
        QDBusMessage::createMethodCall("org.gnome.Shell", "/org/gnome/Shell/Screenshot",
                                       "org.gnome.Shell.Screenshot", "Screenshot");
    m << false << false << QString::fromStdString(d / "screen.png");
    // The reply is not examined; if no file was written, the QImage below is null.
    QDBusConnection::sessionBus().call(m, QDBus::Block, 10000);
    return QImage(QString::fromStdString(d / "screen.png"));
}

std::optional<Item> item() {
    const auto j = eval(std::string("(() => { const i = ") + kItem +
                        "; if (!i || !i.visible) return null; const [x, y] = "
                        "i.get_transformed_position(); return [i._label ? i._label.text : '', "
                        "[Math.round(x), Math.round(y), i.width, i.height]]; })()");
    // A missing or hidden item comes back as null, which is not an array, so it ends here like a
    // failed eval.
    if (!j || !j->is_array()) return std::nullopt;
    const auto at = geometryOf(j->at(1));
    if (!at) return std::nullopt;
    return Item{j->at(0).get<std::string>(), *at};
}

int topBarHeight() {
    const auto j = eval("Main.panel.height");
    return j && j->is_number() ? j->get<int>() : -1;
}

// False covers a closed menu, a missing item and a failed eval alike.
bool menuOpen() {
    const auto j =
        eval(std::string("(() => { const i = ") + kItem + "; return !!(i && i.menu.isOpen); })()");
    return j && j->is_boolean() && j->get<bool>();
}

std::vector<Entry> menu() {
    std::vector<Entry> out;
    const auto j = eval(std::string("(() => { const i = ") + kItem +
                        "; if (!i) return []; return i.menu._getMenuItems().map(e => { const "
                        "[x, y] = e.get_transformed_position(); return [e.label ? e.label.text "
                        ": '', e._ornament || 0, [Math.round(x), Math.round(y), e.width, "
                        "e.height]]; }); })()");
    if (!j || !j->is_array()) return out;
    // Entries without a usable position are skipped, so indexes here may differ from those in the
    // shell's menu. A missing label arrives as an empty string and a missing ornament as 0, which
    // keeps the get calls valid.
    for (const auto& e : *j)
        if (const auto at = geometryOf(e.at(2)))
            out.push_back({e.at(0).get<std::string>(), e.at(1).get<int>(), *at});
    return out;
}

// Reads the menu afresh on each call; with duplicate labels the first one wins.
std::optional<Entry> entry(const std::string& label) {
    for (const Entry& e : menu())
        if (e.label == label) return e;
    return std::nullopt;
}

bool openMenu() {
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Checked before every click, because a click on an open menu would close it. This also
        // catches a menu that opened just after the previous 1.5 second wait ran out.
        if (menuOpen()) return true;
        // The position is read again on each attempt, as the item may have moved; a missing item
        // ends the retries at once.
        const auto i = item();
        if (!i) return false;
        click(i->at.cx(), i->at.cy());
        if (testsupport::waitUntil([] { return menuOpen(); }, 1500)) return true;
        std::fprintf(stderr, "the shell did not open the menu on click %d; clicking again\n",
                     attempt + 1);
    }
    return false;
}

std::vector<Window> windows() {
    std::vector<Window> out;
    // Matches by title prefix, so the mini player's window is included too. The class falls back
    // to '' because get<std::string> would throw on null.
    const auto j =
        eval("global.get_window_actors().map(a => a.meta_window).filter(w => "
             "(w.get_title() || '').startsWith('Dramwell')).map(w => { const r = "
             "w.get_frame_rect(); return [w.get_title(), [r.x, r.y, r.width, "
             "r.height], w.is_above(), w.has_focus(), w.get_wm_class() || '', w.get_client_type() "
             "=== 0]; })");
    if (!j || !j->is_array()) return out;
    for (const auto& w : *j)
        if (const auto frame = geometryOf(w.at(1)))
            out.push_back({w.at(0).get<std::string>(), *frame, w.at(2).get<bool>(),
                           w.at(3).get<bool>(), w.at(4).get<std::string>(), w.at(5).get<bool>()});
    return out;
}

// Needs the exact title, unlike the prefix match in windows().
std::optional<Window> window(const std::string& title) {
    for (const Window& w : windows())
        if (w.title == title) return w;
    return std::nullopt;
}

} // namespace gnome
