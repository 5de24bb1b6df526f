#pragma once

#include "Desktop.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

// What a real GNOME Shell (session.sh with DRAMWELL_SESSION_DESKTOP=gnome-x11 or gnome-wayland)
// shows and does, read through its Eval (unsafe mode), with real input: xdotool on X11, a
// virtual pointer and keyboard made inside the shell on Wayland.
namespace gnome {

bool wayland();
// The JSON of a JavaScript expression's value in the shell; none when it fails.
std::optional<nlohmann::json> eval(const std::string& js);

void click(int x, int y, int button = 1);
void doubleClick(int x, int y);
void key(const std::string& name); // a Clutter/X key name: Escape, Return
void enableAppIndicator(bool on);
// The screen as the shell composes it.
QImage screenshot();

// The program's item in the top bar: the label beside its icon and where it is.
struct Item {
    std::string label;
    desktop::Geometry at;
};
std::optional<Item> item();
int topBarHeight();

// The entries of the item's menu, as the shell draws them (open it first).
struct Entry {
    std::string label;
    int ornament = 0; // 0 none, 2 check mark
    desktop::Geometry at;
};
bool menuOpen();
std::vector<Entry> menu();
std::optional<Entry> entry(const std::string& label);
// Opens the menu with a click on the item; true once the shell shows it.
bool openMenu();

// The program's windows as mutter manages them (titles starting with "Dramwell").
struct Window {
    std::string title;
    desktop::Geometry frame;
    bool above = false;
    bool focus = false;
    std::string appId;    // the WM class on X11, the app id on Wayland
    bool wayland = false; // a native Wayland client
};
std::vector<Window> windows();
std::optional<Window> window(const std::string& title);

} // namespace gnome
