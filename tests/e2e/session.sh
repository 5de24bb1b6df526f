#!/usr/bin/env bash
# Runs one command inside a private, headless desktop session and tears it down again:
# Xvfb, a session D-Bus of its own, the dunst notification daemon and a D-Bus monitor of its
# Notify calls; with DRAMWELL_SESSION_TRAY=1 also trayer (a tray host), with
# DRAMWELL_SESSION_WM=1 openbox, with DRAMWELL_SESSION_SOUND=1 PulseAudio with a null sink.
#   session.sh COMMAND [ARGS...]
# The command sees DISPLAY, DBUS_SESSION_BUS_ADDRESS, XDG_RUNTIME_DIR, PULSE_SERVER and
# DRAMWELL_NOTIFY_LOG (the monitor's output). Its exit status is returned.
set -u -o pipefail

WORK=$(mktemp -d /tmp/dramwell-session-XXXXXX)
PIDS=()
cleanup() {
  local i pid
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
export XDG_RUNTIME_DIR=$WORK/xdg
mkdir -m 0700 "$XDG_RUNTIME_DIR"
export NO_AT_BRIDGE=1

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
PIDS+=($!)
wait_for 30 grep -q . "$WORK/display" || fail "Xvfb did not start"
export DISPLAY=:$(head -1 "$WORK/display")

dbus-daemon --session --nofork --nopidfile --address="unix:path=$XDG_RUNTIME_DIR/bus" \
  --print-address=4 4>"$WORK/dbus.addr" 2>"$WORK/dbus.log" &
PIDS+=($!)
wait_for 30 grep -q unix: "$WORK/dbus.addr" || fail "dbus-daemon did not start"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/bus"

if [ "${DRAMWELL_SESSION_WM:-0}" = 1 ]; then
  openbox --sm-disable >"$WORK/openbox.log" 2>&1 &
  PIDS+=($!)
  wait_for 30 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' ||
    fail "openbox did not start"
  export DRAMWELL_WM=openbox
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

printf '[global]\n    font = Monospace 9\n    idle_threshold = 0\n' >"$WORK/dunstrc"
dunst -config "$WORK/dunstrc" >"$WORK/dunst.log" 2>&1 &
PIDS+=($!)
wait_for 30 dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
  org.freedesktop.DBus.GetNameOwner string:org.freedesktop.Notifications ||
  fail "dunst is not on the bus"

export DRAMWELL_NOTIFY_LOG=$WORK/notify.log
dbus-monitor --session "type='method_call',interface='org.freedesktop.Notifications'" \
  >"$DRAMWELL_NOTIFY_LOG" 2>&1 &
PIDS+=($!)
wait_for 5 test -s "$DRAMWELL_NOTIFY_LOG"

"$@"
exit $?
