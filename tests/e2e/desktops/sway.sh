# Sourced by session.sh: sway (headless, software rendering) with waybar and its tray, the
# program under sway's Xwayland. sway will not run as root, and a session bus admits its own
# user only, so the bus, sway, waybar and the command all run as uid 65534 (nobody); the
# command must be reachable by that user. With no input device of its own, the seat gets a
# pointer from vpointer (DRAMWELL_VPOINTER, built with the tests), driven through the FIFO
# DRAMWELL_VPOINTER_FIFO. DRAMWELL_SESSION_NO_BAR=1 leaves waybar to the command
# (DRAMWELL_BAR_COMMAND starts it). This ends the session: the command's status is returned.
AS=(setpriv --reuid=65534 --regid=65534 --clear-groups)
[ -x "${DRAMWELL_VPOINTER:-}" ] ||
  { echo "session.sh: skipped: sway needs vpointer (libwayland-dev at build time)" >&2; exit 77; }
"${AS[@]}" test -x "$1" -a -r "$1" ||
  { echo "session.sh: skipped: uid 65534 cannot reach $1, and sway will not run as root" >&2; exit 77; }
chown -R 65534:65534 "$WORK"
export XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=sway
mkdir -p "$XDG_CONFIG_HOME/sway" "$XDG_CONFIG_HOME/waybar"
cat >"$XDG_CONFIG_HOME/sway/config" <<CONFIG
output HEADLESS-1 mode 1280x800 position 0 0 scale 1
xwayland enable
focus_follows_mouse no
exec env > $WORK/sway.env
CONFIG
cat >"$XDG_CONFIG_HOME/waybar/config" <<'CONFIG'
{ "layer": "top", "position": "top", "height": 30,
  "modules-left": ["sway/workspaces"], "modules-right": ["tray"],
  "tray": { "icon-size": 22, "spacing": 8 } }
CONFIG
echo 'window#waybar { background: #202020; color: #ffffff; }' >"$XDG_CONFIG_HOME/waybar/style.css"
chown -R 65534:65534 "$WORK"

"${AS[@]}" dbus-daemon --session --nofork --nopidfile --address="unix:path=$XDG_RUNTIME_DIR/bus" \
  >"$WORK/dbus.log" 2>&1 &
PIDS+=($!)
export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/bus"
wait_for 30 test -S "$XDG_RUNTIME_DIR/bus" || fail "dbus-daemon did not start"

WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 WLR_HEADLESS_OUTPUTS=1 \
  "${AS[@]}" sway >"$WORK/sway.log" 2>&1 &
PIDS+=($!)
wait_for 30 test -s "$WORK/sway.env" || fail "sway did not start: $(tail -5 "$WORK/sway.log")"
for v in WAYLAND_DISPLAY DISPLAY SWAYSOCK; do
  export "$v=$(sed -n "s/^$v=//p" "$WORK/sway.env")"
done

export DRAMWELL_VPOINTER_FIFO=$WORK/vpointer.fifo
mkfifo "$DRAMWELL_VPOINTER_FIFO" && chown 65534:65534 "$DRAMWELL_VPOINTER_FIFO"
"${AS[@]}" "$DRAMWELL_VPOINTER" "$DRAMWELL_VPOINTER_FIFO" 2>"$WORK/vpointer.log" &
PIDS+=($!)
wait_for 10 grep -q ready "$WORK/vpointer.log" || fail "vpointer: $(cat "$WORK/vpointer.log")"

export DRAMWELL_BAR_COMMAND="waybar -c $XDG_CONFIG_HOME/waybar/config -s $XDG_CONFIG_HOME/waybar/style.css"
if [ "${DRAMWELL_SESSION_NO_BAR:-0}" != 1 ]; then
  "${AS[@]}" $DRAMWELL_BAR_COMMAND >"$WORK/waybar.log" 2>&1 &
  PIDS+=($!)
  wait_for 30 "${AS[@]}" dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
    org.freedesktop.DBus.GetNameOwner string:org.kde.StatusNotifierWatcher ||
    fail "waybar did not take the watcher name: $(tail -5 "$WORK/waybar.log")"
fi

"${AS[@]}" "$@"
exit $?
