#!/usr/bin/python3
"""Reads the accessibility tree as a screen reader does, over AT-SPI (at-spi2-core's bus).

    a11y.py tree                  the program's tree as JSON: role, name, description, text,
                                  value, actions, states of every object that shows
    a11y.py press NAME            presses the button of that name (its first action)
    a11y.py focused               the object with the keyboard's focus, as JSON

The program is the application named "dramwell" on the bus. Needs python3-gi and
gir1.2-atspi-2.0, and the system's python3 (they are Debian's).
"""
import json
import sys
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

warnings.filterwarnings("ignore", category=DeprecationWarning)


def app():
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        a = desktop.get_child_at_index(i)
        if a is not None and (a.get_name() or "").lower() == "dramwell":
            return a
    return None


def describe(o):
    out = {"role": o.get_role_name(), "name": o.get_name() or "",
           "description": o.get_description() or ""}
    states = o.get_state_set()
    out["states"] = [s for s in ("showing", "visible", "focused", "focusable")
                     if states.contains(getattr(Atspi.StateType, s.upper()))]
    interfaces = o.get_interfaces()
    if "Text" in interfaces:
        out["text"] = Atspi.Text.get_text(o, 0, Atspi.Text.get_character_count(o))
    if "Action" in interfaces:
        # (get_action_name: at-spi2-core 2.46 has no get_name yet.)
        out["actions"] = [Atspi.Action.get_action_name(o, k)
                          for k in range(Atspi.Action.get_n_actions(o))]
    return out


def walk(o, depth=0, found=None):
    found = [] if found is None else found
    d = describe(o)
    d["depth"] = depth
    found.append((o, d))
    for i in range(o.get_child_count()):
        c = o.get_child_at_index(i)
        if c is not None:
            walk(c, depth + 1, found)
    return found


def main(argv):
    a = app()
    if a is None:
        print("a11y.py: no application named dramwell on the accessibility bus", file=sys.stderr)
        return 1
    if argv[1:2] == ["tree"]:
        print(json.dumps([d for _, d in walk(a)], indent=1))
        return 0
    if argv[1:2] == ["press"] and len(argv) == 3:
        for o, d in walk(a):
            if d["name"] == argv[2] and d.get("actions"):
                Atspi.Action.do_action(o, 0)
                return 0
        print(f"a11y.py: no button named {argv[2]}", file=sys.stderr)
        return 1
    if argv[1:2] == ["focused"]:
        for o, d in walk(a):
            if "focused" in d["states"]:
                print(json.dumps(d))
                return 0
        print("a11y.py: nothing has the focus", file=sys.stderr)
        return 1
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
