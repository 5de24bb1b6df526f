#!/usr/bin/env bash
# Installs the Debian 12 or 13 packages Dramwell needs.
#   bash scripts/install-deps.sh           what building and running the program need
#   bash scripts/install-deps.sh --tests   that, and what every test and benchmark needs (the
#                                          real desktops, sound capture, the package checks)
# Run as root, or as a user who may use sudo. Safe to run again.
set -euo pipefail

# The few names that differ between the releases, chosen by the release itself.
. /etc/os-release
case "${VERSION_CODENAME:-}" in
  bookworm) CLANG_RT=libclang-rt-14-dev ;; # clang 14
  trixie) CLANG_RT=libclang-rt-19-dev ;;   # clang 19
  *)
    echo "install-deps.sh: Debian 12 (bookworm) or 13 (trixie) is needed; this is ${PRETTY_NAME:-an unknown system}" >&2
    exit 1
    ;;
esac

BUILD=(
  g++ cmake ninja-build pkg-config git ca-certificates
  qt6-base-dev qt6-multimedia-dev libqt6svg6 qt6-svg-dev libxcb1-dev
  libsimdjson-dev nlohmann-json3-dev libcurl4-openssl-dev
  # running: the X11 platform plugin (the tray and windows), the Secret Service lookup, the
  # time zones of the reports' --tz
  qt6-qpa-plugins libsecret-tools tzdata
  # the Debian package (cpack) and its dependencies
  dpkg-dev
)

TESTS=(
  libgtest-dev libgmock-dev libbenchmark-dev clang "$CLANG_RT" clang-format
  # loopback HTTP server, desktop session, sound capture
  python3
  xvfb xauth x11-utils xdotool imagemagick trayer dunst dbus dbus-x11 openbox
  pulseaudio pulseaudio-utils sox libsox-fmt-mp3 lame
  libnotify-bin
  # real desktops for the tray tests: xfce4-panel, GNOME Shell with AppIndicator (X11 and
  # Wayland, the program under Xwayland or as a native Wayland client)
  xfce4-panel xfconf gnome-shell gnome-shell-extension-appindicator xwayland qt6-wayland
  # KDE Plasma on X11
  plasma-workspace kwin-x11 plasma-desktop
  # sway with waybar, and the Wayland headers for the tests' virtual pointer there
  sway waybar wtype grim libwayland-dev
  # the checks of the package's files (man shows the manual page to its test)
  desktop-file-utils appstream lintian man-db groff-base
  # the accessibility bus and a reader of it, as a screen reader reads the program
  at-spi2-core python3-gi gir1.2-atspi-2.0
)

PKGS=("${BUILD[@]}")
case "${1:-}" in
  --tests) PKGS+=("${TESTS[@]}") ;;
  "") ;;
  *)
    echo "install-deps.sh: unknown option '$1' (only --tests)" >&2
    exit 2
    ;;
esac

missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "install-deps.sh: run as root (or install sudo)" >&2
    exit 1
  fi
  SUDO=(sudo)
fi
"${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive \
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
