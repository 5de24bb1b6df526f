#!/usr/bin/env bash
# Installs every Debian 12 package the build, the tests and the benchmarks need.
# Run as root. Safe to run again.
set -euo pipefail

PKGS=(
  # build
  g++ cmake ninja-build pkg-config clang-format git clang libclang-rt-14-dev
  qt6-base-dev qt6-multimedia-dev libqt6svg6 qt6-svg-dev libxcb1-dev
  libsimdjson-dev nlohmann-json3-dev libcurl4-openssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # tests: loopback HTTP server, desktop session, sound capture
  python3 ca-certificates
  xvfb xauth x11-utils xdotool imagemagick trayer dunst dbus dbus-x11 openbox
  pulseaudio pulseaudio-utils sox libsox-fmt-mp3 lame
  libnotify-bin libsecret-tools
  # real desktops for the tray tests: xfce4-panel, GNOME Shell with AppIndicator (X11 and
  # Wayland, the program under Xwayland or as a native Wayland client)
  xfce4-panel xfconf gnome-shell gnome-shell-extension-appindicator xwayland qt6-wayland
  # KDE Plasma on X11
  plasma-workspace kwin-x11 plasma-desktop
  # sway with waybar, and the Wayland headers for the tests' virtual pointer there
  sway waybar wtype grim libwayland-dev
  # the package and the checks of its files (man shows the manual page to its test)
  dpkg-dev desktop-file-utils appstream lintian man-db groff-base
)

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps.sh: run as root" >&2
  exit 1
fi

missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
