# Sourced by session.sh: GNOME Shell (43 on Debian 12, 48 on 13) with the AppIndicator extension (it owns
# org.kde.StatusNotifierWatcher, shows the item's icon and XAyatanaLabel in the top bar and
# draws the item's menu itself) and a one-line extension that turns on unsafe mode, so that
# tests read what the shell shows through org.gnome.Shell.Eval. On X11 the shell runs on the
# session's Xvfb; on Wayland it is a headless compositor and the program runs under its
# Xwayland. DRAMWELL_SESSION_NO_WATCHER=1 starts the shell with the AppIndicator extension
# off (tests switch it on with gsettings, as a late login does).
export XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_DESKTOP=gnome GNOME_SHELL_SESSION_MODE=user
# The shell's login-manager code gives up without a system bus: a private one stands in.
dbus-daemon --session --nofork --nopidfile --address="unix:path=$XDG_RUNTIME_DIR/sysbus" \
  >"$WORK/sysbus.log" 2>&1 &
PIDS+=($!)
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/sysbus"
wait_for 30 test -S "$XDG_RUNTIME_DIR/sysbus" || fail "the stand-in system bus did not start"

unsafe="$XDG_DATA_HOME/gnome-shell/extensions/unsafe-mode@tests"
mkdir -p "$unsafe"
# GNOME 45 and later load only extensions written as ES modules; 43 and 44 only the older kind.
GNOME_VERSION=$(gnome-shell --version | grep -o '[0-9]\+' | head -1)
export DRAMWELL_GNOME_VERSION=$GNOME_VERSION
echo '{"uuid":"unsafe-mode@tests","name":"unsafe mode for tests","description":"-","shell-version":["'"$GNOME_VERSION"'"]}' \
  >"$unsafe/metadata.json"
if [ "$GNOME_VERSION" -ge 45 ]; then
  cat >"$unsafe/extension.js" <<'JS'
import {Extension} from 'resource:///org/gnome/shell/extensions/extension.js';
export default class UnsafeMode extends Extension {
    enable() { global.context.unsafe_mode = true; }
    disable() { global.context.unsafe_mode = false; }
}
JS
else
  echo 'function init() {} function enable() { global.context.unsafe_mode = true; } function disable() {}' \
    >"$unsafe/extension.js"
fi
export DRAMWELL_APPINDICATOR=ubuntu-appindicators@ubuntu.com
if [ "${DRAMWELL_SESSION_NO_WATCHER:-0}" = 1 ]; then
  gsettings set org.gnome.shell enabled-extensions "['unsafe-mode@tests']"
else
  gsettings set org.gnome.shell enabled-extensions "['$DRAMWELL_APPINDICATOR', 'unsafe-mode@tests']"
fi
gsettings set org.gnome.shell disable-user-extensions false
gsettings set org.gnome.desktop.interface enable-animations false # steadier timing
# DRAMWELL_SESSION_FRACTIONAL=1.5 (GNOME Wayland): mutter's logical layout, where monitors take
# fractional scales and X11 programs are drawn at 1x and scaled up; the monitor at that scale.
[ -n "${DRAMWELL_SESSION_FRACTIONAL:-}" ] &&
  gsettings set org.gnome.mutter experimental-features "['scale-monitor-framebuffer']"
# Read by the shell at its start only.
[ -n "${DRAMWELL_SESSION_SCALE:-}" ] &&
  gsettings set org.gnome.desktop.interface scaling-factor "$DRAMWELL_SESSION_SCALE"

gnome_eval() {
  gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell \
    --method org.gnome.Shell.Eval "$1"
}
if [ "$DESKTOP" = gnome-x11 ]; then
  export XDG_SESSION_TYPE=x11
  gnome-shell --x11 --replace >"$WORK/shell.log" 2>&1 &
  PIDS+=($!)
else
  export XDG_SESSION_TYPE=wayland
  monitors=()
  for _ in $(seq "${DRAMWELL_SESSION_MONITORS:-1}"); do
    monitors+=(--virtual-monitor "${DRAMWELL_SESSION_SCREEN:-1280x800}")
  done
  gnome-shell --wayland --headless "${monitors[@]}" --wayland-display=wayland-dw \
    >"$WORK/shell.log" 2>&1 &
  PIDS+=($!)
  export WAYLAND_DISPLAY=wayland-dw
  # mutter picks the Xwayland display itself, and lets in only clients with its cookie.
  wait_for 60 grep -q 'Using public X11 display' "$WORK/shell.log" ||
    fail "GNOME Shell reserved no X11 display: $(tail -5 "$WORK/shell.log")"
  export DISPLAY=$(sed -n 's/.*Using public X11 display \(:[0-9]*\).*/\1/p' "$WORK/shell.log" | head -1)
  wait_for 30 compgen -G "$XDG_RUNTIME_DIR/.mutter-Xwaylandauth.*" || fail "no Xwayland cookie"
  export XAUTHORITY=$(ls "$XDG_RUNTIME_DIR"/.mutter-Xwaylandauth.* | head -1)
fi
wait_for 60 sh -c "gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell \
  --method org.gnome.Shell.Eval 'Main.layoutManager._startingUp' | grep -q \"(true, 'false')\"" ||
  fail "GNOME Shell did not start: $(tail -5 "$WORK/shell.log")"
if [ "${DRAMWELL_SESSION_NO_WATCHER:-0}" != 1 ]; then
  wait_for 30 dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
    org.freedesktop.DBus.GetNameOwner string:org.kde.StatusNotifierWatcher ||
    fail "the AppIndicator extension did not take the watcher name"
fi
if [ -n "${DRAMWELL_SESSION_FRACTIONAL:-}" ]; then
  display_config() {
    gdbus call --session --dest org.gnome.Mutter.DisplayConfig \
      --object-path /org/gnome/Mutter/DisplayConfig --method "org.gnome.Mutter.DisplayConfig.$1" \
      "${@:2}"
  }
  serial=$(display_config GetCurrentState | sed -n 's/^(uint32 \([0-9]*\),.*/\1/p')
  mode=$(display_config GetCurrentState | grep -o "'[0-9]*x[0-9]*@[0-9.]*'" | head -1 | tr -d "'")
  display_config ApplyMonitorsConfig "$serial" 1 \
    "[(0, 0, $DRAMWELL_SESSION_FRACTIONAL, 0, true, [('Meta-0', '$mode', {})])]" "{}" \
    >/dev/null || fail "mutter refused the scale $DRAMWELL_SESSION_FRACTIONAL"
fi
if [ -n "${DRAMWELL_SESSION_SCALE:-}" ]; then # Xft.dpi for X11 programs, as in a real session
  /usr/libexec/gsd-xsettings >"$WORK/gsd-xsettings.log" 2>&1 &
  PIDS+=($!)
  wait_for 30 sh -c "xrdb -query | grep -q 'Xft.dpi:.$((96 * DRAMWELL_SESSION_SCALE))'" ||
    fail "gsd-xsettings set no Xft.dpi: $(tail -3 "$WORK/gsd-xsettings.log")"
fi
# It starts in the overview, and unsafe mode leaves a banner: neither is the desktop.
gnome_eval 'Main.overview.hide(); Main.messageTray.getSources().forEach(s => s.destroy()); 1' \
  >/dev/null
sleep 1
