# Sourced by session.sh: xfce4-panel, one 26 px top bar holding only its systray plugin, which
# owns org.kde.StatusNotifierWatcher and also embeds XEmbed icons. xfconfd comes by D-Bus
# activation and reads the layout below (without one the panel asks in a dialog).
mkdir -p "$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml"
cp "$HERE/desktops/xfce4-panel.xml" "$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml/"
xfce4-panel --disable-wm-check >"$WORK/panel.log" 2>&1 &
PIDS+=($!)
export DRAMWELL_PANEL_PID=$!
wait_for 30 dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
  org.freedesktop.DBus.GetNameOwner string:org.kde.StatusNotifierWatcher ||
  fail "xfce4-panel did not take the watcher name: $(tail -5 "$WORK/panel.log")"
# The panel's strut is in the work area once the window manager has read it.
wait_for 30 sh -c 'xprop -root _NET_WORKAREA | grep -q "= 0, [1-9]"' ||
  fail "the panel's strut did not reach the work area: $(xprop -root _NET_WORKAREA)"
