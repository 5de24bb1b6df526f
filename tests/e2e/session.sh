#!/usr/bin/env bash
# Runs one command inside a private, headless desktop session and tears it down again:
# Xvfb, a session D-Bus of its own, the dunst notification daemon and a D-Bus monitor of its
# Notify calls; with DRAMWELL_SESSION_TRAY=1 also trayer (a tray host), with
# DRAMWELL_SESSION_WM=1 openbox, with DRAMWELL_SESSION_SOUND=1 PulseAudio with a null sink,
# with DRAMWELL_SESSION_A11Y=1 the accessibility bus (at-spi2-core), as when a screen reader
# is on (QT_LINUX_ACCESSIBILITY_ALWAYS_ON for the programs started in it).
# DRAMWELL_SESSION_DESKTOP picks a real desktop's shell instead of the stand-ins:
#   xfce           openbox and xfce4-panel (one 26 px top bar with its systray plugin)
#   gnome-x11      GNOME Shell on X11 with the AppIndicator extension
#   gnome-wayland  GNOME Shell as a headless Wayland compositor, the program under Xwayland
#   kde            KDE Plasma on X11 (kwin_x11, plasmashell with its bottom panel)
#   sway           sway with waybar's tray, the program under Xwayland (desktops/sway.sh)
# Knobs: DRAMWELL_SESSION_SCREEN=WxH (the screen, 1280x800 by default), DRAMWELL_SESSION_SCALE=2
# (GNOME at 200 %), DRAMWELL_SESSION_MONITORS=2 (GNOME Wayland: two monitors side by side),
# DRAMWELL_SESSION_NO_SHELL=1 (KDE without plasmashell; the command starts it with
# "plasmashell --no-respawn &" when it wants).
# In the GNOME sessions the shell's unsafe mode is on (org.gnome.Shell.Eval answers) and the
# shell itself shows notifications. A desktop whose packages are missing skips (exit 77).
#   session.sh COMMAND [ARGS...]
# The command sees DISPLAY, DBUS_SESSION_BUS_ADDRESS, XDG_RUNTIME_DIR, PULSE_SERVER,
# DRAMWELL_NOTIFY_LOG (the monitor's output), DRAMWELL_DESKTOP and, on Wayland,
# WAYLAND_DISPLAY. Its exit status is returned.
set -u -o pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
DESKTOP=${DRAMWELL_SESSION_DESKTOP:-}
need() { # PROGRAM-OR-PATH PACKAGE
  if [ ! -e "$1" ] && ! command -v "$1" >/dev/null 2>&1; then
    echo "session.sh: skipped: $DESKTOP needs $2, which is not installed (scripts/install-deps.sh)" >&2
    exit 77
  fi
}
case "$DESKTOP" in
  "") ;;
  xfce) need xfce4-panel xfce4-panel; need openbox openbox ;;
  gnome-x11 | gnome-wayland)
    need gnome-shell gnome-shell
    need /usr/share/gnome-shell/extensions/ubuntu-appindicators@ubuntu.com \
      gnome-shell-extension-appindicator
    [ "$DESKTOP" = gnome-x11 ] || need Xwayland xwayland ;;
  kde) need plasmashell plasma-workspace; need kwin_x11 kwin-x11
    need /usr/share/plasma/shells/org.kde.plasma.desktop plasma-desktop ;;
  sway) need sway sway; need waybar waybar; need Xwayland xwayland; need wtype wtype; need grim grim ;;
  *) echo "session.sh: unknown desktop $DESKTOP" >&2; exit 2 ;;
esac
export DRAMWELL_DESKTOP=$DESKTOP

WORK=$(mktemp -d /tmp/dramwell-session-XXXXXX)
PIDS=()
cleanup() {
  local i pid
  if [ -n "$DESKTOP" ] && [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
    # Services the bus started (settings daemons, kded5) outlive it: end each one it knows.
    for name in $(dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
      org.freedesktop.DBus.ListNames 2>/dev/null | grep -o '":[0-9.]*"' | tr -d '"'); do
      pid=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
        org.freedesktop.DBus.GetConnectionUnixProcessID "string:$name" 2>/dev/null |
        awk '/uint32/{print $2}')
      [ -n "$pid" ] && [ "$pid" != $$ ] && ! printf '%s\n' "${PIDS[@]}" | grep -qx "$pid" &&
        kill "$pid" 2>/dev/null
    done
  fi
  for ((i = ${#PIDS[@]} - 1; i >= 0; i--)); do # newest first: X clients before the server
    pid=${PIDS[i]}
    kill "$pid" 2>/dev/null || continue
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  rm -rf "$WORK"
}
trap cleanup EXIT
wait_for() { # SECONDS COMMAND... (generous: a loaded machine, such as a sanitizer run, is slow to start X clients)
  local n=$(($1 * 10)); shift
  for ((i = 0; i < n; i++)); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}
fail() { echo "session.sh: $*" >&2; exit 90; }

unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS SESSION_MANAGER XDG_CURRENT_DESKTOP
unset XDG_SESSION_TYPE QT_QPA_PLATFORM XAUTHORITY
export XDG_RUNTIME_DIR=$WORK/xdg
mkdir -m 0700 "$XDG_RUNTIME_DIR"
export NO_AT_BRIDGE=1
if [ -n "$DESKTOP" ]; then # the shell's settings and state: a home of its own
  export HOME=$WORK/home XDG_CONFIG_HOME=$WORK/home/.config XDG_DATA_HOME=$WORK/home/.local/share
  export XDG_CACHE_HOME=$WORK/home/.cache
  mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
fi

[ "$DESKTOP" = sway ] && . "$HERE/desktops/sway.sh" # runs the command itself

if [ "$DESKTOP" != gnome-wayland ]; then
  glx=()
  case "$DESKTOP" in gnome-x11 | kde) glx=(+extension GLX) ;; esac # shells drawn with GL
  Xvfb -displayfd 3 -screen 0 "${DRAMWELL_SESSION_SCREEN:-1280x800}x24" "${glx[@]}" -nolisten tcp 3>"$WORK/display" \
    >"$WORK/xvfb.log" 2>&1 &
  PIDS+=($!)
  wait_for 30 grep -q . "$WORK/display" || fail "Xvfb did not start"
  export DISPLAY=:$(head -1 "$WORK/display")
fi

dbus-daemon --session --nofork --nopidfile --address="unix:path=$XDG_RUNTIME_DIR/bus" \
  --print-address=4 4>"$WORK/dbus.addr" 2>"$WORK/dbus.log" &
PIDS+=($!)
wait_for 30 grep -q unix: "$WORK/dbus.addr" || fail "dbus-daemon did not start"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/bus"

if [ "${DRAMWELL_SESSION_WM:-0}" = 1 ] || [ "$DESKTOP" = xfce ]; then
  # Once again if it does not come up: on a loaded machine (the sanitizer run) it has failed to.
  for attempt in 1 2; do
    openbox --sm-disable >"$WORK/openbox.log" 2>&1 &
    PIDS+=($!)
    wait_for 30 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' && break
    echo "session.sh: openbox did not start ($attempt): $(tail -3 "$WORK/openbox.log")" >&2
    kill "${PIDS[-1]}" 2>/dev/null
    [ "$attempt" = 2 ] && fail "openbox did not start"
  done
  export DRAMWELL_WM=openbox
fi

if [ "${DRAMWELL_SESSION_A11Y:-0}" = 1 ]; then
  A11Y_LAUNCHER=/usr/libexec/at-spi-bus-launcher
  if [ ! -x "$A11Y_LAUNCHER" ] || ! /usr/bin/python3 -c \
    'import gi; gi.require_version("Atspi", "2.0"); from gi.repository import Atspi' 2>/dev/null; then
    echo "session.sh: skipped: needs at-spi2-core, python3-gi and gir1.2-atspi-2.0 (scripts/install-deps.sh)" >&2
    exit 77
  fi
  "$A11Y_LAUNCHER" --launch-immediately >"$WORK/a11y.log" 2>&1 &
  PIDS+=($!)
  wait_for 30 sh -c 'dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
    org.a11y.Bus.GetAddress >/dev/null 2>&1' || fail "the accessibility bus did not start"
  export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
fi

if [ "${DRAMWELL_SESSION_SOUND:-0}" = 1 ]; then
  mkdir -p "$XDG_RUNTIME_DIR/pulse"
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --log-target=stderr \
    --load="module-native-protocol-unix socket=$XDG_RUNTIME_DIR/pulse/native auth-anonymous=1" \
    --load="module-null-sink sink_name=dramwell_sink norewinds=1" >"$WORK/pulse.log" 2>&1 &
  PIDS+=($!)
  export PULSE_SERVER="unix:$XDG_RUNTIME_DIR/pulse/native"
  wait_for 30 pactl info || fail "pulseaudio did not start"
  pactl set-default-sink dramwell_sink
fi

if [ "${DRAMWELL_SESSION_TRAY:-0}" = 1 ]; then
  trayer --edge top --align right --widthtype pixel --width 120 --heighttype pixel --height 24 \
    --SetDockType true --SetPartialStrut true --transparent false >"$WORK/trayer.log" 2>&1 &
  PIDS+=($!)
  wait_for 30 xdotool search --name '^panel$' || fail "trayer did not start"
fi

case "$DESKTOP" in
  kde) . "$HERE/desktops/kde.sh" ;;
  xfce) . "$HERE/desktops/xfce.sh" ;;
  gnome-*) . "$HERE/desktops/gnome.sh" ;;
esac

if [ "${DESKTOP#gnome}" = "$DESKTOP" ]; then # GNOME Shell shows notifications itself
  printf '[global]\n    font = Monospace 9\n    idle_threshold = 0\n' >"$WORK/dunstrc"
  dunst -config "$WORK/dunstrc" >"$WORK/dunst.log" 2>&1 &
  PIDS+=($!)
  wait_for 30 dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
    org.freedesktop.DBus.GetNameOwner string:org.freedesktop.Notifications ||
    fail "dunst is not on the bus"
fi

export DRAMWELL_NOTIFY_LOG=$WORK/notify.log
dbus-monitor --session "type='method_call',interface='org.freedesktop.Notifications'" \
  >"$DRAMWELL_NOTIFY_LOG" 2>&1 &
PIDS+=($!)
wait_for 5 test -s "$DRAMWELL_NOTIFY_LOG"

"$@"
exit $?
