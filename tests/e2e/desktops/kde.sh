# Sourced by session.sh: KDE Plasma (5.27 on Debian 12, 6 on 13) on X11, kwin_x11 without
# compositing and plasmashell, whose first run makes a bottom panel with the system tray (44 px
# on 5, 48 px and floating on 6). kded (5 or 6), started by D-Bus while plasmashell starts, owns
# org.kde.StatusNotifierWatcher. Services started by D-Bus are ended
# with the bus (session.sh ends every process connected to it).
export XDG_CURRENT_DESKTOP=KDE XDG_SESSION_DESKTOP=KDE DESKTOP_SESSION=plasma
# Plasma 5.27 on Debian 12, 6 on Debian 13: the session says which.
PLASMA_VERSION=$(plasmashell --version 2>/dev/null | grep -o '[0-9]\+' | head -1)
export DRAMWELL_PLASMA_VERSION=${PLASMA_VERSION:-5}
export KDE_FULL_SESSION=true KDE_SESSION_VERSION=$DRAMWELL_PLASMA_VERSION KWIN_COMPOSE=N QT_QUICK_BACKEND=software
export KDE_DEBUG=1 # no crash dialogs: a crash ends the process and shows in the log
dbus-daemon --session --nofork --nopidfile --address="unix:path=$XDG_RUNTIME_DIR/sysbus" \
  >"$WORK/sysbus.log" 2>&1 &
PIDS+=($!)
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/sysbus"
wait_for 30 test -S "$XDG_RUNTIME_DIR/sysbus" || fail "the stand-in system bus did not start"
# What the services D-Bus starts get.
dbus-update-activation-environment DISPLAY HOME XDG_RUNTIME_DIR XDG_CONFIG_HOME XDG_DATA_HOME \
  XDG_CACHE_HOME XDG_CURRENT_DESKTOP XDG_SESSION_TYPE KDE_FULL_SESSION KDE_SESSION_VERSION \
  QT_QUICK_BACKEND KDE_DEBUG NO_AT_BRIDGE DBUS_SYSTEM_BUS_ADDRESS
kwin_x11 >"$WORK/kwin.log" 2>&1 &
PIDS+=($!)
wait_for 60 dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
  org.freedesktop.DBus.GetNameOwner string:org.kde.KWin || fail "kwin did not start"
[ "${DRAMWELL_SESSION_NO_SHELL:-0}" = 1 ] && return 0 # the command starts the shell later
plasmashell --no-respawn >"$WORK/plasmashell.log" 2>&1 &
PIDS+=($!)
wait_for 90 dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
  org.freedesktop.DBus.GetNameOwner string:org.kde.StatusNotifierWatcher ||
  fail "no watcher: $(tail -5 "$WORK/plasmashell.log")"
# The panel's strut reaches the work area: it ends above the screen's bottom (756 under
# Plasma 5's 44 px panel, 760 under Plasma 6's floating one).
wait_for 60 sh -c 'xprop -root _NET_WORKAREA | grep -q ", 1280, \(7[0-8][0-9]\)"' ||
  fail "the panel's strut did not reach the work area: $(xprop -root _NET_WORKAREA)"
